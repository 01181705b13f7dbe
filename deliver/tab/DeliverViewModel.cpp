/*
 * Keeps the state of a delivery to an external drive: the source folder, the target disk, the
 * label and format, and the step states, progress and log of a run. Changing a choice updates the
 * first two steps and re-emits the signals of the values derived from it. Disk listings and ejects
 * run on worker threads and post their results to the application's thread, where a weak pointer
 * tells whether the model still exists. DeliveryRunGuard keeps deliveries and ejects apart:
 * startDelivery() and ejectDrive() must acquire it before they work. startDelivery() then copies
 * the choices into a DeliveryRun, and finishRun() settles whether the drive is still mounted.
 */
#include "DeliverViewModel.h"

#include "DeliveryRun.h"
#include "DeliveryRunGuard.h"
#include "ValueTexts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <sys/stat.h>

using corvella::MHLCompareResult;
using corvella::MHLEntry;

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The last path component, also of a path written with a trailing slash.
QString lastPathComponent(const QString &path)
{
    // Without cleanPath() a trailing slash would leave an empty file name: "/a/b/" becomes "/a/b"
    // and gives "b". The root folder still gives an empty name.
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

// Where `count` user-perceived characters of `text` end (the whole text when it has fewer).
qsizetype graphemeEnd(const QString &text, int count)
{
    // Boundaries are used instead of QChar positions so that a cut never splits a surrogate pair
    // or parts a letter from its combining mark. For "e" plus a combining accent plus "x", a count
    // of 1 ends at position 2. Running out of boundaries means the text is short enough to keep
    // whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return text.size();
        end = next;
    }
    return end;
}

// The finder starts at position 0, which is not reported as a next boundary, so "abc" yields 1, 2
// and 3 and counts 3; an empty text counts 0.
int graphemeCount(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

// The limit is compared with grapheme counts, both for the counter and for cutting a suggested
// label.
int labelLimitFor(DriveFormat format)
{
    return format == DriveFormat::exfat ? 11 : 16;
}

QString stateName(DeliverStepState::Kind kind)
{
    switch (kind) {
    case DeliverStepState::Kind::failed:
        return QStringLiteral("failed");
    case DeliverStepState::Kind::pending:
        return QStringLiteral("pending");
    case DeliverStepState::Kind::running:
        return QStringLiteral("running");
    case DeliverStepState::Kind::done:
        return QStringLiteral("done");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return QStringLiteral("pending");
}

// What the card of a step shows as its title: the title without its number.
QString shortTitle(const QString &title)
{
    // The first dot divides the title: "2. Format" splits into "2" and " Format", and trimming the
    // blanks gives "Format". A title without a dot, or with nothing on one side of it, is returned
    // unchanged.
    const qsizetype dot = title.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return title;
    const QString before = title.left(dot);
    QString after = title.mid(dot + 1);
    if (before.isEmpty() || after.isEmpty())
        return title;
    qsizetype start = 0;
    qsizetype end = after.size();
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (start < end && blank(after.at(start)))
        ++start;
    while (end > start && blank(after.at(end - 1)))
        --end;
    return after.mid(start, end - start);
}

// A mount folder that still has its own file system: existing, and not on its parent's device.
bool isStillMounted(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray parent = QFile::encodeName(QFileInfo(folder).absolutePath());
    struct stat own
    {};
    struct stat above
    {};
    // A folder that cannot be examined counts as not mounted, while a parent that cannot be
    // examined leaves the folder counted as mounted.
    if (::stat(path.constData(), &own) != 0)
        return false;
    if (::stat(parent.constData(), &above) != 0)
        return true;
    // Different device numbers mean that a file system begins at this folder. The same device and
    // the same inode mean that the folder is its own parent, which is true of the root directory,
    // a mount as well.
    return own.st_dev != above.st_dev || own.st_ino == above.st_ino;
}

} // namespace

DeliverViewModel::DeliverViewModel(QObject *parent)
    : QObject(parent), m_operations(DriveOperations::system()),
      m_urlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    // wizardStep() is computed from these four values and has no setter, so each of their signals
    // must pass on its change; a further input to wizardStep() has to be added here too.
    for (auto changed :
         {&DeliverViewModel::isRunningChanged, &DeliverViewModel::compareResultChanged,
          &DeliverViewModel::sourceURLChanged, &DeliverViewModel::selectedDiskChanged})
        connect(this, changed, this, &DeliverViewModel::wizardStepChanged);
    // headerTitle() reads the step states, the format (which is part of the step titles) and the
    // compare result.
    for (auto changed :
         {&DeliverViewModel::stepStatesChanged, &DeliverViewModel::selectedFormatChanged,
          &DeliverViewModel::compareResultChanged})
        connect(this, changed, this, &DeliverViewModel::headerTitleChanged);
    // Each entry of the disk list carries an isSelected mark, so a new selection changes the list
    // as well.
    connect(this, &DeliverViewModel::selectedDiskChanged, this,
            &DeliverViewModel::availableDisksChanged);
    connect(this, &DeliverViewModel::driveLabelChanged, this,
            &DeliverViewModel::labelCounterChanged);
    connect(this, &DeliverViewModel::selectedFormatChanged, this,
            &DeliverViewModel::labelCounterChanged);
    connect(&DeliveryRunGuard::instance(), &DeliveryRunGuard::busyChanged, this,
            &DeliverViewModel::deliveryBusyChanged);
    m_otherWindows.setInterval(1000);
    connect(&m_otherWindows, &QTimer::timeout, this,
            [] { DeliveryRunGuard::instance().refresh(); });
    m_otherWindows.start();
    // The timer first fires after a full second; this call brings the guard up to date straight
    // away.
    DeliveryRunGuard::instance().refresh();
}

