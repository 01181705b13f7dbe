/*
 * Keeps the table of logged deliveries with its search, result filter and selection, and runs
 * deletes, CSV exports and the opening of one entry's detail. Database work is handed to
 * DCPDatabase's background calls, and their callbacks come back through post() to the GUI thread,
 * where the fields are changed. List reads and row reads are numbered, so an answer overtaken by a
 * newer request is dropped. Clicks, keys and reloads change the selection through applySelection,
 * which keeps the row model and the view in step. Selected rows, the anchor and the cursor are
 * held as ids, because a reload can move a row to another index.
 */
#include "DeliveriesViewModel.h"

#include "DCPDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <memory>

using corvella::CSVExportResult;
using corvella::DCPDatabase;
using corvella::DeliveryList;
using corvella::DeliveryRow;

// The row model is a child of this object and is deleted with it. Nothing is read here; the first
// reload() fills the list.
DeliveriesViewModel::DeliveriesViewModel(QObject *parent)
    : QObject(parent), m_rows(new DeliveryListModel(this))
{}

// Setting the same text again starts no read. The new text must be stored before reload(), which
// takes it from m_search.
void DeliveriesViewModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    reload();
}

void DeliveriesViewModel::setResultFilter(const QString &filter)
{
    if (m_resultFilter == filter)
        return;
    m_resultFilter = filter;
    emit resultFilterChanged();
    reload();
}

QStringList DeliveriesViewModel::resultFilters()
{
    return {QStringLiteral("All"), QStringLiteral("Valid"), QStringLiteral("Invalid"),
            QStringLiteral("Cancelled")};
}

int DeliveriesViewModel::resultFilterIndex() const
{
    // A text that is not in the list gives -1, which max turns into 0, the "All" entry; "Invalid"
    // gives 2.
    return std::max<int>(0, static_cast<int>(resultFilters().indexOf(m_resultFilter)));
}

QString DeliveriesViewModel::deleteTitle() const
{
    return QStringLiteral("Delete (") + QString::number(selectedCount()) + QLatin1Char(')');
}

// The three numbers are shown as given, none worked out from the others: 12, 9 and 2 give "12
// deliveries · 9 valid · 2 invalid".
QString DeliveriesViewModel::formatCounts(qint64 total, qint64 valid, qint64 invalid)
{
    return QString::number(total) + QStringLiteral(" deliveries  \u00B7  ") +
           QString::number(valid) + QStringLiteral(" valid  \u00B7  ") + QString::number(invalid) +
           QStringLiteral(" invalid");
}

// The call is queued on qApp, not on the model, because the model may be gone by the time a
// background callback arrives. Tasks posted from one thread run in the order they were posted, so
// a "waiting" report sent before its result is also applied before it.
void DeliveriesViewModel::post(const QPointer<DeliveriesViewModel> &self,
                               std::function<void(DeliveriesViewModel &)> task)
{
    QMetaObject::invokeMethod(
        qApp,
        [self, task = std::move(task)] {
            // Tested here on the GUI thread, when the task is about to run; for a model deleted
            // meanwhile the task is dropped.
            if (self)
                task(*self);
        },
        Qt::QueuedConnection);
}

// Waiting hides a read failure; the failure text shows again once no request waits.
QString DeliveriesViewModel::logNotice() const
{
    if (m_waiting != 0)
        return QStringLiteral("Waiting for the delivery log: another program is using it\u2026");
    return m_readFailure;
}

void DeliveriesViewModel::setWaiting(Read read, bool waiting)
{
    // Each kind of request has its own bit. With the list and an export both waiting, the end of
    // the list read clears its bit alone and the notice stays up for the export.
    const int now = waiting ? m_waiting | read : m_waiting & ~read;
    if (now == m_waiting)
        return;
    // The text is compared before and after, so a second request that starts to wait sends no
    // signal for a notice that reads the same.
    const QString before = logNotice();
    m_waiting = now;
    if (logNotice() != before)
        emit logNoticeChanged();
}

void DeliveriesViewModel::setReadFailure(const QString &failure)
{
    if (failure == m_readFailure)
        return;
    m_readFailure = failure;
    // While the waiting notice covers the failure nothing visible changes; setWaiting sends the
    // signal when the last bit goes and the text becomes the failure.
    if (m_waiting == 0)
        emit logNoticeChanged();
}

