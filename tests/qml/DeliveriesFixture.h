#pragma once

// Delivery logs and helpers for the Deliveries tab's scenes and tests. Active once the window
// links the Deliveries module; without it these files compile to nothing.
#if __has_include("DeliveriesViewModel.h")
#define CORVELLA_SMOKE_DELIVERIES 1

#include <QByteArray>
#include <QString>

class DeliveriesViewModel;
class QQuickItem;
class SmokeHarness;

namespace deliveriesfixture {

// The runs of the sample log, newest first: row 0 is a valid full run at the Odeon with a frame
// rate and notes, row 3 has no cinema, row 5 has no stored report, and there are invalid and
// cancelled runs among them.
constexpr int kSampleRows = 13;
constexpr int kNoCinemaRow = 3;
constexpr int kNoReportRow = 5;

// Points the shared delivery log at a new empty file, or at a new copy of the sample log (so a
// test may delete from it). Call before the tab is shown, which reads the log when it appears.
void useEmptyLog();
QString useSampleLog(); // the log file it opened
// Points the shared delivery log at a new file that is not a database (as a damaged log is) and
// waits for its check to find it so, as the application's start does; the file.
QString useDamagedLog();
// A new file in the fixture's temporary folder (not yet existing).
QString temporaryPath(const QString &name);

// The view model of the Deliveries tab the window shows now (nullptr on another tab).
DeliveriesViewModel *viewModel(SmokeHarness &h);
// Waits until the tab shown has the list it asked for last (read on the log's own thread, or
// failed), then lets the window draw it; false when there is no such tab or it never came.
bool waitForList(SmokeHarness &h);
// The table's item for the listed row (nullptr when it is not drawn).
QQuickItem *rowItem(SmokeHarness &h, int row);
// Clicks, with the modifiers, or double-clicks the middle of a listed row.
void clickRow(SmokeHarness &h, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClickRow(SmokeHarness &h, int row);

// Points HOME at a folder while it lives, so the save dialog opens there and not in the real home.
class HomeFolder
{
public:
    explicit HomeFolder(const QString &folder);
    ~HomeFolder();
    HomeFolder(const HomeFolder &) = delete;
    HomeFolder &operator=(const HomeFolder &) = delete;

private:
    QByteArray m_saved;
};

} // namespace deliveriesfixture

#endif