// A run still going keeps only a weak pointer to this model.
DeliverViewModel::~DeliverViewModel() = default;

DeliverStepStates DeliverViewModel::initialStepStates()
{
    // The leading :: selects the free function of the same name; without it this method would call
    // itself without end.
    return ::initialStepStates();
}

// Only the signal depends on a change. Choosing the same folder again still suggests the label
// anew, replacing one the user typed, and searches for the source's disks once more.
void DeliverViewModel::setSourceURL(const QUrl &url)
{
    if (m_sourceURL != url) {
        m_sourceURL = url;
        emit sourceURLChanged();
    }
    suggestDriveLabel();
    refreshSelectionSteps();
    // The disk that holds this source is no destination; looked for at every choice, since the
    // same folder may lie on another drive by now.
    findSourceDisks();
}

QString DeliverViewModel::sourceName() const
{
    return m_sourceURL.isEmpty() ? QString() : lastPathComponent(m_sourceURL.toLocalFile());
}

// Emits without comparing, so choosing the same disk again is announced too; nullopt clears the
// choice and puts the drive step back to pending.
void DeliverViewModel::setSelectedDisk(std::optional<DiskInfo> disk)
{
    m_selectedDisk = std::move(disk);
    emit selectedDiskChanged();
    refreshSelectionSteps();
}

QVariantMap DeliverViewModel::selectedDiskMap() const
{
    return m_selectedDisk ? diskMap(*m_selectedDisk) : QVariantMap();
}

QString DeliverViewModel::selectedDiskName() const
{
    return m_selectedDisk ? qs(m_selectedDisk->displayName()) : QString();
}

void DeliverViewModel::setDriveLabel(const QString &label)
{
    if (m_driveLabel == label)
        return;
    m_driveLabel = label;
    emit driveLabelChanged();
}

// The label is left as it is when the format changes. A label of 14 characters goes from 14/16 to
// 14/11 on a switch to exFAT, and labelOverLimit() turns true.
void DeliverViewModel::setSelectedFormat(DriveFormat format)
{
    if (m_selectedFormat == format)
        return;
    m_selectedFormat = format;
    emit selectedFormatChanged();
}

QString DeliverViewModel::selectedFormatText() const
{
    return qs(m_selectedFormat.rawValue());
}

void DeliverViewModel::setSelectedFormatText(const QString &text)
{
    // Text that names no known format is ignored and the current format stays.
    if (const auto format = DriveFormat::fromRawValue(text.toStdString()))
        setSelectedFormat(*format);
}