void DeliveriesViewModel::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    emit readingChanged();
}

void DeliveriesViewModel::reload()
{
    // The list reads only the columns it shows; the detail reads its row whole when opened.
    const int read = ++m_listRead;
    setReading(true);
    const QPointer<DeliveriesViewModel> self(this);
    DCPDatabase::shared().readDeliveryListInBackground(
        m_search.toStdString(), m_resultFilter.toStdString(),
        [self, read] {
            post(self, [read](DeliveriesViewModel &vm) {
                // Without this test a late report from an older read could set the bit after the
                // newest answer had cleared it, and the notice would stay up.
                if (read == vm.m_listRead)
                    vm.setWaiting(listRead, true);
            });
        },
        [self, read](const corvella::DeliveryListRead &list) {
            post(self, [read, list](DeliveriesViewModel &vm) { vm.applyList(read, list); });
        });
}

void DeliveriesViewModel::applyList(int read, corvella::DeliveryListRead list)
{
    if (read != m_listRead)
        return; // a newer read is on its way
    // This also clears a bit set by an overtaken read: if read 4 waited and read 5 replaced it,
    // the answer to 4 is dropped and the answer to 5 ends the notice.
    setWaiting(listRead, false);
    setReading(false);
    if (!list.outcome.ok()) {
        // What is listed stays: an empty table would say the log is empty.
        setReadFailure(QString::fromStdString(list.outcome.readFailure()));
        return;
    }
    setReadFailure({});
    // The new rows go in before the selection is checked, since the code below looks ids up in
    // m_rows.
    m_rows->setRows(std::move(list.rows));

    const QString counts = formatCounts(list.total, list.valid, list.invalid);
    if (counts != m_countsText) {
        m_countsText = counts;
        emit countsTextChanged();
    }

    // A row the search or filter now hides is no longer selected: Delete must never remove
    // entries the user cannot see.
    QSet<qint64> kept;
    // With 3, 7 and 9 selected and a new list of 7 and 8, only 7 is kept.
    if (!m_selectedIDs.isEmpty()) {
        for (int i = 0; i < m_rows->count(); ++i) {
            if (m_selectedIDs.contains(m_rows->idAt(i)))
                kept.insert(m_rows->idAt(i));
        }
    }
    // An anchor or cursor whose row is gone becomes empty, so the next Shift-click acts as a plain
    // click and the next arrow key starts from an end of the list.
    const auto listed = [this](const std::optional<qint64> &id) {
        return id && m_rows->indexOf(*id) >= 0 ? id : std::nullopt;
    };
    m_anchorID = listed(m_anchorID);
    m_cursorID = listed(m_cursorID);
    applySelection(std::move(kept));
}

// Ids without a listed row are left out, by the same rule as after a reload.
void DeliveriesViewModel::setSelectedIDs(const QSet<qint64> &ids)
{
    QSet<qint64> kept;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (ids.contains(m_rows->idAt(i)))
            kept.insert(m_rows->idAt(i));
    }
    applySelection(std::move(kept));
}

// The row model gets the new set before selectionChanged, so handlers find both in agreement.
// Anchor and cursor are the caller's to set.
void DeliveriesViewModel::applySelection(QSet<qint64> ids)
{
    if (ids == m_selectedIDs)
        return;
    m_selectedIDs = std::move(ids);
    m_rows->setSelectedIDs(m_selectedIDs);
    emit selectionChanged();
}

// Both ends are included and may come in either order: 5 and 2 give the ids of rows 2, 3, 4 and 5.
// The callers must pass indexes of listed rows.
QSet<qint64> DeliveriesViewModel::rangeIDs(int first, int last) const
{
    if (first > last)
        std::swap(first, last);
    QSet<qint64> ids;
    ids.reserve(last - first + 1);
    for (int i = first; i <= last; ++i)
        ids.insert(m_rows->idAt(i));
    return ids;
}

