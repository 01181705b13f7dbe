/*
 * Turns a chosen folder, the fields in its name and the engine's results into the state and texts
 * the tab shows. useFolder() sets the path, and refreshMetadata() then parses its last component
 * into metadata and sticker values. startValidation() clears the last run's state, then hands the
 * engine, a ReporterBridge and a cancel token to a pool thread. The apply handlers feed results
 * back in, and applySummary() ends the run, which lets the next one start. The card texts store
 * nothing: they are worked out on each read, and cardTextsChanged() tells the view to read them
 * again.
 */
#include "ValidateViewModel.h"

#include "ReporterBridge.h"
#include "ValidationEngine.h"
#include "ValueTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using corvella::AssetRecord;
using corvella::CompositionInfo;
using corvella::ISDCFMetadata;
using corvella::ValidationReport;

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The last path component, also for a path written with a trailing slash.
QString lastPathComponent(const QString &path)
{
    // QFileInfo gives an empty file name for a path ending in a slash, so the slash is cleaned off
    // first: "/dcp/Film/" becomes "/dcp/Film" and yields "Film".
    QString cleaned = QDir::cleanPath(path);
    return QFileInfo(cleaned).fileName();
}

// A local folder path as the panel or a drop gives it, without a trailing slash (unless "/").
QString folderPath(const QUrl &url)
{
    // A URL that is not a local file gives an empty path here, which useFolder() ignores.
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

ValidateViewModel::ValidateViewModel(QObject *parent)
    : QObject(parent), m_assets(new AssetListModel(this)),
      m_engine([](const std::filesystem::path &folder, bool quick,
                  const corvella::ValidationReporter *reporter, corvella::CancelToken *cancel) {
          return corvella::validateDCP(folder, quick, reporter, cancel);
      }),
      m_progressClock(Throttle::systemClock())
{
    // The card texts share one signal, so each field they read has to be forwarded to it. A text
    // that starts to read another field needs a connection here, or the view keeps showing the old
    // text.
    connect(m_assets, &AssetListModel::countChanged, this, &ValidateViewModel::cardTextsChanged);
    connect(this, &ValidateViewModel::dcpPathChanged, this, &ValidateViewModel::cardTextsChanged);
    connect(this, &ValidateViewModel::isdcfMetaChanged, this, &ValidateViewModel::cardTextsChanged);
    connect(this, &ValidateViewModel::compositionInfoChanged, this,
            &ValidateViewModel::cardTextsChanged);
    connect(this, &ValidateViewModel::bannerOKChanged, this, &ValidateViewModel::cardTextsChanged);
    connect(this, &ValidateViewModel::bannerOKChanged, this,
            &ValidateViewModel::verdictAppliesChanged);
    connect(this, &ValidateViewModel::dcpPathChanged, this,
            &ValidateViewModel::verdictAppliesChanged);
    connect(this, &ValidateViewModel::isRunningChanged, this, &ValidateViewModel::cardTextsChanged);
    connect(this, &ValidateViewModel::elapsedTextChanged, this,
            &ValidateViewModel::cardTextsChanged);
}

// A run still going keeps its own bridge; it finds no model any more and only logs.
ValidateViewModel::~ValidateViewModel() = default;

// Changes the path alone; isdcfMeta and the sticker values follow when refreshMetadata() runs.
void ValidateViewModel::setDcpPath(const QString &path)
{
    // An unchanged value raises no signal, which also stops a two-way binding from going round in
    // circles. The setters below do the same.
    if (m_dcpPath == path)
        return;
    m_dcpPath = path;
    emit dcpPathChanged();
}

void ValidateViewModel::setCinema(const QString &text)
{
    if (m_cinema == text)
        return;
    m_cinema = text;
    emit cinemaChanged();
}

void ValidateViewModel::setScreen(const QString &text)
{
    if (m_screen == text)
        return;
    m_screen = text;
    emit screenChanged();
}

void ValidateViewModel::setDriveLabel(const QString &text)
{
    if (m_driveLabel == text)
        return;
    m_driveLabel = text;
    emit driveLabelChanged();
}

void ValidateViewModel::setNotes(const QString &text)
{
    if (m_notes == text)
        return;
    m_notes = text;
    emit notesChanged();
}

QVariantMap ValidateViewModel::isdcfMetaMap() const
{
    if (!m_isdcfMeta)
        return {};
    const ISDCFMetadata &m = *m_isdcfMeta;
    return {
        {QStringLiteral("rawName"), qs(m.rawName)},
        {QStringLiteral("title"), qs(m.title)},
        {QStringLiteral("contentType"), qs(m.contentType)},
        {QStringLiteral("contentVersion"), qs(m.contentVersion)},
        {QStringLiteral("is3D"), m.is3D},
        {QStringLiteral("aspectRatio"), qs(m.aspectRatio)},
        {QStringLiteral("aspectCode"), qs(m.aspectCode)},
        {QStringLiteral("language"), qs(m.language)},
        {QStringLiteral("languageCode"), qs(m.languageCode)},
        {QStringLiteral("subtitle"), qs(m.subtitle)},
        {QStringLiteral("territory"), qs(m.territory)},
        {QStringLiteral("rating"), qs(m.rating)},
        {QStringLiteral("audio"), qs(m.audio)},
        {QStringLiteral("audioCode"), qs(m.audioCode)},
        {QStringLiteral("resolution"), qs(m.resolution)},
        {QStringLiteral("studio"), qs(m.studio)},
        {QStringLiteral("date"), qs(m.date)},
        {QStringLiteral("facility"), qs(m.facility)},
        {QStringLiteral("standard"), qs(m.standard)},
        {QStringLiteral("packageType"), qs(m.packageType)},
        {QStringLiteral("contentSummary"), qs(m.contentSummary())},
    };
}

QVariant ValidateViewModel::bannerOKValue() const
{
    // An invalid QVariant reaches QML as undefined, which keeps "no verdict" apart from false.
    return m_bannerOK ? QVariant(*m_bannerOK) : QVariant();
}

QVariantMap ValidateViewModel::compositionInfoMap() const
{
    if (!m_compositionInfo)
        return {};
    const CompositionInfo &c = *m_compositionInfo;
    QVariantMap map{{QStringLiteral("encrypted"), c.encrypted},
                    {QStringLiteral("file"), qs(c.file)}};
    // An absent value gets no key at all, so QML reads undefined and not a made-up zero or empty
    // text.
    if (c.title)
        map.insert(QStringLiteral("title"), qs(*c.title));
    if (c.contentKind)
        map.insert(QStringLiteral("contentKind"), qs(*c.contentKind));
    if (c.frameRate)
        map.insert(QStringLiteral("frameRate"), *c.frameRate);
    if (c.aspectRatio)
        map.insert(QStringLiteral("aspectRatio"), qs(*c.aspectRatio));
    if (c.durationSeconds)
        map.insert(QStringLiteral("durationSeconds"), *c.durationSeconds);
    return map;
}

QString ValidateViewModel::folderName() const
{
    return lastPathComponent(m_dcpPath);
}

// Takes the composition's own title first, then the title parsed from the folder name, then the
// bare folder name. An empty title counts as absent. Since a new run clears the composition, the
// text falls back until the first composition arrives.
QString ValidateViewModel::compositionTitle() const
{
    if (m_compositionInfo && m_compositionInfo->title && !m_compositionInfo->title->empty())
        return qs(*m_compositionInfo->title);
    if (m_isdcfMeta && !m_isdcfMeta->title.empty())
        return qs(m_isdcfMeta->title);
    return folderName();
}

QString ValidateViewModel::formatStat() const
{
    QStringList parts;
    if (m_isdcfMeta && !m_isdcfMeta->resolution.empty())
        parts << qs(m_isdcfMeta->resolution);
    // Four significant digits without trailing zeros: 24.0 gives "24fps" and 23.976 gives
    // "23.98fps". With a resolution of "2K" the whole text is "2K · 24fps".
    if (m_compositionInfo && m_compositionInfo->frameRate)
        parts << QString::asprintf("%.4gfps", *m_compositionInfo->frameRate);
    return parts.isEmpty() ? QStringLiteral("\u2014") : parts.join(QStringLiteral(" \u00B7 "));
}

QString ValidateViewModel::audioStat() const
{
    if (!m_isdcfMeta)
        return QStringLiteral("\u2014");
    if (!m_isdcfMeta->audio.empty())
        return qs(m_isdcfMeta->audio);
    if (!m_isdcfMeta->audioCode.empty())
        return qs(m_isdcfMeta->audioCode);
    return QStringLiteral("\u2014");
}

QString ValidateViewModel::sizeStat() const
{
    // Sums the assets listed so far, so the figure grows during a run as applyAsset() appends
    // records.
    const qint64 total = m_assets->totalSize();
    return total > 0 ? qs(corvella::formatBytes(total)) : QStringLiteral("\u2014");
}

QString ValidateViewModel::manifestStatus() const
{
    // The verdict has three states. An empty optional equals neither true nor false and so falls
    // through to the last line, whereas a plain "if (m_bannerOK)" would also accept a failed run.
    if (m_bannerOK == true) {
        QString text = QStringLiteral("# All hashes verified");
        if (!m_elapsedText.isEmpty())
            text += QStringLiteral(" \u00B7 ") + m_elapsedText;
        return text;
    }
    if (m_bannerOK == false)
        return QStringLiteral("# Errors found");
    return m_isRunning ? QStringLiteral("# Checking\u2026") : QString();
}

void ValidateViewModel::useFolder(const QUrl &folder)
{
    const QString path = folderPath(folder);
    if (path.isEmpty())
        return;
    // The path has to be set first, because refreshMetadata() parses m_dcpPath. Choosing the same
    // folder again raises no dcpPathChanged() but still reads the metadata and the contact line
    // anew.
    setDcpPath(path);
    refreshMetadata();
}

bool ValidateViewModel::handleDrop(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    // Only the first item counts. A file manager's URL has no trailing slash, so whether it is a
    // folder is asked of the file system.
    const QUrl &first = urls.front();
    if (first.isLocalFile() && QFileInfo(first.toLocalFile()).isDir())
        useFolder(first);
    return true;
}

QUrl ValidateViewModel::folderUrl() const
{
    return m_dcpPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_dcpPath);
}

