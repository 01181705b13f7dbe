/*
 * Builds small DCP folders on disk and drives the Validate tab over them, so that scenes and tests
 * run the real engine on real files. Two packages are made on first request and kept for the
 * process, in one temporary folder that also takes the logs. runToEnd clicks the tab's button and
 * turns the event loop until the run is over, while HeldRun wraps the engine's progress callback
 * to park a run midway. That callback, HeldRun and the view model's destroyed signal share one
 * atomic phase, since the engine reports from its own thread.
 */
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE

#include "DCPDatabase.h"
#include "SmokeHarness.h"
#include "ValidateViewModel.h"
#include "ValidationEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace validatefixture {

namespace {

constexpr auto kFolderName = "MyGreatFilm_FTR-2_F_EN-XX_51_2K_STU_20240101_FAC_SMPTE_OV";
constexpr int kRunTimeoutMs = 20000;

struct Asset
{
    const char *file;
    qint64 size; // bytes of random data; 0 for the playlist
};

// In packing-list order. The playlist comes first, as packages usually list it.
const Asset kAssets[] = {
    {"CPL_MyGreatFilm.xml", 0},
    {"MyGreatFilm_Reel1_Picture.mxf", 3 * 1024 * 1024},
    {"MyGreatFilm_Reel1_Audio.mxf", 900 * 1024},
    {"MyGreatFilm_Reel2_Picture.mxf", 12 * 1024 * 1024},
    {"MyGreatFilm_Reel2_Audio.mxf", 900 * 1024},
};
// Has to match an entry of kAssets, as it is compared with the name in the engine's progress
// reports; otherwise no run is ever held and waitUntilHeld times out.
constexpr auto kHeldFile = "MyGreatFilm_Reel2_Picture.mxf";

const char *kPlaylist = R"(<?xml version="1.0" encoding="UTF-8"?>
<CompositionPlaylist xmlns="http://www.smpte-ra.org/schemas/429-7/2006/CPL">
  <Id>urn:uuid:8d3c6e1a-0000-4000-8000-000000000001</Id>
  <ContentTitleText>My Great Film</ContentTitleText>
  <ContentKind>feature</ContentKind>
  <ReelList>
    <Reel><AssetList><MainPicture><EditRate>24 1</EditRate><Duration>1440</Duration>
      <FrameRate>24 1</FrameRate><ScreenAspectRatio>1998 1080</ScreenAspectRatio></MainPicture>
    </AssetList></Reel>
    <Reel><AssetList><MainPicture><EditRate>24 1</EditRate><Duration>1440</Duration>
      <FrameRate>24 1</FrameRate><ScreenAspectRatio>1998 1080</ScreenAspectRatio></MainPicture>
    </AssetList></Reel>
  </ReelList>
</CompositionPlaylist>
)";

// The same seed gives the same bytes, so both packages start out with equal files. The size has to
// be a multiple of four: the generator fills whole quint32 values, and a remainder would stay
// uninitialised.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                     static_cast<qsizetype>(size / sizeof(quint32)));
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the assets and, in the same pass, collects their entries for the asset map and the
// packing list, so hash and size come from the very bytes written. Returns an empty string when a
// file cannot be written.
QString makeValidPackage(const QString &parent)
{
    const QString folder = QDir(parent).filePath(QLatin1String(kFolderName));
    QDir().mkpath(folder);
    QString map = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AssetMap "
                                 "xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">"
                                 "<AssetList>\n");
    QString pkl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackingList "
                                 "xmlns=\"http://www.smpte-ra.org/schemas/429-8/2007/PKL\">"
                                 "<AssetList>\n");
    quint32 seed = 7;
    for (const Asset &asset : kAssets) {
        const QByteArray bytes =
            asset.size > 0 ? randomBytes(asset.size, ++seed) : QByteArray(kPlaylist);
        const QString name = QLatin1String(asset.file);
        if (!writeFile(QDir(folder).filePath(name), bytes))
            return {};
        // The playlist keeps the starting seed 7 and the reels take 8 to 11, so the ids differ.
        // The number is decimal, padded to twelve digits: seed 10 gives 000000000010.
        const QString id =
            QStringLiteral("8d3c6e1a-0000-4000-8000-%1").arg(seed, 12, 10, QLatin1Char('0'));
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toBase64());
        map += QStringLiteral("<Asset><Id>urn:uuid:%1</Id><ChunkList><Chunk><Path>%2</Path>"
                              "</Chunk></ChunkList></Asset>\n")
                   .arg(id, name);
        // The three-string arg() fills %1 to %3 in one go and leaves %4 for the size, which is a
        // number and needs its own call.
        pkl += QStringLiteral("<Asset><Id>urn:uuid:%1</Id><AnnotationText>%2</AnnotationText>"
                              "<Hash>%3</Hash><Size>%4</Size></Asset>\n")
                   .arg(id, name, hash)
                   .arg(bytes.size());
    }
    if (!writeFile(QDir(folder).filePath(QStringLiteral("ASSETMAP.xml")),
                   (map + QStringLiteral("</AssetList></AssetMap>\n")).toUtf8()) ||
        !writeFile(QDir(folder).filePath(QStringLiteral("PKL_MyGreatFilm.xml")),
                   (pkl + QStringLiteral("</AssetList></PackingList>\n")).toUtf8()))
        return {};
    return folder;
}

