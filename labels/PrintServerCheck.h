#pragma once

#include <QString>

// What the print server said about the job that Qt's print engine last handed it on this
// thread. Qt reports nothing: its CUPS engine creates the job when the painter ends and drops
// the answer, so the answer is read from CUPS itself, right after QPainter::end() and before
// anything else talks to the server. Where printing does not go through CUPS the job counts as
// taken.
class PrintServerCheck
{
public:
    enum class Verdict
    {
        taken,
        // The server refused it (a queue not accepting jobs, a job it cannot print).
        refused,
        // The printer is no longer on the server.
        printerGone,
        // No server answered.
        unreachable
    };

    Verdict verdict = Verdict::taken;
    // The server's own words (or the system's, for a connection that failed).
    QString serverText;

    bool taken() const { return verdict == Verdict::taken; }

    static PrintServerCheck lastJob(const QString &printerName);
};