QUrl ValidateViewModel::dialogStartFolder() const
{
    if (!m_dcpPath.isEmpty()) {
        // The parent is taken from the path's text, so it is found even when the chosen folder
        // itself is gone. If the parent is gone too, as with an unplugged drive, the dialog opens
        // in the home folder.
        const QFileInfo parent(QFileInfo(m_dcpPath).absolutePath());
        if (parent.isDir())
            return QUrl::fromLocalFile(parent.absoluteFilePath());
    }
    return QUrl::fromLocalFile(QDir::homePath());
}

void ValidateViewModel::refreshMetadata()
{
    if (m_dcpPath.isEmpty()) {
        if (m_isdcfMeta) {
            m_isdcfMeta.reset();
            emit isdcfMetaChanged();
        }
        return;
    }
    const ISDCFMetadata meta = ISDCFMetadata::parse(folderName().toStdString());
    m_isdcfMeta = meta;
    emit isdcfMetaChanged();

    // Starts from a fresh StickerData, so a frame rate that applyReportToSticker() added for an
    // earlier run is dropped.
    StickerData sticker;
    sticker.title = qs(meta.title);
    // The aspect ratio and the audio use the readable form when the parser found one and the raw
    // code otherwise.
    sticker.aspectRatio = qs(meta.aspectRatio.empty() ? meta.aspectCode : meta.aspectRatio);
    sticker.audioConfig = qs(meta.audio.empty() ? meta.audioCode : meta.audio);
    sticker.format = qs(meta.standard);
    sticker.contentType = qs(meta.contentSummary());
    sticker.resolution = qs(meta.resolution);
    sticker.language = qs(meta.language);
    sticker.packageType = qs(meta.packageType);
    sticker.contactInfo = QSettings().value(QLatin1String(kContactInfoKey)).toString();
    setStickerData(sticker);
}