QVariantList DeliverViewModel::availableDisksList() const
{
    QVariantList list;
    for (const DiskInfo &disk : m_availableDisks) {
        QVariantMap map = diskMap(disk);
        // One disk is the chosen one by its identity, whatever else changed since.
        map.insert(QStringLiteral("isSelected"),
                   m_selectedDisk && m_selectedDisk->id() == disk.id());
        map.insert(QStringLiteral("holdsSource"), holdsSource(disk));
        list.append(map);
    }
    return list;
}

bool DeliverViewModel::holdsSource(const DiskInfo &disk) const
{
    // m_sourceDisks is filled by setSourceDisks() from a background search, so the answer is as
    // recent as the last search that came back.
    return m_sourceDisks.count(disk.bsdName) != 0;
}

DeliverStepState DeliverViewModel::stepState(DeliverStep step) const
{
    const auto found = m_stepStates.find(step);
    return found == m_stepStates.end() ? DeliverStepState::pending() : found->second;
}

// Entries follow DeliverStep::allCases(), as those of stepTitles() and stepShortTitles() do, so
// one index means the same step in all three lists.
QVariantList DeliverViewModel::stepStatesList() const
{
    QVariantList list;
    for (const DeliverStep step : DeliverStep::allCases()) {
        const DeliverStepState state = stepState(step);
        list.append(QVariantMap{{QStringLiteral("state"), stateName(state.kind())},
                                {QStringLiteral("text"), qs(state.failureText())}});
    }
    return list;
}

QStringList DeliverViewModel::stepTitles() const
{
    QStringList titles;
    for (const DeliverStep step : DeliverStep::allCases())
        titles.append(qs(step.title(m_selectedFormat)));
    return titles;
}

QStringList DeliverViewModel::stepShortTitles() const
{
    QStringList titles;
    for (const QString &title : stepTitles())
        titles.append(shortTitle(title));
    return titles;
}

int DeliverViewModel::progressPercent() const
{
    if (m_currentProgressMax <= 0)
        return 0;
    // The result is cut, not rounded, so 100 appears only when the work is complete: 199 of 200 is
    // 0.995 and shows 99. A value beyond the maximum is held at 100.
    const double fraction = std::min(m_currentProgress / std::max(m_currentProgressMax, 1.0), 1.0);
    // Progress is never negative; the bound only keeps the conversion defined.
    return static_cast<int>(std::trunc(std::max(fraction, -1.0) * 100.0));
}

QString DeliverViewModel::headerTitle() const
{
    // The steps are tried in this order and the first running one gives the title. Only the piece
    // before the first ". " is removed; joining the others again keeps any later ". " inside the
    // title.
    for (const DeliverStep step : {DeliverStep::format, DeliverStep::sourceHash, DeliverStep::copy,
                                   DeliverStep::destHash, DeliverStep::verify}) {
        if (stepState(step).kind() == DeliverStepState::Kind::running) {
            QStringList pieces = qs(step.title(m_selectedFormat)).split(QStringLiteral(". "));
            pieces.removeFirst();
            return pieces.join(QStringLiteral(". "));
        }
    }
    return m_compareResult ? QStringLiteral("Delivery Complete")
                           : QStringLiteral("Processing\u2026");
}

QString DeliverViewModel::mountName() const
{
    return m_mountPoint.isEmpty() ? QString() : lastPathComponent(m_mountPoint.toLocalFile());
}

QString DeliverViewModel::compareSummary() const
{
    return m_compareResult ? qs(m_compareResult->summary()) : QString();
}

// Returns -1 while a run or its result is on show, otherwise the first choice still open: 0 for
// the source, 1 for the disk, 2 when both are made. A disk chosen without a source still gives 0.
int DeliverViewModel::wizardStep() const
{
    if (m_isRunning || m_compareResult)
        return -1;
    if (m_sourceURL.isEmpty())
        return 0;
    if (!m_selectedDisk)
        return 1;
    return 2;
}

bool DeliverViewModel::deliveryBusy() const
{
    return DeliveryRunGuard::instance().isBusy();
}

// Asks the guard and not m_isRunning, because after cancel() m_isRunning is already false while
// the run may still hold the guard.
bool DeliverViewModel::deliveryAtWork() const
{
    return DeliveryRunGuard::instance().holder() == DeliveryRunGuard::Holder::delivery;
}