void DeliveriesViewModel::clickRow(int index, int modifiers)
{
    if (index < 0 || index >= m_rows->count())
        return;
    const qint64 id = m_rows->idAt(index);
    const bool toggle = (modifiers & Qt::ControlModifier) != 0;
    const bool extend = (modifiers & Qt::ShiftModifier) != 0;
    // -1 when there is no anchor or its row is not listed; Shift then has no effect.
    const int anchor = m_anchorID ? m_rows->indexOf(*m_anchorID) : -1;

    // The anchor stays put while a range is extended, so later Shift-clicks turn about the same
    // row: with the anchor at 3, a click on 6 selects 3 to 6, and a further one on 1 selects 1 to
    // 3. Ctrl with Shift adds the range to what is selected.
    if (extend && anchor >= 0) {
        QSet<qint64> ids = rangeIDs(anchor, index);
        if (toggle)
            ids.unite(m_selectedIDs);
        m_cursorID = id;
        applySelection(std::move(ids));
        return;
    }
    QSet<qint64> ids;
    if (toggle) {
        ids = m_selectedIDs;
        // remove() returns false when the id was not selected, and then it is added.
        if (!ids.remove(id))
            ids.insert(id);
    } else {
        ids.insert(id);
    }
    // A Ctrl-click that deselects a row still makes it the anchor and the cursor.
    m_anchorID = id;
    m_cursorID = id;
    applySelection(std::move(ids));
}

void DeliveriesViewModel::moveSelection(int step, bool extend)
{
    const int count = m_rows->count();
    if (count == 0)
        return;
    const int cursor = m_cursorID ? m_rows->indexOf(*m_cursorID) : -1;
    // Without a cursor, a step down starts at the first row and a step up at the last. Otherwise
    // the move stops at the ends: in 10 rows, cursor 8 and step 5 give 9.
    const int next =
        cursor < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(cursor + step, 0, count - 1);
    const int anchor = m_anchorID ? m_rows->indexOf(*m_anchorID) : -1;
    m_cursorID = m_rows->idAt(next);
    if (extend && anchor >= 0) {
        applySelection(rangeIDs(anchor, next));
        return;
    }
    // A move that does not extend, or has no anchor to extend from, selects the one row and starts
    // later ranges there.
    m_anchorID = m_cursorID;
    applySelection({*m_cursorID});
}

void DeliveriesViewModel::selectAll()
{
    // An empty list must be kept out: rangeIDs(0, -1) would swap its ends and ask for row -1.
    if (m_rows->count() > 0)
        applySelection(rangeIDs(0, m_rows->count() - 1));
}

// Anchor and cursor are kept, so a later Shift-click still extends from the old anchor.
void DeliveriesViewModel::clearSelection()
{
    applySelection({});
}

int DeliveriesViewModel::cursorIndex() const
{
    return m_cursorID ? m_rows->indexOf(*m_cursorID) : -1;
}

// The listed row of the one selected id, or -1 unless exactly one is selected.
int DeliveriesViewModel::singleSelectedRow() const
{
    return m_selectedIDs.size() == 1 ? m_rows->indexOf(*m_selectedIDs.cbegin()) : -1;
}

QString DeliveriesViewModel::deleteMessage() const
{
    if (m_selectedIDs.isEmpty())
        return {};
    if (singleSelectedRow() >= 0)
        return QStringLiteral("Delete this delivery log entry?");
    return QStringLiteral("Delete ") + QString::number(selectedCount()) +
           QStringLiteral(" delivery log entries?");
}

QString DeliveriesViewModel::deleteInformative() const
{
    if (m_selectedIDs.isEmpty())
        return {};
    if (const int row = singleSelectedRow(); row >= 0) {
        const auto text = [this, row](DeliveryList::Text field) {
            // A string_view need not end in a null character, so its length is passed on to
            // fromUtf8.
            const std::string_view value =
                m_rows->rows().text(static_cast<std::size_t>(row), field);
            return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        };
        const QString cinema = text(DeliveryList::cinema);
        return (cinema.isEmpty() ? QStringLiteral("(no cinema)") : cinema) +
               QStringLiteral(" \u2014 ") + text(DeliveryList::title) +
               QStringLiteral(
                   "\n\nThis removes the log record only; your DCP files are untouched.");
    }
    return QStringLiteral("This removes the log records only; your DCP files are untouched.");
}