void ValidateViewModel::startValidation(const QJSValue &onLogged)
{
    if (!onLogged.isCallable()) {
        // The explicit std::function type selects the other overload; an undefined value, the
        // default argument, also ends up here.
        startValidation(std::function<void()>());
        return;
    }
    // The call may come after this model and its view are gone, but never after their engine.
    QJSEngine *owner = qjsEngine(this);
    // A null QPointer alone could mean that there was no engine at the start or that it has since
    // been destroyed. The guarded flag tells these apart: with no engine at the start the callback
    // is called unchecked, while with an engine that has gone it is skipped.
    startValidation(
        [onLogged, guarded = owner != nullptr, engine = QPointer<QJSEngine>(owner)]() mutable {
            if (!guarded || engine)
                onLogged.call();
        });
}

void ValidateViewModel::startValidation(std::function<void()> onLogged)
{
    // One run at a time: isRunning stays true until applySummary(), even after cancel().
    if (m_dcpPath.isEmpty() || m_isRunning)
        return;

    // Everything left from the last run is cleared before isRunning turns true, so a view reacting
    // to isRunningChanged() finds no old verdict, assets or log notice.
    m_assets->clear();
    setProgress(0, 1.0);
    setProgLabel(QString());
    setProgPercent(0);
    setCompositionInfo(std::nullopt);
    setElapsedText(QString());
    setBannerOK(std::nullopt);
    setLogNotice(QString());
    setIsRunning(true);
    // verdictApplies() reads m_runPath, yet no signal is raised for it here. None is needed,
    // because the verdict was cleared above and verdictApplies() is therefore false both before
    // and after this line. Moving it above setBannerOK() would break that.
    m_runPath = m_dcpPath;
    // The new number makes showLogFailure() turn away late failures of earlier runs.
    ++m_runNumber;

    const std::filesystem::path folder(QFile::encodeName(m_dcpPath).toStdString());
    // The token is shared because the engine gets just a raw pointer to it. The pool task's copy
    // keeps it alive when this model is destroyed or a later run replaces m_cancelToken.
    auto token = std::make_shared<corvella::CancelToken>();
    m_cancelToken = token;

    // The delivery texts are copied now, so edits made while the run goes on do not change what it
    // carries.
    DeliverySnapshot snapshot{m_cinema.toStdString(), m_screen.toStdString(),
                              m_driveLabel.toStdString(), m_notes.toStdString()};
    auto *bridge = new ReporterBridge(this, m_runNumber, std::move(snapshot), std::move(onLogged),
                                      m_progressClock, token);

    // The task captures no pointer to this model and takes its own copy of the engine, so it can
    // outlive the model, and a later setEngine() does not affect it. The reporter is a local that
    // lives until the engine has returned.
    QThreadPool::globalInstance()->start([bridge, token, folder, engine = m_engine] {
        const corvella::ValidationReporter reporter = bridge->reporter();
        const ValidationReport report = engine(folder, false, &reporter, token.get());
        bridge->engineReturned(report);
    });
}