bool DeliverViewModel::ejectAtWork() const
{
    return DeliveryRunGuard::instance().holder() == DeliveryRunGuard::Holder::eject;
}

bool DeliverViewModel::ejectWaits() const
{
    return DeliveryRunGuard::instance().isHeldHere();
}

int DeliverViewModel::labelLimit() const
{
    return labelLimitFor(m_selectedFormat);
}

QString DeliverViewModel::labelCounter() const
{
    // With the label "ABC" and a limit of 16 this reads "3/16".
    return QString::number(graphemeCount(m_driveLabel)) + QLatin1Char('/') +
           QString::number(labelLimit());
}

bool DeliverViewModel::labelOverLimit() const
{
    return graphemeCount(m_driveLabel) > labelLimit();
}

QString DeliverViewModel::labelSectionTitle() const
{
    return m_selectedFormat == DriveFormat::exfat ? QStringLiteral("VOLUME NAME")
                                                  : QStringLiteral("VOLUME LABEL");
}

bool DeliverViewModel::exFATReady() const
{
    // An unset function counts as tools not present; calling an empty std::function would throw.
    return m_operations.exFATToolsPresent && m_operations.exFATToolsPresent();
}

QString DeliverViewModel::exFATNote() const
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("\u2713 exFAT uses built-in macOS tools \u2014 no install needed.");
#else
    return exFATReady()
               ? QStringLiteral("\u2713 exFAT uses exfatprogs (mkfs.exfat) \u2014 installed.")
               : QStringLiteral("\u2717 exFAT needs exfatprogs (mkfs.exfat) \u2014 not installed.");
#endif
}

QString DeliverViewModel::revealDriveText()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Reveal Drive in Finder");
#else
    return QStringLiteral("Show Drive in File Manager");
#endif
}

QString DeliverViewModel::revealText()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Reveal in Finder");
#else
    return QStringLiteral("Show in File Manager");
#endif
}

// Builds a label from the part of the folder name before the first underscore: "My.Film_FTR_2K"
// gives "MY.FILM" and then "MY-FILM". Upper-casing comes before the cut because it can lengthen
// text, as "ß" becomes "SS".
void DeliverViewModel::suggestDriveLabel()
{
    if (m_sourceURL.isEmpty())
        return;
    const QString name = lastPathComponent(m_sourceURL.toLocalFile());
    if (name.isEmpty())
        return;
    const QString upper = name.section(QLatin1Char('_'), 0, 0).toUpper();
    // Every character that is not a letter, mark or digit of any script, nor "-", becomes "-".
    QString cleaned;
    // Going through UCS-4 tests a character beyond the basic plane as a whole; by QChar it would
    // be two surrogates, each replaced by "-".
    for (const char32_t c : upper.toUcs4()) {
        if (QChar::isLetter(c) || QChar::isMark(c) || QChar::isNumber(c) || c == U'-')
            cleaned += QString::fromUcs4(&c, 1);
        else
            cleaned += QLatin1Char('-');
    }
    qsizetype start = 0;
    qsizetype end = cleaned.size();
    while (start < end && cleaned.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && cleaned.at(end - 1) == QLatin1Char('-'))
        --end;
    cleaned = cleaned.mid(start, end - start);
    // Happens when the name starts with an underscore or its first part holds nothing but replaced
    // characters and hyphens.
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("DCP");
    setDriveLabel(cleaned.left(graphemeEnd(cleaned, labelLimitFor(m_selectedFormat))));
}

void DeliverViewModel::refreshSelectionSteps()
{
    // During a run the step states belong to that run, and a changed selection must not overwrite
    // them.
    if (m_isRunning)
        return;
    m_stepStates[DeliverStep::sourcePick] =
        m_sourceURL.isEmpty() ? DeliverStepState::pending() : DeliverStepState::done();
    m_stepStates[DeliverStep::drivePick] =
        m_selectedDisk ? DeliverStepState::done() : DeliverStepState::pending();
    emit stepStatesChanged();
}

// Accepts local folders only and stores the path in its cleaned form, so "/a/b/" and "/a/b" count
// as the same source.
void DeliverViewModel::useSource(const QUrl &folder)
{
    if (!folder.isLocalFile())
        return;
    QString path = QDir::cleanPath(folder.toLocalFile());
    if (path.isEmpty())
        return;
    setSourceURL(QUrl::fromLocalFile(path));
}