void DeliveriesViewModel::deleteSelected()
{
    if (m_selectedIDs.isEmpty())
        return;
    // The ids are copied out first, because the next line empties the set. With the selection
    // cleared at once, a second Delete finds nothing to remove.
    const std::vector<std::int64_t> ids(m_selectedIDs.begin(), m_selectedIDs.end());
    applySelection({});
    // On the log's writer thread, which waits there for another program's lock: the window goes
    // on meanwhile. An entry that could not be deleted stays, and the reload shows it.
    DCPDatabase::shared().deleteDeliveriesInBackground(
        ids, [self = QPointer<DeliveriesViewModel>(this)](const corvella::LogWriteResult &result) {
            post(self, [result](DeliveriesViewModel &vm) { vm.deleteDone(result); });
        });
}

void DeliveriesViewModel::deleteDone(const corvella::LogWriteResult &result)
{
    // The list is read again whatever the result, as some entries may be gone even after a
    // failure. The read is only started here, so deleteFinished goes out before the new rows
    // arrive.
    reload();
    if (result.stored()) {
        emit deleteFinished(true, {}, {});
        return;
    }
    QString reason = QString::fromStdString(result.reason());
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    emit deleteFinished(false, QStringLiteral("Not every entry could be deleted"),
                        reason + QStringLiteral(". The entries that remain are still listed."));
}

// Turns the save dialog's answer into a path ending in ".csv", or returns an empty string when no
// file name was given.
QString DeliveriesViewModel::exportTarget(const QUrl &file, const QUrl &folder,
                                          const QString &typedName)
{
    QString path;
    if (file.isLocalFile()) {
        // A native dialog's answer, a file picked in the list, or the proposed file.
        path = file.toLocalFile();
    } else if (!file.isEmpty() && file.scheme().isEmpty()) {
        // Qt's own dialog joins a typed name to its folder's path as a URL without a scheme, so
        // the name reads back cut at "#" or "?" and with "%41" decoded: the name as typed is
        // taken where it is the one the dialog joined.
        const bool joinedTyped =
            !typedName.isEmpty() && QUrl(folder.path() + QLatin1Char('/') + typedName) == file;
        const QString given = joinedTyped ? typedName : QUrl::fromPercentEncoding(file.toEncoded());
        path = folder.isLocalFile() ? QDir(folder.toLocalFile()).filePath(given) : given;
    }
    // Checked before the ending is added; otherwise a path such as "/home/" would become
    // "/home/.csv" and pass for a file.
    if (QFileInfo(path).fileName().isEmpty())
        return {};
    // "report" becomes "report.csv" and "report.txt" becomes "report.txt.csv", while "report.CSV"
    // stays as it is.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QLatin1String(".csv");
    return path;
}

// Either writes at once or stores the path in m_replaceTarget, which raises the replace question;
// replaceExisting() or keepExisting() then answers it.
void DeliveriesViewModel::exportCSV(const QUrl &file, const QUrl &folder, const QString &typedName)
{
    setReplaceTarget({}); // a new choice: an earlier question no longer stands
    const QString path = exportTarget(file, folder, typedName);
    if (path.isEmpty()) {
        emit exportFinished(false, QStringLiteral("Export failed"),
                            QStringLiteral("The save dialog gave no file to write to."));
        return;
    }
    // The dialogs are told not to ask (Qt's own never does), so the question is asked here, once,
    // about the very file that is written. A folder is not offered for replacing: writing over
    // it fails and says so.
    const QFileInfo there(path);
    // Links are tested separately because exists() follows them and is false for one whose target
    // is missing.
    if (there.isSymLink() || (there.exists() && !there.isDir())) {
        setReplaceTarget(path);
        return;
    }
    writeExport(path);
}

QString DeliveriesViewModel::replaceMessage() const
{
    if (m_replaceTarget.isEmpty())
        return {};
    return QStringLiteral("\u201C") + QFileInfo(m_replaceTarget).fileName() +
           QStringLiteral("\u201D already exists. Do you want to replace it?");
}

QString DeliveriesViewModel::replaceInformative() const
{
    if (m_replaceTarget.isEmpty())
        return {};
    return QStringLiteral("A file with that name is already in ") +
           QFileInfo(m_replaceTarget).path() +
           QStringLiteral(". Replacing it overwrites what it holds.");
}