void ValidateViewModel::cancel()
{
    // No token exists before the first run. The run is not over after this call: isRunning and the
    // "Checking" text stay until the summary arrives.
    if (m_cancelToken)
        m_cancelToken->cancel();
    setBannerOK(std::nullopt);
}

// Works out the overall percentage from bytes when their total is known, and from the number of
// finished files otherwise. With 1000 bytes in total, 300 completed and 150 in flight it gives 45;
// with no byte total and 3 of 8 files done, 37.5 is cut to 37. Truncating keeps 99.9 from showing
// as 100.
void ValidateViewModel::updateProgressPercent(qint64 bytesInFlight)
{
    double x = 0;
    if (m_totalBytes < 1)
        x = m_progress / std::max(m_progressMax, 1.0) * 100.0;
    else
        x = static_cast<double>(m_completedBytes + bytesInFlight) /
            static_cast<double>(m_totalBytes) * 100.0;
    // Clamped as a double first, so no out-of-range value is converted.
    setProgPercent(static_cast<int>(std::clamp(std::trunc(x), 0.0, 100.0)));
}

void ValidateViewModel::applyReportToSticker(const ValidationReport &report)
{
    if (report.compositions.empty())
        return;
    const CompositionInfo &c = report.compositions.front();
    StickerData sticker = m_stickerData;
    // The measured frame rate always replaces the sticker's value, while the aspect ratio and
    // title just fill gaps, so what the folder name declares takes precedence.
    if (c.frameRate)
        sticker.frameRate = QString::asprintf("%.4g fps", *c.frameRate);
    if (c.aspectRatio && sticker.aspectRatio.isEmpty())
        sticker.aspectRatio = qs(*c.aspectRatio);
    if (c.title && sticker.title.isEmpty())
        sticker.title = qs(*c.title);
    setStickerData(sticker);
}

void ValidateViewModel::applyComposition(const CompositionInfo &composition)
{
    // The first composition of a run wins.
    if (!m_compositionInfo)
        setCompositionInfo(composition);
}

void ValidateViewModel::applyIntegrityStart(int count, qint64 totalBytes)
{
    // A count of zero still gives a maximum of 1, so the progress range is never empty.
    setProgress(0, static_cast<double>(std::max(count, 1)));
    m_totalBytes = totalBytes;
    m_completedBytes = 0;
}

void ValidateViewModel::applyProgress(const QString &file, qint64 done, qint64 total)
{
    setProgLabel(progressLabel(file, done, total));
    // The label shows the percentage of this file, while progPercent adds its bytes to those of
    // the files already completed.
    updateProgressPercent(done);
}