QUrl DeliverViewModel::dialogStartFolder() const
{
    // The panel is offered only before a source is chosen.
    return QUrl::fromLocalFile(QDir::homePath());
}

// Returns false for an empty URL and leaves the source untouched; any other URL is stored as
// given.
bool DeliverViewModel::takeSource(const QUrl &folder)
{
    if (folder.isEmpty())
        return false;
    setSourceURL(folder);
    return true;
}

// The index refers to the order of availableDisksList(), which follows m_availableDisks. An index
// out of range, or a disk that holds the source, changes nothing.
void DeliverViewModel::selectDisk(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_availableDisks.size())
        return;
    const DiskInfo &disk = m_availableDisks[static_cast<std::size_t>(index)];
    if (holdsSource(disk))
        return;
    setSelectedDisk(disk);
}

// The worker gets copies of all it needs and never looks inside the model. The weak pointer is
// tested only in the posted call, on the application's thread, where the model can be read without
// a race.
void DeliverViewModel::refreshDisks()
{
    QPointer<DeliverViewModel> self(this);
    // Counted up before the work is queued and down again in the posted call, so the count covers
    // waiting listings as well as running ones.
    ++m_listingsInProgress;
    // The listing and the source's disks come together, so no listing is shown unmarked.
    listingPool()->start([self, list = m_operations.listExternalDisks,
                          holding = m_operations.disksHoldingSource, source = m_sourceURL,
                          path = sourcePath()]() mutable {
        std::vector<DiskInfo> disks;
        QString problem;
        try {
            if (list)
                disks = list();
        } catch (const std::exception &error) {
            // A failed listing still goes on to the posted call: the list becomes empty and the
            // problem says why. The next listing that succeeds passes an empty problem and so
            // clears the text.
            problem = QStringLiteral("The drives could not be listed: ") +
                      QString::fromUtf8(error.what()) + QLatin1Char('.');
        }
        std::set<std::string> sourceDisks =
            holding && !path.empty() ? holding(path) : std::set<std::string>();
        // Posted to the application object, since the model may be destroyed while the listing
        // runs and could not serve as the receiver.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), disks = std::move(disks), problem, source,
             sourceDisks = std::move(sourceDisks)]() mutable {
                if (!self)
                    return;
                --self->m_listingsInProgress;
                self->setAvailableDisks(std::move(disks));
                self->setListingProblem(problem);
                // The source captured at the start travels with the answer, so setSourceDisks()
                // can tell whether it still applies.
                self->setSourceDisks(source, std::move(sourceDisks));
            },
            Qt::QueuedConnection);
    });
}

void DeliverViewModel::setListingProblem(const QString &problem)
{
    if (m_listingProblem == problem)
        return;
    m_listingProblem = problem;
    emit listingProblemChanged();
}

QThreadPool *DeliverViewModel::listingPool()
{
    // Listings wait for tools and file systems that may not answer (each listing tool has a time
    // limit; a folder on a file system that hangs has none); they never take a worker of the
    // delivery's pool. Never destroyed, so quitting does not wait for them either.
    static QThreadPool *workers = [] {
        auto *p = new QThreadPool;
        // With two threads, one call that hangs still leaves a worker for the next listing.
        p->setMaxThreadCount(2);
        return p;
    }();
    return workers;
}

// Runs the same search as refreshDisks() without listing the drives again. An empty source path
// skips the search and delivers an empty set, which removes the old marks.
void DeliverViewModel::findSourceDisks()
{
    QPointer<DeliverViewModel> self(this);
    ++m_listingsInProgress;
    listingPool()->start([self, holding = m_operations.disksHoldingSource, source = m_sourceURL,
                          path = sourcePath()]() mutable {
        std::set<std::string> sourceDisks =
            holding && !path.empty() ? holding(path) : std::set<std::string>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), source, sourceDisks = std::move(sourceDisks)]() mutable {
                if (!self)
                    return;
                --self->m_listingsInProgress;
                self->setSourceDisks(source, std::move(sourceDisks));
            },
            Qt::QueuedConnection);
    });
}