QTemporaryDir &packagesFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

QString validPackage()
{
    static const QString path =
        makeValidPackage(packagesFolder().filePath(QStringLiteral("valid")));
    return path;
}

QString brokenPackage()
{
    static const QString path = [] {
        const QString folder =
            makeValidPackage(packagesFolder().filePath(QStringLiteral("broken")));
        QFile picture(QDir(folder).filePath(QStringLiteral("MyGreatFilm_Reel1_Picture.mxf")));
        if (picture.open(QIODevice::ReadWrite)) {
            picture.seek(4096);
            char byte = 0;
            picture.read(&byte, 1);
            // Reading moved the position on by one, so it has to go back to overwrite the same
            // byte.
            picture.seek(4096);
            // XOR with a non-zero value always changes the byte, 0x00 to 0x5a for instance, while
            // the file keeps its size.
            byte = static_cast<char>(byte ^ 0x5a);
            picture.write(&byte, 1);
        }
        QFile::remove(QDir(folder).filePath(QStringLiteral("MyGreatFilm_Reel2_Audio.mxf")));
        return folder;
    }();
    return path;
}

ValidateViewModel *viewModel(SmokeHarness &h)
{
    QQuickItem *page = h.currentPage();
    return page ? page->property("vm").value<ValidateViewModel *>() : nullptr;
}

// Shared with the engine wrapper and the destroyed handler, so it outlives a HeldRun that is a
// local and goes while its run is still held.
struct HeldRun::State
{
    // A run is held only on the step from waiting to held, so at most once per HeldRun; a
    // release() or a left tab before that point lets it pass without a stop.
    enum Phase
    {
        waiting,
        held,
        released,
        tabLeft
    };
    std::atomic<int> phase{waiting};
};

HeldRun::HeldRun() : m_state(std::make_shared<State>()) {}

void HeldRun::install(ValidateViewModel &vm, bool stopWhenLeft)
{
    // A clock a second ahead at every reading lets every progress report through.
    auto seconds = std::make_shared<std::atomic<long long>>(1000);
    vm.setProgressClock([seconds] { return static_cast<double>(seconds->fetch_add(1)); });
    vm.setEngine([state = m_state](const std::filesystem::path &folder, bool quick,
                                   const corvella::ValidationReporter *reporter,
                                   corvella::CancelToken *token) {
        // A copy with only onProgress replaced, so the other callbacks still reach the view model.
        corvella::ValidationReporter held = *reporter;
        held.onProgress = [state, inner = reporter->onProgress,
                           token](const std::string &file, std::int64_t done, std::int64_t total) {
            // Passed on first, so the label already shows this file's progress while the run is
            // held.
            inner(file, done, total);
            int expected = State::waiting;
            if (file == kHeldFile && done > 0 &&
                state->phase.compare_exchange_strong(expected, State::held)) {
                // This limit lies above the 20 seconds of waitUntilHeld and ends a hold that
                // nobody releases.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (state->phase.load() == State::held && !token->isCancelled() &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            }
            // The token is only known here, on the engine's thread, while the run lasts.
            if (state->phase.load() == State::tabLeft)
                token->cancel();
        };
        return corvella::validateDCP(folder, quick, &held, token);
    });
    // Leaving the tab does not stop a run; a held one must stop then, or it would wait for nobody.
    if (stopWhenLeft)
        QObject::connect(&vm, &QObject::destroyed,
                         [state = m_state] { state->phase.store(State::tabLeft); });
}

bool HeldRun::waitUntilHeld()
{
    return QTest::qWaitFor([this] { return m_state->phase.load() == State::held; }, kRunTimeoutMs);
}

void HeldRun::release()
{
    m_state->phase.store(State::released);
}

// The counter gives every call in the process its own file, log-1.db, then log-2.db, so no rows
// from an earlier test turn up.
QString useTemporaryLog()
{
    static int count = 0;
    const QString file = packagesFolder().filePath(QStringLiteral("log-%1.db").arg(++count));
    corvella::DCPDatabase::shared().open(
        std::filesystem::path(QFile::encodeName(file).toStdString()));
    return file;
}

// True means that the run ended, whatever its verdict; false that it could not be started or took
// too long.
bool runToEnd(SmokeHarness &h)
{
    if (!corvella::DCPDatabase::shared().isOpen())
        useTemporaryLog();
    ValidateViewModel *vm = viewModel(h);
    QQuickItem *button = h.findItem(QStringLiteral("validateButton"));
    if (!vm || !button)
        return false;
    h.click(button);
    // A very short run may be over by now; its verdict then stands for it.
    if (!vm->isRunning() && !vm->bannerOK().has_value())
        return false;
    const bool ended = QTest::qWaitFor([vm] { return !vm->isRunning(); }, kRunTimeoutMs);
    h.settle();
    return ended;
}

} // namespace validatefixture

#endif