void ValidateViewModel::applyAsset(const AssetRecord &record)
{
    m_assets->append(record);
    // The file count goes up before the percentage is worked out, because updateProgressPercent()
    // falls back on it when there is no byte total.
    setProgress(m_progress + 1, m_progressMax);
    // The finished file's bytes move from in flight to completed, hence the 0 below; passing them
    // again would count them twice. With 300 bytes completed and a 200-byte file just done, the
    // sum stays 500. A record without a size adds nothing.
    m_completedBytes += record.size.value_or(0);
    updateProgressPercent(0);
}

void ValidateViewModel::applySummary(const ValidationReport &report)
{
    // The time is set before the verdict, so manifestStatus() can already include it when
    // bannerOKChanged() is raised.
    setElapsedText(qs(corvella::formatDuration(report.elapsedSeconds)));
    applyReportToSticker(report);
    setIsRunning(false);
    setProgLabel(QString());
    // A cancelled run has no verdict, whatever its report says in valid.
    if (report.cancelled)
        setBannerOK(std::nullopt);
    else
        setBannerOK(report.valid);
}

bool ValidateViewModel::showLogFailure(int run, const QString &reason)
{
    // If run 4 has started when the failure of run 3 comes in, the notice stays untouched, since
    // it would be read as being about run 4.
    if (run != m_runNumber)
        return false;
    setLogNotice(QStringLiteral("This run was not saved to the delivery log: ") + reason +
                 QLatin1Char('.'));
    return true;
}

QString ValidateViewModel::progressLabel(const QString &file, qint64 done, qint64 total)
{
    // An empty file or an unknown total shows 0% and is never divided by. The value is truncated:
    // 1 of 3 bytes gives 33.
    const qint64 pct =
        total < 1 ? 0
                  : static_cast<qint64>(
                        std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0));
    // The first 14 user-perceived characters, so an accent or emoji is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, file);
    qsizetype end = file.size();
    // Moves forward one boundary per character shown. A name with fewer than 14 runs out of
    // boundaries and is kept whole, still followed by the ellipsis: "abc.mxf" at half way gives
    // "abc.mxf… 50%".
    for (int count = 0; count < 14; ++count) {
        if (graphemes.toNextBoundary() < 0) {
            end = file.size();
            break;
        }
        end = graphemes.position();
    }
    return file.left(end) + QStringLiteral("\u2026 ") + QString::number(pct) + QLatin1Char('%');
}

void ValidateViewModel::setEngine(Engine engine)
{
    // Takes effect from the next run, because startValidation() gives each run its own copy.
    m_engine = std::move(engine);
}

void ValidateViewModel::setProgressClock(Throttle::Clock clock)
{
    // Calling an empty std::function throws, so an empty clock is replaced by the system clock.
    m_progressClock = clock ? std::move(clock) : Throttle::systemClock();
}

void ValidateViewModel::setIsRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void ValidateViewModel::setBannerOK(std::optional<bool> verdict)
{
    // Compares the optionals, not just their values: going from false to no verdict is a change
    // and raises the signal.
    if (m_bannerOK == verdict)
        return;
    m_bannerOK = verdict;
    emit bannerOKChanged();
}

void ValidateViewModel::setProgress(double value, double maximum)
{
    if (m_progress == value && m_progressMax == maximum)
        return;
    // Both values are stored before their shared signal, so no listener sees a new value beside an
    // old maximum.
    m_progress = value;
    m_progressMax = maximum;
    emit progressChanged();
}

void ValidateViewModel::setProgLabel(const QString &label)
{
    if (m_progLabel == label)
        return;
    m_progLabel = label;
    emit progLabelChanged();
}

void ValidateViewModel::setProgPercent(int percent)
{
    if (m_progPercent == percent)
        return;
    m_progPercent = percent;
    emit progPercentChanged();
}

void ValidateViewModel::setCompositionInfo(std::optional<CompositionInfo> composition)
{
    // Compositions are not compared with each other, so just the step from none to none is silent.
    if (!m_compositionInfo && !composition)
        return;
    m_compositionInfo = std::move(composition);
    emit compositionInfoChanged();
}

void ValidateViewModel::setElapsedText(const QString &text)
{
    if (m_elapsedText == text)
        return;
    m_elapsedText = text;
    emit elapsedTextChanged();
}

void ValidateViewModel::setLogNotice(const QString &text)
{
    if (m_logNotice == text)
        return;
    m_logNotice = text;
    emit logNoticeChanged();
}

void ValidateViewModel::setStickerData(const StickerData &data)
{
    // There is no check for equal data here: each call raises the signal.
    m_stickerData = data;
    emit stickerDataChanged();
}