void DeliverViewModel::setSourceDisks(const QUrl &source, std::set<std::string> disks)
{
    // Answers can arrive after the user has moved on: if folder A is chosen and then B, the answer
    // for A is dropped here.
    if (source != m_sourceURL)
        return;
    if (disks != m_sourceDisks) {
        m_sourceDisks = std::move(disks);
        emit availableDisksChanged();
    }
    // Tested after the set is stored and even when it did not change, so a disk found to hold the
    // source never stays selected.
    if (m_selectedDisk && holdsSource(*m_selectedDisk))
        setSelectedDisk(std::nullopt);
}

// Gives the path in the file system's own byte encoding. An empty source gives an empty path,
// which the disk searches take as nothing to look for.
std::filesystem::path DeliverViewModel::sourcePath() const
{
    if (m_sourceURL.isEmpty())
        return {};
    return std::filesystem::path(
        QFile::encodeName(QDir::cleanPath(m_sourceURL.toLocalFile())).toStdString());
}

QString DeliverViewModel::failureLine() const
{
    // Searches from the newest line back and needs both the red colour and the leading cross, so
    // other red lines are passed over.
    for (auto line = m_logLines.crbegin(); line != m_logLines.crend(); ++line)
        if (line->color == LogColor::errorRed && line->text.startsWith(QChar(0x2717)))
            return line->text;
    return {};
}

void DeliverViewModel::log(const QString &text, LogColor color)
{
    // A fresh identifier per line keeps two lines with the same text distinct.
    m_logLines.append(LogLine{QUuid::createUuid(), text, color});
    emit logLinesChanged();
}

void DeliverViewModel::startDelivery()
{
    // All conditions are tested before the guard is acquired, since returning after that point
    // would leave it held with no run to release it.
    if (m_isRunning || m_sourceURL.isEmpty() || !m_selectedDisk || holdsSource(*m_selectedDisk))
        return;
    // Held by the run until its very end, also after Cancel and after this model is gone.
    if (!DeliveryRunGuard::instance().acquire(DeliveryRunGuard::Holder::delivery,
                                              QStringLiteral("/dev/") +
                                                  qs(m_selectedDisk->bsdName)))
        return;
    // With m_isRunning set, refreshSelectionSteps() keeps its hands off the step states that are
    // reset just below.
    setIsRunning(true);
    m_logLines.clear();
    emit logLinesChanged();
    m_stepStates = initialStepStates();
    emit stepStatesChanged();
    if (m_compareResult) {
        m_compareResult.reset();
        emit compareResultChanged();
    }
    m_mhlSourceEntries.clear();

    // The run works from these copies, so choosing another source, disk, label or format later
    // does not alter a delivery under way.
    DeliveryRun::Inputs inputs;
    inputs.source = sourcePath();
    inputs.disk = *m_selectedDisk;
    inputs.label = m_driveLabel.toStdString();
    inputs.format = m_selectedFormat;
    DeliveryRun::start(this, std::move(inputs), m_operations);
}

// Only the tools of the chosen format are checked. The result true says that the tools are ready,
// not that a run began: startDelivery() can still decline, for example when no disk is selected or
// the guard is taken.
bool DeliverViewModel::startIfToolsReady()
{
    const bool ready =
        m_selectedFormat == DriveFormat::exfat
            ? exFATReady()
            : m_operations.checkDependencies && m_operations.checkDependencies().allPresent();
    if (!ready)
        return false;
    startDelivery();
    return true;
}

// Changes only what the screen shows and adds a log line. The guard is not released here, so a new
// delivery cannot start until the cancelled run has let go of it.
void DeliverViewModel::cancel()
{
    setIsRunning(false);
    log(QStringLiteral("\u26A0 Cancelled by user."), LogColor::warningAmber);
}

void DeliverViewModel::revealDrive()
{
    if (!m_mountPoint.isEmpty() && m_urlOpener)
        m_urlOpener(m_mountPoint);
}

