#pragma once

#include "DCPDatabase.h"
#include "DeliveryDetail.h"
#include "DeliveryListModel.h"
#include "DeliveryRow.h"
#include "LogWriteResult.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The Deliveries tab's state: the logged runs it lists for the search text and result filter, the
// counts line, the table's selection and the run whose detail is open; and its operations on the
// delivery log: reload, delete the selected entries, export the listed ones as CSV. It reaches the
// log only through DCPDatabase::shared(). The tab makes one when it is shown and drops it when
// another tab is chosen. GUI thread only.
//
// Another program may hold the log's lock for seconds, so nothing here waits for the log: reads
// (the list, a row for the detail, an export) go to the log's reading thread and deletes to its
// writer, and their outcomes come back as events. While one waits for the lock the tab says so;
// a read that fails leaves what is listed as it was and says why (logNotice).
//
// A change of the search text or the filter reloads at once; only the latest list is shown. After
// every reload the selection keeps only the rows still listed, so what Delete removes is always
// what the table shows as selected.
class DeliveriesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DeliveryListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(
        QString resultFilter READ resultFilter WRITE setResultFilter NOTIFY resultFilterChanged)
    // "All", "Valid", "Invalid", "Cancelled": the filter's choices, in the picker's order.
    Q_PROPERTY(QStringList resultFilters READ resultFilters CONSTANT)
    // The filter's place among them (0 for a filter that is not one of them).
    Q_PROPERTY(int resultFilterIndex READ resultFilterIndex NOTIFY resultFilterChanged)
    // Empty until a list has been read whole.
    Q_PROPERTY(QString countsText READ countsText NOTIFY countsTextChanged)
    // What the tab says of the log: that a read waits for another program's lock ("Waiting for
    // …"), or why the last read failed ("The delivery log could not be read: …"); empty when
    // neither.
    Q_PROPERTY(QString logNotice READ logNotice NOTIFY logNoticeChanged)
    // Whether logNotice tells of a wait.
    Q_PROPERTY(bool logWaiting READ logWaiting NOTIFY logNoticeChanged)
    // Whether a read of the list is on its way.
    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // "Delete (3)"
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY selectionChanged)
    // What the delete confirmation says; empty while nothing is selected.
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY selectionChanged)
    Q_PROPERTY(QString deleteInformative READ deleteInformative NOTIFY selectionChanged)
    // The row opened last; nullptr until a detail has been opened.
    Q_PROPERTY(DeliveryDetail *detail READ detail NOTIFY detailChanged)
    // Whether an export waits for the answer to "replace the file that is there?", and what that
    // question says (empty while none waits).
    Q_PROPERTY(bool replaceAsked READ replaceAsked NOTIFY replaceQuestionChanged)
    Q_PROPERTY(QString replaceMessage READ replaceMessage NOTIFY replaceQuestionChanged)
    Q_PROPERTY(QString replaceInformative READ replaceInformative NOTIFY replaceQuestionChanged)