void DeliveriesViewModel::replaceExisting()
{
    // The path is copied before the question is withdrawn, since that empties m_replaceTarget. A
    // second call then finds no path and writes nothing.
    const QString path = m_replaceTarget;
    if (path.isEmpty())
        return;
    setReplaceTarget({});
    writeExport(path);
}

void DeliveriesViewModel::keepExisting()
{
    setReplaceTarget({});
}

void DeliveriesViewModel::setReplaceTarget(const QString &path)
{
    if (path == m_replaceTarget)
        return;
    m_replaceTarget = path;
    emit replaceQuestionChanged();
}

// Exports what the search and filter select at the time of this call, whatever rows are selected
// in the table.
void DeliveriesViewModel::writeExport(const QString &path)
{
    const QPointer<DeliveriesViewModel> self(this);
    // Whether this export has said that it waits (GUI thread only).
    auto told = std::make_shared<bool>(false);
    DCPDatabase::shared().exportCSVInBackground(
        std::filesystem::path(QFile::encodeName(path).toStdString()), m_search.toStdString(),
        m_resultFilter.toStdString(),
        [self, told] {
            post(self, [told](DeliveriesViewModel &vm) {
                *told = true;
                // Several exports can wait at once and share one bit, so they are counted and the
                // bit is cleared when the last of them ends.
                ++vm.m_exportsWaiting;
                vm.setWaiting(exportRead, true);
            });
        },
        [self, told, path](const CSVExportResult &result) {
            post(self, [told, path, result](DeliveriesViewModel &vm) {
                // An export that did not wait must not lower the count; the test of told comes
                // first and skips the decrement.
                if (*told && --vm.m_exportsWaiting == 0)
                    vm.setWaiting(exportRead, false);
                if (result.written) {
                    emit vm.exportFinished(true,
                                           QStringLiteral("Exported ") +
                                               QString::number(result.rowCount) +
                                               QStringLiteral(" deliveries"),
                                           path);
                } else {
                    // The old file, if there was one, is still in place: the log writes beside
                    // it and only then renames, and writes nothing before every row is read.
                    emit vm.exportFinished(false, QStringLiteral("Export failed"),
                                           QString::fromStdString(result.error));
                }
            });
        });
}

QUrl DeliveriesViewModel::exportFolder() const
{
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl DeliveriesViewModel::proposedExportFile() const
{
    return QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("deliveries.csv")));
}

// True means that a read was started, not that the detail is open; detailOpened follows once the
// row has arrived.
bool DeliveriesViewModel::openSelectedDetail()
{
    if (m_selectedIDs.isEmpty())
        return false;
    // The topmost selected row, so the choice among several does not depend on hashing.
    std::optional<qint64> id;
    for (int i = 0; i < m_rows->count() && !id; ++i) {
        if (m_selectedIDs.contains(m_rows->idAt(i)))
            id = m_rows->idAt(i);
    }
    if (!id)
        return false;
    // Row reads have their own number, so reloading the list does not drop a detail on its way,
    // while opening another entry does.
    const int read = ++m_rowRead;
    const QPointer<DeliveriesViewModel> self(this);
    DCPDatabase::shared().readDeliveryInBackground(
        *id,
        [self, read] {
            post(self, [read](DeliveriesViewModel &vm) {
                if (read == vm.m_rowRead)
                    vm.setWaiting(rowRead, true);
            });
        },
        [self, read](const corvella::DeliveryRead &row) {
            post(self, [read, row](DeliveriesViewModel &vm) { vm.applyRow(read, row); });
        });
    return true;
}

void DeliveriesViewModel::applyRow(int read, const corvella::DeliveryRead &row)
{
    if (read != m_rowRead)
        return;
    setWaiting(rowRead, false);
    if (!row.outcome.ok()) {
        setReadFailure(QString::fromStdString(row.outcome.readFailure()));
        return;
    }
    // The read itself went well but found no such entry.
    if (!row.row) {
        // Deleted elsewhere since the list was read: the list is read again and no longer shows it.
        reload();
        return;
    }
    m_detailRow = row.row;
    // The old detail is deleted later, from the event loop, because the view may still be using it
    // until detailChanged has given it the new one.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = new DeliveryDetail(*row.row, this);
    emit detailChanged();
    // Sent after detailChanged, so whoever opens the detail view finds the new entry in place.
    emit detailOpened();
}