void DeliverViewModel::ejectDrive()
{
    // Tested before acquiring the guard, which is released only by the call posted from the
    // worker.
    if (m_mountPoint.isEmpty() || !m_operations.unmount)
        return;
    // Not while a delivery may still write to the drive, and one eject at a time.
    DeliveryRunGuard &guard = DeliveryRunGuard::instance();
    if (!guard.acquire(DeliveryRunGuard::Holder::eject))
        return;
    setEjectProblem(QString());
    QPointer<DeliverViewModel> self(this);
    DeliveryRun::pool()->start(
        [self, unmount = m_operations.unmount, mount = m_mountPoint,
         path = QFile::encodeName(m_mountPoint.toLocalFile()).toStdString()]() mutable {
            QString problem;
            try {
                // Exceptions are turned into text here so that the posted call, and the release of
                // the guard in it, follows a failed unmount too.
                unmount(path);
            } catch (const std::exception &error) {
                problem = QString::fromStdString(error.what());
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self = std::move(self), mount, problem] {
                    // Released before the model is looked at; otherwise closing the window during
                    // an eject would leave the guard held.
                    DeliveryRunGuard::instance().release();
                    // If the mount point has changed meanwhile, the outcome belongs to the earlier
                    // drive and must not clear or blame the present one.
                    if (!self || self->m_mountPoint != mount)
                        return;
                    // A drive that stays mounted stays offered, with the reason.
                    if (problem.isEmpty())
                        self->setMountPoint(QUrl());
                    else
                        self->setEjectProblem(problem);
                },
                Qt::QueuedConnection);
        });
}

QString DeliverViewModel::dependencyStatusMessage() const
{
    // Without a check function a default-constructed status stands in, and the message is built
    // from that.
    const Ext2DepsStatus status =
        m_operations.checkDependencies ? m_operations.checkDependencies() : Ext2DepsStatus{};
    return dependencyAlertMessage(status, exFATReady());
}

QString DeliverViewModel::dependencyAlertMessage(const Ext2DepsStatus &status, bool exFATReady)
{
    QString text = QStringLiteral("ext2/ext3: ");
    text += status.allPresent()
                ? QStringLiteral("\u2713 Ready")
                : QStringLiteral("\u2717 Missing \u2014 see Tools \u2192 Check Dependencies\u2026");
    text += QLatin1Char('\n');
#if defined(Q_OS_MACOS)
    Q_UNUSED(exFATReady)
    text += QStringLiteral("exFAT:    \u2713 Ready (built-in)");
#else
    text += exFATReady ? QStringLiteral("exFAT:    \u2713 Ready (exfatprogs)")
                       : QStringLiteral("exFAT:    \u2717 Missing \u2014 install exfatprogs");
#endif
    return text;
}

void DeliverViewModel::copyDirectory(const std::filesystem::path &from,
                                     const std::filesystem::path &to, const CopyProgress &progress)
{
    DirectoryCopy::copyDirectory(from, to, progress);
}

void DeliverViewModel::copyFile(const std::filesystem::path &from, const std::filesystem::path &to,
                                std::int64_t &copied, std::int64_t total,
                                const CopyProgress &progress)
{
    DirectoryCopy::copyFile(from, to, copied, total, progress);
}

void DeliverViewModel::applyMHLProgress(const QString &relativePath, int done, int count)
{
    // An empty list would give a maximum of 0; using 1 instead keeps the maximum positive, and 0
    // of 1 shows as 0 percent.
    setProgress(done, count == 0 ? 1.0 : static_cast<double>(count));
    setProgressLabel(relativePath);
}

void DeliverViewModel::applyCopyProgress(const QString &name, qint64 copied, qint64 total,
                                         const QElapsedTimer &copyStart)
{
    setProgress(static_cast<double>(copied), static_cast<double>(total));
    // Nanoseconds become seconds, so 2,500,000,000 gives 2.5. A timer that was never started has
    // no meaningful elapsed time and counts as 0.
    const double elapsed =
        copyStart.isValid() ? static_cast<double>(copyStart.nsecsElapsed()) / 1e9 : 0.0;
    setProgressLabel(
        qs(DirectoryCopy::progressCaption(name.toStdString(), copied, total, elapsed)));
}

void DeliverViewModel::setStepState(DeliverStep step, DeliverStepState state)
{
    m_stepStates[step] = std::move(state);
    emit stepStatesChanged();
}