public:
    explicit DeliveriesViewModel(QObject *parent = nullptr);

    DeliveryListModel *rows() const { return m_rows; }
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString resultFilter() const { return m_resultFilter; }
    void setResultFilter(const QString &filter);
    static QStringList resultFilters();
    int resultFilterIndex() const;
    QString countsText() const { return m_countsText; }
    QString logNotice() const;
    bool logWaiting() const { return m_waiting != 0; }
    bool reading() const { return m_reading; }
    const QSet<qint64> &selectedIDs() const { return m_selectedIDs; }
    // Ids of rows that are not listed are dropped.
    void setSelectedIDs(const QSet<qint64> &ids);
    int selectedCount() const { return static_cast<int>(m_selectedIDs.size()); }
    QString deleteTitle() const;
    const std::optional<corvella::DeliveryRow> &detailRow() const { return m_detailRow; }
    DeliveryDetail *detail() const { return m_detail; }

    // Reads the rows of the search and filter again on the log's reading thread; once they are
    // back, rebuilds the counts line (always of the whole log) and keeps the selection to the rows
    // still listed. A read that fails keeps the rows and counts shown before.
    Q_INVOKABLE void reload();

    // A click on a listed row (index into rows): alone it selects that row only; with Ctrl (Cmd on
    // macOS) it adds or removes the row; with Shift it selects the rows from the last clicked one
    // to this one, and with both it adds them.
    Q_INVOKABLE void clickRow(int index, int modifiers);
    // Up and Down: the next or previous row alone, or with extend the rows from the last clicked.
    Q_INVOKABLE void moveSelection(int step, bool extend);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // The row the arrows move on from, or -1.
    Q_INVOKABLE int cursorIndex() const;

    QString deleteMessage() const;
    QString deleteInformative() const;
    // Deletes every selected entry and clears the selection; the log's writer thread does the
    // deleting (it may wait for another program's lock), then the list reloads and
    // deleteFinished() says how it went. Nothing without a selection.
    Q_INVOKABLE void deleteSelected();

    // The save dialog's answer: the file it gives, the folder it shows and, from Qt's own dialog,
    // what was last typed into its name field (empty from a native one). Works out the file to
    // write (exportTarget()); when one is already there, asks first (replaceQuestionChanged()),
    // else writes the listed rows (the search and filter, not the selection) at once. Every ending
    // but the user's Cancel is said through exportFinished().
    Q_INVOKABLE void exportCSV(const QUrl &file, const QUrl &folder = QUrl(),
                               const QString &typedName = QString());
    bool replaceAsked() const { return !m_replaceTarget.isEmpty(); }
    QString replaceMessage() const;
    QString replaceInformative() const;
    // The answers to the question: "Replace" writes the export over the file, "Cancel" leaves it
    // as it was. Nothing while no question waits.
    Q_INVOKABLE void replaceExisting();
    Q_INVOKABLE void keepExisting();

    // The file an export writes for what the save dialog gave (see exportCSV()); empty when it
    // gave none. A name that does not end in ".csv" gets it added, as the save panel of a
    // comma-separated file does: "march" and "march.txt" write "march.csv" and "march.txt.csv".
    static QString exportTarget(const QUrl &file, const QUrl &folder, const QString &typedName);
    // Where the save dialog opens, and the file it proposes there: "deliveries.csv".
    Q_INVOKABLE QUrl exportFolder() const;
    Q_INVOKABLE QUrl proposedExportFile() const;

    // Opens the detail of a selected row (the first listed one when there are several): true when
    // there is one to show. Its row is read again from the log, whole, on the reading thread;
    // detailOpened() says when it is there. A row gone from the log meanwhile opens nothing and
    // the list is read again; one that cannot be read says why in logNotice.
    Q_INVOKABLE bool openSelectedDetail();

    // "1 deliveries  ·  1 valid  ·  0 invalid"
    static QString formatCounts(qint64 total, qint64 valid, qint64 invalid);

signals:
    void searchChanged();
    void resultFilterChanged();
    void countsTextChanged();
    void logNoticeChanged();
    void readingChanged();
    void selectionChanged();
    void detailChanged();
    // The row asked for by openSelectedDetail() has been read: the detail sheet may show it.
    void detailOpened();
    // written: whether the file was written; message and informative: the alert's two texts.
    void exportFinished(bool written, const QString &message, const QString &informative);
    // allDeleted: whether every entry went; otherwise message and informative say why not.
    void deleteFinished(bool allDeleted, const QString &message, const QString &informative);
    void replaceQuestionChanged();

private:
    // The reads that may wait for the lock, each told apart in m_waiting.
    enum Read
    {
        listRead = 1,
        rowRead = 2,
        exportRead = 4
    };

    // Runs `task` on the GUI thread once the events before it are done, unless the view model is
    // gone by then. For the log's threads, whose answers come from there.
    static void post(const QPointer<DeliveriesViewModel> &self,
                     std::function<void(DeliveriesViewModel &)> task);
    void applyList(int read, corvella::DeliveryListRead list);
    void applyRow(int read, const corvella::DeliveryRead &row);
    void setWaiting(Read read, bool waiting);
    void setReadFailure(const QString &failure);
    void setReading(bool reading);
    void deleteDone(const corvella::LogWriteResult &result);
    void applySelection(QSet<qint64> ids);
    // Rows first..last (either order) as ids.
    QSet<qint64> rangeIDs(int first, int last) const;
    int singleSelectedRow() const;
    void writeExport(const QString &path);
    void setReplaceTarget(const QString &path);

    DeliveryListModel *m_rows;
    QString m_search;
    QString m_resultFilter = QStringLiteral("All");
    QString m_countsText;
    int m_listRead = 0; // the number of the latest read of the list, and of a row
    int m_rowRead = 0;
    bool m_reading = false;
    int m_waiting = 0; // the Reads waiting for the lock now
    int m_exportsWaiting = 0;
    QString m_readFailure; // why the last read failed, until a list is read whole
    QSet<qint64> m_selectedIDs;
    // The row a Shift-click or Shift-arrow extends from, and the row the arrows move on from.
    std::optional<qint64> m_anchorID;
    std::optional<qint64> m_cursorID;
    std::optional<corvella::DeliveryRow> m_detailRow;
    QPointer<DeliveryDetail> m_detail;
    // The file the replace question is about; empty while none waits.
    QString m_replaceTarget;
};
