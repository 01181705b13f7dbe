#pragma once

#include <string>

namespace corvella {

// How a piece of work on the delivery log went: done, or why not, in terms the user can act on.
struct LogOutcome
{
    enum class Failure
    {
        none,
        notOpen,           // no log file was ever opened
        locked,            // another connection held the lock past the busy timeout
        folderNotWritable, // the log's folder cannot be written (or made)
        fileNotWritable,   // the log file itself cannot be written
        diskFull,
        damaged, // the file is not a database, or a damaged one
        other
    };

    Failure failure = Failure::notOpen;
    std::string path;   // the folder or file the failure is about
    std::string detail; // SQLite's own words, for the console

    bool ok() const { return failure == Failure::none; }

    // The reason in plain words, to follow "… was not saved to the delivery log: ". Empty when
    // the work was done.
    std::string reason() const;
    // The sentence that says a read failed: "The delivery log could not be read: it is locked by
    // another program." Empty when the work was done.
    std::string readFailure() const;

    static LogOutcome done()
    {
        LogOutcome outcome;
        outcome.failure = Failure::none;
        return outcome;
    }
};

} // namespace corvella