void DeliverViewModel::setProgress(double value, double maximum)
{
    // Value and maximum share one signal, so it is emitted when either differs and both are stored
    // before it goes out.
    if (m_currentProgress == value && m_currentProgressMax == maximum)
        return;
    m_currentProgress = value;
    m_currentProgressMax = maximum;
    emit currentProgressChanged();
}

void DeliverViewModel::setProgressLabel(const QString &label)
{
    if (m_currentProgressLabel == label)
        return;
    m_currentProgressLabel = label;
    emit currentProgressLabelChanged();
}

void DeliverViewModel::setMountPath(const std::string &path)
{
    // decodeName() is the counterpart of the encodeName() in ejectDrive(), which turns this URL
    // back into a path for the unmount.
    setMountPoint(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

void DeliverViewModel::setCompareResult(MHLCompareResult result)
{
    // Once a result is stored, wizardStep() stays at -1 and the header reads as complete when no
    // step is running; startDelivery() removes it again.
    m_compareResult = std::move(result);
    emit compareResultChanged();
}

void DeliverViewModel::setMhlSourceEntries(std::vector<MHLEntry> entries)
{
    m_mhlSourceEntries = std::move(entries);
}

void DeliverViewModel::finishRun()
{
    // After cancel() the flag is already false and this emits nothing; the mount check below is
    // still made.
    setIsRunning(false);
    setProgressLabel(QString());
    if (m_mountPoint.isEmpty())
        return;
    const QString path = m_mountPoint.toLocalFile();
    // A folder left behind by an unmount is not the drive.
    if (!isStillMounted(path)) {
        log(QStringLiteral("\u26A0 Drive mount point disappeared at ") + path +
                QStringLiteral(". The drive may have been ejected or FUSE exited."),
            LogColor::warningAmber);
        // Clearing the mount point takes the drive away from revealDrive() and ejectDrive(), which
        // both return early without one.
        setMountPoint(QUrl());
    } else {
        log(QStringLiteral("\u2713 Drive still mounted at ") + path +
                QStringLiteral(" \u2014 ready to eject."),
            LogColor::successGreen);
    }
}

void DeliverViewModel::setDriveOperations(DriveOperations operations)
{
    // Listings and ejects already queued hold their own copies of the old functions and finish
    // with those.
    m_operations = std::move(operations);
    emit selectedFormatChanged(); // the exFAT note and readiness are asked of the new tools
}

void DeliverViewModel::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_urlOpener = std::move(opener);
}

// The name falls back to the device name when the volume has none: an unnamed "sdb" is listed as
// "sdb", and the detail line still shows its size and device.
QVariantMap DeliverViewModel::diskMap(const DiskInfo &disk)
{
    const QString bsdName = qs(disk.bsdName);
    const QString volumeName = qs(disk.volumeName);
    return {
        {QStringLiteral("bsdName"), bsdName},
        {QStringLiteral("volumeName"), volumeName},
        {QStringLiteral("mountPoint"), qs(disk.mountPoint)},
        {QStringLiteral("sizeBytes"), static_cast<qint64>(disk.sizeBytes)},
        {QStringLiteral("displayName"), qs(disk.displayName())},
        {QStringLiteral("name"), volumeName.isEmpty() ? bsdName : volumeName},
        {QStringLiteral("detail"),
         qs(corvella::formatBytes(disk.sizeBytes)) + QStringLiteral("  \u00B7  ") + bsdName},
    };
}

void DeliverViewModel::setIsRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void DeliverViewModel::setAvailableDisks(std::vector<DiskInfo> disks)
{
    // The selected disk is a separate copy and stays as it is, whether or not the new list
    // contains it.
    m_availableDisks = std::move(disks);
    emit availableDisksChanged();
}

void DeliverViewModel::setMountPoint(const QUrl &url)
{
    // Setting the same mount again returns here and so keeps an eject problem that still applies
    // to it.
    if (m_mountPoint == url)
        return;
    m_mountPoint = url;
    setEjectProblem(QString()); // it was said of the mount that has gone
    emit mountPointChanged();
}

void DeliverViewModel::setEjectProblem(const QString &problem)
{
    if (m_ejectProblem == problem)
        return;
    m_ejectProblem = problem;
    emit ejectProblemChanged();
}
