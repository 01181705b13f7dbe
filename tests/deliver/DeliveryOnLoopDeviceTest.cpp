// Whole deliveries through the Deliver view model onto loop devices, with the real drive tools,
// copy and hash lists: each sample package in ext2, ext3 and exFAT ends verified, also on a drive
// that comes partitioned (MBR, GPT, hybrid, a partition mounted) chosen by one of its partitions,
// and on a 3 TB exFAT drive; a drive that changes, loses or gains a file after the copy fails the
// verify; a failing mount, a drive pulled out, a partition still in use, a full drive, unreadable
// and read-only sources, many files and odd names each end with their step's failure line or a
// true verify; Cancel, leaving the tab and a second Start behave as the tab promises; the copy is
// read back from the drive (its read counter grows by the package's size), also for an ordinary
// user who may not open the drive's device node, and a copy that cannot be read back gets no
// verdict; the disk that holds the source is never chosen or erased; an Eject of a drive that a
// program still works in, or whose password prompt is dismissed, keeps the drive mounted and
// offered and says why. Only the password prompt is stood in for (there is nobody to answer it).
// Needs root and loop devices; skipped elsewhere.
#include "DeliverTestSupport.h"

#include "LoopDevice.h"
#include "OrdinaryUser.h"
#include "ProgramAtWork.h"
#include "ReadOnlyPlace.h"

#include "DriveSpace.h"
#include "Ext2Manager.h"
#include "FileDigest.h"
#include "PrivilegeRoute.h"
#include "ShellText.h"
#include "SourceCheck.h"
#include "ValidationEngine.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>

namespace fs = std::filesystem;
using Kind = DeliverStepState::Kind;
using namespace delivertest;

namespace {

const fs::path kSamples = fs::path(CORVELLA_TESTDATA_DIR) / "dcp";
constexpr std::int64_t MiB = 1024 * 1024;

QString qpath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// "sleep (process 4242)", as an eject that failed names a program.
QString named(const ProgramAtWork &program)
{
    return QStringLiteral("sleep (process %1)").arg(program.pid());
}

fs::path localPath(const QUrl &url)
{
    return fs::path(QFile::encodeName(url.toLocalFile()).toStdString());
}

void writeRandom(const fs::path &file, std::size_t size, unsigned seed)
{
    fs::create_directories(file.parent_path());
    std::string bytes(size, '\0');
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below the folder, by relative path.
std::vector<std::string> filesBelow(const fs::path &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

void syncFile(const fs::path &file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0) << file;
    ::fsync(descriptor);
    ::syncfs(descriptor);
    ::close(descriptor);
    // fuse2fs leaves what it wrote in the device's cache, which only a sync of everything (which
    // any user may ask for) writes out.
    ::sync();
}

// Changes one byte of `file` where the drive keeps it, below the file system: finds the file's
// data in the image behind the loop device and writes the image, as a drive that garbles a write
// would have done. The file system still holds the right bytes in memory until they are dropped.
void corruptOnDevice(const fs::path &imageFile, const fs::path &file)
{
    syncFile(file);
    const std::string content = readAll(file);
    ASSERT_GE(content.size(), 8192u);
    const std::size_t offset = (content.size() / 2) & ~std::size_t(4095);
    const std::string needle = content.substr(offset, 4096);
    const std::string image = readAll(imageFile);
    std::vector<std::size_t> found;
    for (std::size_t at = image.find(needle); at != std::string::npos;
         at = image.find(needle, at + 1))
        found.push_back(at);
    ASSERT_EQ(found.size(), 1u) << "the file's block is not in the image exactly once";
    const int descriptor = ::open(imageFile.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    const char changed = static_cast<char>(needle[100] ^ 0x5a);
    ASSERT_EQ(::pwrite(descriptor, &changed, 1, static_cast<off_t>(found.front() + 100)), 1);
    ::fsync(descriptor);
    ::close(descriptor);
}

// A synthetic package: `count` random files named reelN.mxf of `size` bytes each, and an
// ASSETMAP.xml.
fs::path writePackage(const fs::path &folder, int count, std::size_t size)
{
    for (int i = 1; i <= count; ++i)
        writeRandom(folder / ("reel" + std::to_string(i) + ".mxf"), size, unsigned(i));
    std::ofstream(folder / "ASSETMAP.xml") << "<AssetMap/>\n";
    return folder;
}

// A package of `count` files of `size` bytes that hold nothing but holes, and an ASSETMAP.xml.
void writeSparse(const fs::path &folder, int count, std::int64_t size)
{
    writePackage(folder, 0, 0);
    for (int i = 1; i <= count; ++i) {
        const fs::path reel = folder / ("reel" + std::to_string(i) + ".mxf");
        std::ofstream{reel};
        fs::resize_file(reel, std::uintmax_t(size));
    }
}

std::int64_t bytesBelow(const fs::path &folder)
{
    std::int64_t bytes = 0;
    for (const std::string &file : filesBelow(folder))
        bytes += std::int64_t(fs::file_size(folder / file));
    return bytes;
}

// What the drive's read counter (/sys/block/NAME/stat, 512-byte sectors, its partitions
// included) counts while the destination checksum works: sampled as the step starts and as it
// ends, on the GUI thread, before and after its worker runs.
class DestinationReads
{
public:
    DestinationReads(DeliverViewModel &vm, const std::string &disk)
        : m_counter("/sys/block/" + disk + "/stat")
    {
        QObject::connect(&vm, &DeliverViewModel::stepStatesChanged, &vm, [this, &vm] {
            const Kind kind = vm.stepState(DeliverStep::destHash).kind();
            if (kind == Kind::running && m_start < 0)
                m_start = sectorsRead();
            else if ((kind == Kind::done || kind == Kind::failed) && m_start >= 0 && m_end < 0)
                m_end = sectorsRead();
        });
    }

    // None until the step has started and ended.
    std::optional<std::int64_t> bytes() const
    {
        if (m_start < 0 || m_end < 0)
            return std::nullopt;
        return (m_end - m_start) * 512;
    }

private:
    std::int64_t sectorsRead() const
    {
        std::ifstream in(m_counter);
        std::int64_t reads = 0, merged = 0, sectors = -1;
        in >> reads >> merged >> sectors;
        return sectors;
    }

    std::string m_counter;
    std::int64_t m_start = -1;
    std::int64_t m_end = -1;
};

// Mounts ext2 and ext3 drives with fuse2fs, as the kernel's refusal would.
DriveOperations throughFuse2fs(DriveOperations operations)
{
    operations.mount = [](const DiskInfo &disk, DriveFormat) {
        return Ext2Manager::mountExt(disk.bsdName, Ext2Manager::ExtDriver::fuse);
    };
    return operations;
}

bool haveFuse2fs()
{
    return Ext2Manager::fuseExt2Path().has_value() && fs::exists("/dev/fuse");
}

// Chooses the source, the format and the drive (by kernel name, from the real listing).
void chooseAll(DeliverViewModel &vm, const fs::path &source, const std::string &drive,
               const char *format)
{
    if (std::string(format) == "exFAT")
        if (const std::string why = LoopDevice::whyNoExFAT(); !why.empty())
            GTEST_SKIP() << why;
    vm.useSource(QUrl::fromLocalFile(qpath(source)));
    vm.setSelectedFormatText(QString::fromLatin1(format));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (vm.availableDisks().empty())
                vm.refreshDisks();
            for (std::size_t i = 0; i < vm.availableDisks().size(); ++i)
                if (vm.availableDisks()[i].bsdName == drive) {
                    vm.selectDisk(int(i));
                    return true;
                }
            QTest::qWait(50);
            vm.refreshDisks();
            return false;
        },
        20000))
        << "the drive " << drive << " is not offered";
    ASSERT_EQ(vm.wizardStep(), 2);
}

// Starts the delivery and waits for its end.
void runToEnd(DeliverViewModel &vm)
{
    vm.startDelivery();
    ASSERT_TRUE(vm.isRunning());
    ASSERT_TRUE(waitForDeliveryEnd(240000)) << "the run did not end";
    ASSERT_FALSE(vm.isRunning());
}

class DeliveryOnLoopDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = LoopDevice::whyUnavailable(); !why.empty())
            GTEST_SKIP() << "Deliveries onto a loop device are not tried here: " << why;
        ASSERT_TRUE(m_dir.isValid());
        m_root = fs::path(m_dir.path().toStdString());
    }

    void TearDown() override
    {
        // Anything the run left mounted goes with its device, also when the test failed.
        waitForDeliveryEnd(60000);
        m_sources.clear();
        m_drives.clear();
        qunsetenv("CORVELLA_TEST_DISKS");
    }

    // A fresh drive of `bytes`, offered to the disk listing as an external disk.
    LoopDevice *attachDrive(std::int64_t bytes)
    {
        const fs::path folder = m_root / ("drive" + std::to_string(m_drives.size()));
        fs::create_directories(folder);
        m_drives.push_back(std::make_unique<LoopDevice>(folder, bytes));
        LoopDevice *drive = m_drives.back().get();
        if (!drive->isAttached()) {
            ADD_FAILURE() << "cannot attach a loop device: " << drive->error();
            return nullptr;
        }
        QStringList names;
        for (const auto &d : m_drives)
            if (d->isAttached())
                names << QString::fromStdString(d->device());
        qputenv("CORVELLA_TEST_DISKS", names.join(u',').toUtf8());
        return drive;
    }

    // A writable copy of a sample package (the run writes its list into the source folder).
    fs::path copySample(const std::string &name, const std::string &as = {})
    {
        const fs::path target = m_root / "in" / (as.empty() ? name : as);
        fs::create_directories(target.parent_path());
        fs::copy(kSamples / name, target, fs::copy_options::recursive);
        for (const auto &entry : fs::recursive_directory_iterator(target))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target;
    }

    // A source folder that is the top of a small ext2 image of its own, mounted again (read-only
    // unless `writable`) once `fill` has written it (the top folder's entries lie at the image's
    // start); empty when that could not be made.
    fs::path sourceOnOwnDevice(const std::function<void(const fs::path &)> &fill,
                               LoopDevice **device, bool writable = false)
    {
        const fs::path folder = m_root / ("source" + std::to_string(m_sources.size()));
        const fs::path package = folder / "Package";
        fs::create_directories(package);
        m_sources.push_back(std::make_unique<LoopDevice>(folder, 64 * MiB));
        LoopDevice *loop = m_sources.back().get();
        *device = loop;
        if (!loop->isAttached())
            return {};
        // Each step's failure is kept in m_sourceError, which the caller shows.
        const auto ran = [this](const std::vector<std::string> &command) {
            const ProcessResult result = Ext2Manager::runProcess(command);
            if (result.status != 0)
                m_sourceError =
                    command.front() + " (" + std::to_string(result.status) + "): " + result.output;
            return result.status == 0;
        };
        if (!ran({"mkfs.ext2", "-q", "-F", loop->device()}) ||
            !ran({"mount", "-t", "ext2", loop->device(), package.string()}))
            return {};
        fill(package);
        loop->unmountAll();
        if (!ran({"mount", "-t", "ext2", "-o", writable ? "rw" : "ro", loop->device(),
                  package.string()}))
            return {};
        return package;
    }

    // Chooses the source, the format and the drive (from the real listing), or one of the
    // drive's partitions by its name.
    static void prepare(DeliverViewModel &vm, const fs::path &source, const LoopDevice &drive,
                        const char *format, const std::string &chosen = {})
    {
        chooseAll(vm, source, chosen.empty() ? drive.name() : chosen, format);
    }

    // The view model's drive tools with the copy step wrapped.
    static DriveOperations
    withCopy(std::function<void(const fs::path &, const fs::path &, const CopyProgress &)> copy)
    {
        DriveOperations operations = DriveOperations::system();
        operations.copyDirectory = std::move(copy);
        return operations;
    }

    QTemporaryDir m_dir;
    fs::path m_root;
    std::vector<std::unique_ptr<LoopDevice>> m_sources;
    std::string m_sourceError; // why sourceOnOwnDevice made no source
    std::vector<std::unique_ptr<LoopDevice>> m_drives;
};

struct DeliveryCase
{
    const char *package;
    const char *format;
    bool fuse2fs = false; // mounted by fuse2fs instead of the kernel
};

void PrintTo(const DeliveryCase &c, std::ostream *os)
{
    *os << c.package << " as " << c.format << (c.fuse2fs ? " through fuse2fs" : "");
}

class FullDelivery : public DeliveryOnLoopDevice, public ::testing::WithParamInterface<DeliveryCase>
{};

} // namespace

TEST_P(FullDelivery, EndsVerifiedRemovesTheListsAndEjects)
{
    const DeliveryCase c = GetParam();
    LoopDevice *drive = attachDrive(128 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = copySample(c.package);
    const std::vector<std::string> packageFiles = filesBelow(source);
    const int count = int(packageFiles.size());
    const std::int64_t packageBytes = bytesBelow(source);
    if (c.fuse2fs && !haveFuse2fs())
        GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";

    DeliverViewModel vm;
    if (c.fuse2fs)
        vm.setDriveOperations(throughFuse2fs(DriveOperations::system()));
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, c.format));
    if (IsSkipped())
        return;
    const QString label = vm.driveLabel();
    const DestinationReads reads(vm, drive->name());
    runToEnd(vm);

    for (const DeliverStep step : {DeliverStep::format, DeliverStep::sourceHash, DeliverStep::copy,
                                   DeliverStep::destHash, DeliverStep::verify})
        EXPECT_EQ(kindOf(vm, step), Kind::done)
            << step.rawValue() << " " << vm.stepState(step).failureText();
    ASSERT_TRUE(vm.hasCompareResult()) << logTexts(vm).join(u'\n').toStdString();
    EXPECT_TRUE(vm.compareMatched());
    EXPECT_EQ(vm.compareResult()->verified, count);
    EXPECT_EQ(vm.wizardStep(), -1);
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Delivery Complete"));
    // The list read the copy from the drive, not from memory.
    ASSERT_TRUE(reads.bytes().has_value());
    EXPECT_GE(*reads.bytes(), packageBytes);

    ASSERT_FALSE(vm.mountPoint().isEmpty());
    const fs::path mount = localPath(vm.mountPoint());
    const fs::path copy = mount / source.filename();
    const QString format = QString::fromLatin1(c.format);
    EXPECT_EQ(logTexts(vm),
              (QStringList{
                  QStringLiteral("Formatting /dev/%1 as %2 (label: %3)…")
                      .arg(QString::fromStdString(drive->name()), format, label),
                  QStringLiteral("✓ Drive formatted as %1.").arg(format),
                  QStringLiteral("Mounting %1 drive…").arg(format),
                  QStringLiteral("✓ Mounted at ") + qpath(mount),
                  QStringLiteral("Generating MHL for source DCP…"),
                  QStringLiteral("✓ Source MHL: source.mhl  (%1 files)").arg(count),
                  QStringLiteral("Copying DCP to ") + qpath(copy) + QStringLiteral("…"),
                  QStringLiteral("✓ Copy complete."),
                  QStringLiteral("Generating MHL for destination…"),
                  // The copied source list is on the drive too, and in its list.
                  QStringLiteral("✓ Destination MHL: destination.mhl  (%1 files)").arg(count + 1),
                  QStringLiteral("Comparing source ↔ destination checksums…"),
                  QStringLiteral("✓ %1 files verified — source and destination match.").arg(count),
                  QStringLiteral("✓ Drive still mounted at ") + qpath(mount) +
                      QStringLiteral(" — ready to eject."),
              }));

    // The three lists are gone; the drive holds the package byte for byte.
    EXPECT_FALSE(fs::exists(source / "source.mhl"));
    EXPECT_FALSE(fs::exists(copy / "source.mhl"));
    EXPECT_FALSE(fs::exists(copy / "destination.mhl"));
    ASSERT_EQ(filesBelow(copy), packageFiles);
    for (const std::string &file : packageFiles)
        EXPECT_EQ(readAll(copy / file), readAll(source / file)) << file;

    QSignalSpy unmounted(&vm, &DeliverViewModel::mountPointChanged);
    vm.ejectDrive();
    ASSERT_TRUE(unmounted.wait(30000));
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    EXPECT_FALSE(Ext2Manager::mountPoint(drive->name()).has_value());
    EXPECT_FALSE(Ext2Manager::findMountPoint(drive->name()).has_value());
}

INSTANTIATE_TEST_SUITE_P(EachPackageAndFormat, FullDelivery,
                         ::testing::Values(DeliveryCase{"interop_dcp_test3", "ext2"},
                                           DeliveryCase{"smpte_dcp_test1", "ext2"},
                                           DeliveryCase{"interop_dcp_test3", "ext3"},
                                           DeliveryCase{"smpte_dcp_test1", "ext3"},
                                           DeliveryCase{"interop_dcp_test3", "exFAT"},
                                           DeliveryCase{"smpte_dcp_test1", "exFAT"},
                                           DeliveryCase{"smpte_dcp_test1", "ext2", true}),
                         [](const auto &test) {
                             return std::string(test.param.package) + "_" + test.param.format +
                                    (test.param.fuse2fs ? "_fuse2fs" : "");
                         });

// What a drive does to the copy between the copy step and the destination list, and the lines
// the verify must show for it.
struct DriveChange
{
    const char *name;
    const char *format;
    std::function<void(const LoopDevice &, const fs::path &copy)> change;
    QStringList lines; // the summary, then the detail lines
    bool fuse2fs = false;
};

void PrintTo(const DriveChange &c, std::ostream *os)
{
    *os << c.name;
}

class ChangedOnTheDrive : public DeliveryOnLoopDevice,
                          public ::testing::WithParamInterface<DriveChange>
{};

TEST_P(ChangedOnTheDrive, FailsTheVerifyWithItsLines)
{
    const DriveChange &c = GetParam();
    LoopDevice *drive = attachDrive(128 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = writePackage(m_root / "in" / "Synthetic_FTR", 30, 64 * 1024);

    if (c.fuse2fs && !haveFuse2fs())
        GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";

    DeliverViewModel vm;
    DriveOperations operations = withCopy(
        [&c, drive](const fs::path &from, const fs::path &to, const CopyProgress &progress) {
            DirectoryCopy::copyDirectory(from, to, progress);
            c.change(*drive, to);
        });
    vm.setDriveOperations(c.fuse2fs ? throughFuse2fs(operations) : operations);
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, c.format));
    if (IsSkipped())
        return;
    runToEnd(vm);

    EXPECT_EQ(kindOf(vm, DeliverStep::destHash), Kind::done);
    ASSERT_TRUE(vm.hasCompareResult()) << logTexts(vm).join(u'\n').toStdString();
    EXPECT_FALSE(vm.compareMatched());
    EXPECT_EQ(vm.stepState(DeliverStep::verify).kind(), Kind::failed);
    EXPECT_EQ(vm.stepState(DeliverStep::verify).failureText(), c.lines.front().toStdString());
    QStringList texts = logTexts(vm);
    const qsizetype summary = texts.indexOf(c.lines.front());
    ASSERT_GE(summary, 0) << texts.join(u'\n').toStdString();
    // The summary, the detail lines, then the drive's line: nothing says how many were left out.
    EXPECT_EQ(texts.mid(summary, texts.size() - summary - 1), c.lines);
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("✓ Drive still mounted at ")));
    EXPECT_EQ(vm.logLines().at(summary).color, DeliverViewModel::LogColor::errorRed);

    // Every list stays where it was written.
    const fs::path copy = localPath(vm.mountPoint()) / source.filename();
    EXPECT_TRUE(fs::exists(source / "source.mhl"));
    EXPECT_TRUE(fs::exists(copy / "source.mhl"));
    EXPECT_TRUE(fs::exists(copy / "destination.mhl"));
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheCopy, ChangedOnTheDrive,
    ::testing::Values(
        DriveChange{"CorruptedExt2",
                    "ext2",
                    [](const LoopDevice &drive, const fs::path &copy) {
                        corruptOnDevice(drive.image(), copy / "reel7.mxf");
                    },
                    {QStringLiteral("✗ 1 mismatch found (30 files OK)."),
                     QStringLiteral("  HASH ≠:  reel7.mxf")}},
        // Through a file system in user space, which reads the device through its own cache.
        DriveChange{"CorruptedExFAT",
                    "exFAT",
                    [](const LoopDevice &drive, const fs::path &copy) {
                        corruptOnDevice(drive.image(), copy / "reel7.mxf");
                    },
                    {QStringLiteral("✗ 1 mismatch found (30 files OK)."),
                     QStringLiteral("  HASH ≠:  reel7.mxf")}},
        DriveChange{"CorruptedExt2ThroughFuse2fs",
                    "ext2",
                    [](const LoopDevice &drive, const fs::path &copy) {
                        corruptOnDevice(drive.image(), copy / "reel7.mxf");
                    },
                    {QStringLiteral("✗ 1 mismatch found (30 files OK)."),
                     QStringLiteral("  HASH ≠:  reel7.mxf")},
                    true},
        DriveChange{
            "RemovedFile",
            "ext2",
            [](const LoopDevice &, const fs::path &copy) { fs::remove(copy / "reel3.mxf"); },
            {QStringLiteral("✗ 1 mismatch found (30 files OK)."),
             QStringLiteral("  MISSING: reel3.mxf")}},
        DriveChange{"ExtraFile",
                    "ext3",
                    [](const LoopDevice &, const fs::path &copy) {
                        std::ofstream(copy / "extra.txt") << "not in the package";
                    },
                    {QStringLiteral("✗ 1 mismatch found (31 files OK)."),
                     QStringLiteral("  EXTRA:   extra.txt")}},
        DriveChange{"ShorterFile",
                    "ext2",
                    [](const LoopDevice &, const fs::path &copy) {
                        fs::resize_file(copy / "reel2.mxf", 1000);
                    },
                    {QStringLiteral("✗ 1 mismatch found (30 files OK)."),
                     QStringLiteral("  SIZE ≠:  reel2.mxf  src=64.0 KB dst=1000 B")}},
        DriveChange{"TwentyFiveMissingShowTwenty", "ext2",
                    [](const LoopDevice &, const fs::path &copy) {
                        for (int i = 1; i <= 25; ++i)
                            fs::remove(copy / ("reel" + std::to_string(i) + ".mxf"));
                    },
                    [] {
                        // The result's order is the source list's: by path.
                        QStringList names;
                        for (int i = 1; i <= 25; ++i)
                            names << QStringLiteral("reel%1.mxf").arg(i);
                        names.sort();
                        QStringList lines{QStringLiteral("✗ 25 mismatches found (6 files OK).")};
                        for (const QString &name : names.mid(0, 20))
                            lines << QStringLiteral("  MISSING: ") + name;
                        return lines;
                    }()}),
    [](const auto &test) { return std::string(test.param.name); });

namespace {

// A drive left in use after its delivery: a program's working folder or an open file on it, on a
// drive mounted by the kernel or by fuse2fs.
struct InUseCase
{
    const char *name;
    bool openFile;
    bool fuse2fs;
};

void PrintTo(const InUseCase &c, std::ostream *os)
{
    *os << c.name;
}

class EjectOfADriveInUse : public DeliveryOnLoopDevice,
                           public ::testing::WithParamInterface<InUseCase>
{};

} // namespace

TEST_P(EjectOfADriveInUse, KeepsTheDriveAndItsEjectAndNamesTheProgram)
{
    const InUseCase &c = GetParam();
    LoopDevice *drive = attachDrive(64 * MiB);
    ASSERT_NE(drive, nullptr);
    if (c.fuse2fs && !haveFuse2fs())
        GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";
    const fs::path source = writePackage(m_root / "in" / "Busy_FTR", 2, 64 * 1024);
    DeliverViewModel vm;
    if (c.fuse2fs)
        vm.setDriveOperations(throughFuse2fs(DriveOperations::system()));
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
    runToEnd(vm);
    ASSERT_TRUE(vm.compareMatched()) << logTexts(vm).join(u'\n').toStdString();
    const QUrl mount = vm.mountPoint();
    ASSERT_FALSE(mount.isEmpty());
    const fs::path copy = localPath(mount) / source.filename();

    auto program = c.openFile ? std::make_unique<ProgramAtWork>("/", copy / "reel1.mxf")
                              : std::make_unique<ProgramAtWork>(copy);
    ASSERT_TRUE(program->isAtWork());
    vm.ejectDrive();
    EXPECT_TRUE(vm.ejectAtWork());
    ASSERT_TRUE(waitForDeliveryEnd(60000));
    EXPECT_EQ(vm.mountPoint(), mount); // still offered, with its Eject
    EXPECT_EQ(vm.ejectProblem(), qpath(localPath(mount)) +
                                     QStringLiteral(" is still in use; it was not ejected. Still "
                                                    "using it: ") +
                                     named(*program) + QStringLiteral("."));
    EXPECT_TRUE(Ext2Manager::findMountPoint(drive->name()).has_value());
    EXPECT_EQ(readAll(copy / "reel1.mxf"), readAll(source / "reel1.mxf"));

    // Once the program has gone, the same Eject ejects.
    program->end();
    vm.ejectDrive();
    ASSERT_TRUE(waitForDeliveryEnd(60000));
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    EXPECT_TRUE(vm.ejectProblem().isEmpty());
    EXPECT_FALSE(Ext2Manager::findMountPoint(drive->name()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Holders, EjectOfADriveInUse,
                         ::testing::Values(InUseCase{"working_folder_kernel", false, false},
                                           InUseCase{"open_file_kernel", true, false},
                                           InUseCase{"working_folder_fuse2fs", false, true},
                                           InUseCase{"open_file_fuse2fs", true, true}),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(DeliveryOnLoopDevice, AMountFailureIsShownOnTheCopyStep)
{
    LoopDevice *drive = attachDrive(64 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = copySample("smpte_dcp_test1");
    DeliverViewModel vm;
    // The user dismisses the mount's password prompt (the format's went through).
    DriveOperations operations = DriveOperations::system();
    operations.mount = [](const DiskInfo &, DriveFormat) -> std::string {
        throw Ext2Error::mountFailed("Cancelled");
    };
    vm.setDriveOperations(operations);
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
    runToEnd(vm);

    EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::done);
    EXPECT_EQ(kindOf(vm, DeliverStep::copy), Kind::failed);
    EXPECT_EQ(vm.stepState(DeliverStep::copy).failureText(), "Mount failed: Cancelled");
    EXPECT_EQ(kindOf(vm, DeliverStep::sourceHash), Kind::pending);
    EXPECT_EQ(logTexts(vm).last(), QStringLiteral("✗ Mount failed: Mount failed: Cancelled"));
    EXPECT_FALSE(fs::exists(source / "source.mhl"));
    EXPECT_FALSE(vm.hasCompareResult());
    EXPECT_EQ(vm.wizardStep(), 2);
}

TEST_F(DeliveryOnLoopDevice, CancelAndASecondStartLeaveTheRunToItsEnd)
{
    LoopDevice *drive = attachDrive(256 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = writePackage(m_root / "in" / "Big_FTR", 4, 32 * MiB);
    DeliverViewModel vm;
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
    vm.startDelivery();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return kindOf(vm, DeliverStep::copy) == Kind::running; }, 60000));

    vm.startDelivery(); // the same tab: nothing
    vm.cancel();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(vm.wizardStep(), 2);
    EXPECT_EQ(logTexts(vm).last(), QStringLiteral("⚠ Cancelled by user."));
    const int lines = vm.logCount();
    vm.startDelivery(); // held back while the run still works on the drive
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(vm.logCount(), lines);

    // Another tab, shown meanwhile, with every choice made: held back as well.
    {
        DeliverViewModel other;
        EXPECT_TRUE(other.deliveryAtWork());
        ASSERT_NO_FATAL_FAILURE(prepare(other, source, *drive, "ext3"));
        other.startDelivery();
        EXPECT_FALSE(other.isRunning());
        EXPECT_TRUE(other.logLines().isEmpty());
    }

    ASSERT_TRUE(waitForDeliveryEnd(240000));
    EXPECT_TRUE(vm.compareMatched());
    EXPECT_EQ(kindOf(vm, DeliverStep::verify), Kind::done);
    EXPECT_EQ(vm.wizardStep(), -1); // the result shows until the tab is left
    const QStringList texts = logTexts(vm);
    EXPECT_LT(texts.indexOf(QStringLiteral("⚠ Cancelled by user.")),
              texts.indexOf(QStringLiteral("✓ Copy complete.")));
}

TEST_F(DeliveryOnLoopDevice, LeavingTheTabMidRunLetsTheDeliveryFinish)
{
    LoopDevice *drive = attachDrive(256 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = writePackage(m_root / "in" / "Big_FTR", 4, 32 * MiB);
    auto vm = std::make_unique<DeliverViewModel>();
    ASSERT_NO_FATAL_FAILURE(prepare(*vm, source, *drive, "ext2"));
    vm->startDelivery();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return kindOf(*vm, DeliverStep::copy) == Kind::running; }, 60000));
    vm.reset(); // another tab was chosen

    ASSERT_TRUE(waitForDeliveryEnd(240000));
    // The run verified and cleaned up by itself.
    const auto mount = Ext2Manager::findMountPoint(drive->name());
    ASSERT_TRUE(mount.has_value());
    const fs::path copy = fs::path(*mount) / source.filename();
    EXPECT_FALSE(fs::exists(source / "source.mhl"));
    EXPECT_FALSE(fs::exists(copy / "destination.mhl"));
    EXPECT_EQ(filesBelow(copy), filesBelow(source));
    DeliverViewModel next;
    EXPECT_FALSE(next.deliveryBusy());
}

TEST_F(DeliveryOnLoopDevice, FaultsEndWithTheirStepsFailureLine)
{
    // Done on the copying thread, on the drive and the copy's folder there.
    enum class When
    {
        beforeTheCopy,
        afterItsFirstChunk,
        afterTheCopy
    };
    struct Fault
    {
        const char *name;
        std::int64_t driveBytes;
        std::size_t fileBytes;
        When when;
        std::function<void(LoopDevice &, const fs::path &copy)> fault;
        std::vector<DeliverStep> failedAt; // one of these
        std::vector<const char *> prefixes;
    };
    const Fault faults[] = {
        {"the drive pulled out mid-copy",
         512 * MiB,
         64 * MiB,
         When::afterItsFirstChunk,
         [](LoopDevice &drive, const fs::path &) { drive.shrinkTo(8 * MiB); },
         {DeliverStep::copy, DeliverStep::destHash},
         {"✗ Copy failed: ", "✗ Destination hash failed: "}},
        {"the drive pulled out before its list",
         512 * MiB,
         64 * MiB,
         When::afterTheCopy,
         [](LoopDevice &drive, const fs::path &) { drive.shrinkTo(8 * MiB); },
         {DeliverStep::destHash},
         {"✗ Destination hash failed: "}},
        // The package fits the drive, but another program fills the drive before the copy.
        {"a full drive",
         32 * MiB,
         4 * MiB,
         When::beforeTheCopy,
         [](LoopDevice &, const fs::path &copy) {
             std::ofstream filler(copy.parent_path() / "filler", std::ios::binary);
             const std::string block(1024 * 1024, 'f');
             while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush())
                 ;
         },
         {DeliverStep::copy},
         {"✗ Copy failed: "}},
    };
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.name);
        LoopDevice *drive = attachDrive(f.driveBytes);
        ASSERT_NE(drive, nullptr);
        const fs::path source = writePackage(
            m_root / "in" / ("Fault" + std::to_string(m_drives.size())), 4, f.fileBytes);
        DeliverViewModel vm;
        vm.setDriveOperations(withCopy([&f, drive](const fs::path &from, const fs::path &to,
                                                   const CopyProgress &progress) {
            if (f.when == When::beforeTheCopy)
                f.fault(*drive, to);
            bool done = false;
            DirectoryCopy::copyDirectory(
                from, to, [&](const std::string &name, std::int64_t copied, std::int64_t total) {
                    progress(name, copied, total);
                    if (f.when == When::afterItsFirstChunk && !done) {
                        done = true;
                        f.fault(*drive, to);
                    }
                });
            if (f.when == When::afterTheCopy)
                f.fault(*drive, to);
        }));
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
        runToEnd(vm);

        EXPECT_FALSE(vm.hasCompareResult());
        const auto failed = std::find_if(f.failedAt.begin(), f.failedAt.end(), [&](DeliverStep s) {
            return kindOf(vm, s) == Kind::failed;
        });
        ASSERT_NE(failed, f.failedAt.end()) << logTexts(vm).join(u'\n').toStdString();
        const QStringList texts = logTexts(vm);
        const QString prefix = QString::fromUtf8(f.prefixes[failed - f.failedAt.begin()]);
        const auto line = std::find_if(texts.begin(), texts.end(),
                                       [&](const QString &t) { return t.startsWith(prefix); });
        ASSERT_NE(line, texts.end()) << texts.join(u'\n').toStdString();
        EXPECT_EQ(*line, prefix + QString::fromStdString(vm.stepState(*failed).failureText()));
        EXPECT_FALSE(texts.join(u'\n').contains(QStringLiteral("files verified")));
        EXPECT_EQ(vm.wizardStep(), 2);
    }
}

// What cannot be known before the format without reading every byte: a source whose data cannot
// be read fails the source checksum (a read-only source is found before the format, below).
TEST_F(DeliveryOnLoopDevice, ASourceWhoseDataCannotBeReadFailsAtTheSourceChecksum)
{
    LoopDevice *drive = attachDrive(64 * MiB);
    ASSERT_NE(drive, nullptr);
    LoopDevice *device = nullptr;
    const fs::path source = sourceOnOwnDevice(
        [](const fs::path &folder) {
            writePackage(folder, 2, 4096);
            writeRandom(folder / "reel9.mxf", 40 * MiB, 9); // its data lies far in
            ::sync();
        },
        &device, true);
    ASSERT_FALSE(source.empty()) << (device ? device->error() : "") << m_sourceError;
    device->shrinkTo(2 * MiB); // the listing and sizes are read, the data is not

    DeliverViewModel vm;
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
    runToEnd(vm);
    EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::done)
        << logTexts(vm).join(u'\n').toStdString();
    EXPECT_EQ(kindOf(vm, DeliverStep::sourceHash), Kind::failed);
    EXPECT_EQ(kindOf(vm, DeliverStep::copy), Kind::pending);
    const QString failure =
        QString::fromStdString(vm.stepState(DeliverStep::sourceHash).failureText());
    EXPECT_TRUE(failure.contains(QStringLiteral("Input/output error"))) << failure.toStdString();
    const QStringList texts = logTexts(vm);
    ASSERT_GE(texts.size(), 2) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.at(texts.size() - 2), QStringLiteral("✗ Source hash failed: ") + failure);
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("✓ Drive still mounted at ")));
}

TEST_F(DeliveryOnLoopDevice, TenThousandSmallFilesAndOddNamesAreDeliveredWhole)
{
    LoopDevice *drive = attachDrive(256 * MiB);
    ASSERT_NE(drive, nullptr);
    // Unicode, spaces and a quote in every name, a link inside the package, and 10,000 files at
    // the top level (a progress report each) beside a folder of more.
    const fs::path source = m_root / "in" / "Ünïcødé Fïlm 'Ça'_FTR";
    for (int i = 0; i < 10000; ++i)
        std::ofstream(source / ("clip ñ " + std::to_string(i) + ".xml")) << "<x>" << i << "</x>";
    writeRandom(source / "Bobine été 1" / "Image « une ».mxf", 3 * MiB, 3);
    writeRandom(source / "Bobine été 1" / "sub dir" / "sön 2.wav", 70 * 1024, 4);
    fs::create_symlink("Bobine été 1/Image « une ».mxf", source / "Lien vers l'image.mxf");
    const std::size_t count = filesBelow(source).size(); // the link among them, as its target

    DeliverViewModel vm;
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
    EXPECT_EQ(vm.driveLabel(), QStringLiteral("ÜNÏCØDÉ-FÏLM--ÇA"));
    runToEnd(vm);
    ASSERT_TRUE(vm.compareMatched()) << logTexts(vm).join(u'\n').toStdString();
    EXPECT_EQ(std::size_t(vm.compareResult()->verified), count);

    const fs::path copy = localPath(vm.mountPoint()) / source.filename();
    EXPECT_FALSE(fs::is_symlink(copy / "Lien vers l'image.mxf")); // its bytes, not a link
    EXPECT_EQ(readAll(copy / "Lien vers l'image.mxf"),
              readAll(source / "Bobine été 1" / "Image « une ».mxf"));
}

namespace {

// What the first MiB of a drive's image holds: a pattern written there before a run, which a
// format would overwrite.
std::string markStart(const fs::path &image)
{
    std::string marker(MiB, '\0');
    std::mt19937_64 random(21);
    for (std::size_t i = 0; i + 8 <= marker.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(marker.data() + i, &value, 8);
    }
    std::fstream bytes(image, std::ios::in | std::ios::out | std::ios::binary);
    bytes.write(marker.data(), std::streamsize(marker.size()));
    return marker;
}

std::string startOf(const fs::path &image)
{
    std::ifstream in(image, std::ios::binary);
    std::string bytes(MiB, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// A run refused before the format: the format step failed with the line, nothing after it, the
// drive's first bytes as they were and the source without a list.
void expectRefusedBeforeTheFormat(const DeliverViewModel &vm, const QRegularExpression &failure,
                                  const fs::path &image, const std::string &marker,
                                  const fs::path &source)
{
    const QString text = QString::fromStdString(vm.stepState(DeliverStep::format).failureText());
    EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::failed);
    EXPECT_TRUE(failure.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("; nothing was changed."))) << text.toStdString();
    EXPECT_EQ(logTexts(vm), QStringList{QStringLiteral("✗ Format failed: ") + text});
    EXPECT_EQ(vm.failureLine(), QStringLiteral("✗ Format failed: ") + text);
    for (const DeliverStep step :
         {DeliverStep::sourceHash, DeliverStep::copy, DeliverStep::destHash, DeliverStep::verify})
        EXPECT_EQ(kindOf(vm, step), Kind::pending);
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    EXPECT_EQ(vm.wizardStep(), 2);
    EXPECT_TRUE(startOf(image) == marker) << "the drive was written to";
    EXPECT_FALSE(fs::exists(source / "source.mhl"));
}

QRegularExpression exactly(const QString &text)
{
    return QRegularExpression(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(text)));
}

} // namespace

// Each source that could not be delivered stops the run before anything is written to the drive.
TEST_F(DeliveryOnLoopDevice, ASourceThatCannotBeDeliveredStopsBeforeTheDriveIsWritten)
{
    struct Case
    {
        const char *name;
        const char *format;
        // Makes the source in `in`; may keep what the case needs alive in `held`. Returns what the
        // format step's failure must read.
        std::function<QRegularExpression(const fs::path &in, fs::path &source,
                                         std::shared_ptr<void> &held)>
            make;
    };
    const QString cannot = QStringLiteral("The source cannot be delivered: ");
    const QString nothing = QStringLiteral("; nothing was changed.");
    const auto sample = [this](const std::string &as) {
        return copySample("smpte_dcp_test1", as);
    };
    const Case cases[] = {
        {"a read-only package", "ext2",
         [&](const fs::path &, fs::path &source, std::shared_ptr<void> &held) {
             source = sample("ReadOnly_FTR");
             auto place = std::make_shared<ReadOnlyPlace>(source);
             EXPECT_TRUE(place->ok()) << place->error();
             held = place;
             return exactly(cannot + QStringLiteral("Cannot write ") +
                            qpath(source / "source.mhl") + QStringLiteral(": ") +
                            QString::fromLatin1(::geteuid() == 0 ? "Read-only file system"
                                                                 : "Permission denied") +
                            nothing);
         }},
        {"an empty folder", "ext2",
         [&](const fs::path &in, fs::path &source, std::shared_ptr<void> &) {
             source = in / "Empty_FTR";
             fs::create_directories(source / "Reels");
             return exactly(cannot + qpath(source) + QStringLiteral(" holds no file") + nothing);
         }},
        {"a link that leads out", "ext3",
         [&](const fs::path &in, fs::path &source, std::shared_ptr<void> &) {
             source = sample("Escape_FTR");
             writeRandom(in / "elsewhere.mxf", 8192, 1);
             fs::create_symlink(in / "elsewhere.mxf", source / "escape.mxf");
             return exactly(cannot + QStringLiteral("Cannot follow link ") +
                            qpath(source / "escape.mxf") + QStringLiteral(": it points outside ") +
                            qpath(source) + nothing);
         }},
        // Sparse files: only their sizes are looked at.
        {"300 MB onto 200 MB", "ext2",
         [&](const fs::path &in, fs::path &source, std::shared_ptr<void> &) {
             source = in / "Large_FTR";
             fs::create_directories(source);
             writeSparse(source, 3, 100'000'000);
             return QRegularExpression(QStringLiteral(
                 R"(^The package does not fit the drive: it needs 28\d\.\d MB, and /dev/loop\d+ )"
                 R"(holds 1\d\d\.\d MB once formatted as ext2; nothing was changed\.$)"));
         }},
        {"300 MB onto 200 MB of exFAT", "exFAT",
         [&](const fs::path &in, fs::path &source, std::shared_ptr<void> &) {
             source = in / "LargeExFAT_FTR";
             fs::create_directories(source);
             writeSparse(source, 3, 100'000'000);
             return QRegularExpression(QStringLiteral(
                 R"(^The package does not fit the drive: it needs 28\d\.\d MB, and /dev/loop\d+ )"
                 R"(holds 1\d\d\.\d MB once formatted as exFAT; nothing was changed\.$)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopDevice *drive = attachDrive(200 * MiB);
        ASSERT_NE(drive, nullptr);
        fs::path source;
        std::shared_ptr<void> held;
        const QRegularExpression failure = c.make(m_root / "in", source, held);
        const std::string marker = markStart(drive->image());
        DeliverViewModel vm;
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, c.format));
        if (IsSkipped())
            return;
        runToEnd(vm);
        expectRefusedBeforeTheFormat(vm, failure, drive->image(), marker, source);
    }
}

// A package that fits a drive a little larger than itself is delivered whole; a few MB more on
// the same drive are refused.
TEST_F(DeliveryOnLoopDevice, APackageThatJustFitsIsDelivered)
{
    for (const char *format : {"ext2", "ext3", "exFAT"}) {
        SCOPED_TRACE(format);
        LoopDevice *drive = attachDrive(128 * MiB);
        ASSERT_NE(drive, nullptr);
        const DriveFormat driveFormat = *DriveFormat::fromRawValue(format);
        const DriveSpace space =
            DriveSpace::planned({drive->name(), "", "", 128 * MiB}, driveFormat);
        // Four reels filling all but 3 MiB of what the drive holds, in whole blocks.
        const std::int64_t reel = (space.freeBytes() - 3 * MiB) / 4 / 4096 * 4096;
        const fs::path source =
            writePackage(m_root / "in" / (std::string("Fits_") + format), 4, std::size_t(reel));
        DeliverViewModel vm;
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, format));
        if (IsSkipped())
            return;
        runToEnd(vm);
        EXPECT_TRUE(vm.compareMatched()) << logTexts(vm).join(u'\n').toStdString();
        ASSERT_FALSE(vm.mountPoint().isEmpty());
        const fs::space_info left = fs::space(localPath(vm.mountPoint()));
        EXPECT_LT(left.available, std::uintmax_t(6 * MiB)) << "the drive was not nearly full";

        // Ejected, then the same package with one more reel of 4 MiB on the same drive.
        QSignalSpy unmounted(&vm, &DeliverViewModel::mountPointChanged);
        vm.ejectDrive();
        ASSERT_TRUE(unmounted.wait(30000));
        ASSERT_TRUE(waitForDeliveryEnd());
        writeRandom(source / "reel5.mxf", 4 * MiB, 5);
        fs::remove(source / "source.mhl");
        const std::string marker = markStart(drive->image());
        DeliverViewModel again;
        // An exFAT drive is offered by its partition now.
        const std::vector<std::string> partitions = drive->partitions();
        ASSERT_NO_FATAL_FAILURE(
            prepare(again, source, *drive, format, partitions.empty() ? "" : partitions.front()));
        runToEnd(again);
        expectRefusedBeforeTheFormat(
            again,
            QRegularExpression(QStringLiteral("^The package does not fit the drive: it needs .* "
                                              "once formatted as ") +
                               QString::fromLatin1(format) + QStringLiteral("; nothing")),
            drive->image(), marker, source);
    }
}

// A package changed after it passed validation never reaches the drive as verified: the source
// checksum finds it differing from its packing lists and the run stops before the copy. A file
// the packing lists do not name is delivered as any other.
TEST_F(DeliveryOnLoopDevice, APackageChangedAfterItsValidationStopsBeforeTheCopy)
{
    struct Change
    {
        const char *name;
        std::function<void(const fs::path &package)> change;
        QStringList lines; // after "✗ Source hash failed: "; none: it is delivered
    };
    const auto flipByte = [](const fs::path &file) {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekg(20000);
        const char byte = char(bytes.get() ^ 0x20);
        bytes.seekp(20000);
        bytes.put(byte);
    };
    const Change changes[] = {
        {"a byte of a reel flipped",
         [&](const fs::path &p) { flipByte(p / "video.mxf"); },
         {QStringLiteral("video.mxf does not match its packing list: HASH MISMATCH")}},
        {"a reel cut short and another changed",
         [&](const fs::path &p) {
             fs::resize_file(p / "audio.mxf", 300'000);
             flipByte(p / "video.mxf");
         },
         // In the packing list's order.
         {QStringLiteral("video.mxf does not match its packing list: HASH MISMATCH"),
          QStringLiteral("  audio.mxf does not match its packing list: expected 860.7 KB, got "
                         "293.0 KB")}},
        {"a file the packing lists do not name added",
         [](const fs::path &p) { writeRandom(p / "extras" / "notes.txt", 1000, 7); },
         {}},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        LoopDevice *drive = attachDrive(64 * MiB);
        ASSERT_NE(drive, nullptr);
        const fs::path source =
            copySample("smpte_dcp_test1", "Changed" + std::to_string(m_drives.size()) + "_FTR");
        ASSERT_TRUE(corvella::validateDCP(source, false).valid);
        c.change(source);
        DeliverViewModel vm;
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
        runToEnd(vm);

        const QStringList texts = logTexts(vm);
        if (c.lines.isEmpty()) {
            EXPECT_TRUE(vm.compareMatched()) << texts.join(u'\n').toStdString();
            ASSERT_TRUE(vm.hasCompareResult());
            EXPECT_EQ(vm.compareResult()->verified, int(filesBelow(source).size()));
            continue;
        }
        EXPECT_EQ(kindOf(vm, DeliverStep::sourceHash), Kind::failed);
        EXPECT_EQ(vm.stepState(DeliverStep::sourceHash).failureText(),
                  c.lines.front().toStdString());
        const qsizetype failed =
            texts.indexOf(QStringLiteral("✗ Source hash failed: ") + c.lines.front());
        ASSERT_GE(failed, 0) << texts.join(u'\n').toStdString();
        EXPECT_EQ(texts.mid(failed + 1, c.lines.size() - 1), c.lines.mid(1));
        EXPECT_EQ(texts.size(), failed + c.lines.size() + 1); // then the drive's line
        EXPECT_TRUE(texts.last().startsWith(QStringLiteral("✓ Drive still mounted at ")));
        for (const DeliverStep step :
             {DeliverStep::copy, DeliverStep::destHash, DeliverStep::verify})
            EXPECT_EQ(kindOf(vm, step), Kind::pending);
        EXPECT_FALSE(vm.hasCompareResult());
        // Nothing of the package went onto the drive.
        EXPECT_FALSE(fs::exists(localPath(vm.mountPoint()) / source.filename()));
        EXPECT_EQ(vm.failureLine(), QStringLiteral("✗ Source hash failed: ") + c.lines.front());
    }
}

namespace {

// The partition tables drives come with.
enum class Table
{
    mbr,
    gpt,
    hybrid // a GPT whose MBR lists two of its partitions as well, as some Macs and tools leave
};

// Three partitions of 24 MiB on a drive of 128 MiB, at the same places in every table.
constexpr std::int64_t kSector = 512;
constexpr std::int64_t kPartitionStarts[] = {2048, 51200, 100352};
constexpr std::int64_t kPartitionSectors = 49152;

std::string tableScript(Table table)
{
    std::string script = table == Table::mbr ? "label: dos\n" : "label: gpt\n";
    for (const std::int64_t start : kPartitionStarts)
        script +=
            "start=" + std::to_string(start) + ", size=" + std::to_string(kPartitionSectors) + "\n";
    return script;
}

// Turns the GPT's protective MBR into a hybrid one: the protective entry covers only the GPT's
// own sectors, and two entries name the first two partitions (a Linux and an NTFS one).
bool makeHybrid(const LoopDevice &drive)
{
    std::string mbr = drive.readAt(0, 512);
    if (mbr.size() != 512)
        return false;
    const auto entry = [&mbr](int index, unsigned char type, std::uint32_t start,
                              std::uint32_t sectors) {
        unsigned char bytes[16] = {0x00, 0xfe, 0xff, 0xff, type, 0xfe, 0xff, 0xff};
        for (int i = 0; i < 4; ++i) {
            bytes[8 + i] = static_cast<unsigned char>(start >> (8 * i));
            bytes[12 + i] = static_cast<unsigned char>(sectors >> (8 * i));
        }
        mbr.replace(0x1be + 16 * index, 16, reinterpret_cast<const char *>(bytes), 16);
    };
    entry(0, 0xee, 1, kPartitionStarts[0] - 1);
    entry(1, 0x83, kPartitionStarts[0], kPartitionSectors);
    entry(2, 0x07, kPartitionStarts[1], kPartitionSectors);
    const int descriptor = ::open(drive.device().c_str(), O_WRONLY);
    if (descriptor < 0)
        return false;
    const bool written =
        ::pwrite(descriptor, mbr.data(), 512, 0) == 512 && ::fsync(descriptor) == 0;
    ::close(descriptor);
    return written;
}

std::string output(const std::vector<std::string> &arguments)
{
    return Ext2Manager::runProcess(arguments).output;
}

// Runs a command; its output when it fails.
std::string failureOf(const std::vector<std::string> &arguments)
{
    const ProcessResult result = Ext2Manager::runProcess(arguments);
    return result.status == 0 ? std::string() : arguments[0] + ": " + result.output;
}

// The partition lines of `sfdisk --dump` ("/dev/loop3p1 : start=..."); none without a table.
std::vector<std::string> tableEntries(const std::string &device)
{
    std::vector<std::string> entries;
    const std::string dump = output({"sfdisk", "--dump", device});
    std::size_t start = 0;
    while (start < dump.size()) {
        const std::size_t end = std::min(dump.find('\n', start), dump.size());
        const std::string line = dump.substr(start, end - start);
        if (line.rfind(device, 0) == 0)
            entries.push_back(line);
        start = end + 1;
    }
    return entries;
}

// No partition table of any kind is left on the drive: no MBR or protective MBR (its signature at
// byte 510), no GPT header at the disk's start or its backup at the end.
void expectNoTableLeft(const LoopDevice &drive, std::int64_t driveBytes)
{
    EXPECT_NE(drive.readAt(510, 2), std::string("\x55\xaa")) << "an MBR is left";
    EXPECT_NE(drive.readAt(kSector, 8), "EFI PART") << "the GPT header is left";
    EXPECT_NE(drive.readAt(driveBytes - kSector, 8), "EFI PART") << "the GPT backup is left";
}

std::uint64_t littleEndian(const std::string &bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + std::size_t(i)));
    return value;
}

struct PartitionedCase
{
    const char *name;
    Table table;
    int chosen; // the partition the user picks
    const char *format;
    int mounted; // a partition that holds a mounted file system when the run starts; 0 none
};

void PrintTo(const PartitionedCase &c, std::ostream *os)
{
    *os << c.name;
}

class PartitionedDrive : public DeliveryOnLoopDevice,
                         public ::testing::WithParamInterface<PartitionedCase>
{};

} // namespace

// Whichever partition is chosen, the whole drive is erased and made into what the format says:
// one ext file system on the whole disk with no partition table left anywhere and none known to
// the kernel, or one exFAT partition; the delivery mounts that and ends verified.
TEST_P(PartitionedDrive, IsErasedWholeAndTheDeliveryEndsVerified)
{
    const PartitionedCase &c = GetParam();
    constexpr std::int64_t driveBytes = 128 * MiB;
    LoopDevice *drive = attachDrive(driveBytes);
    ASSERT_NE(drive, nullptr);
    ASSERT_EQ(drive->writeTable(tableScript(c.table)), "");
    if (c.table == Table::hybrid) {
        ASSERT_TRUE(makeHybrid(*drive));
    }
    const std::string name = drive->name();
    const auto partition = [&name](int number) {
        return name + "p" + std::to_string(number);
    };
    ASSERT_EQ(drive->partitions(),
              (std::vector<std::string>{partition(1), partition(2), partition(3)}));
    const fs::path held = m_root / "held";
    if (c.mounted != 0) {
        const std::string device = "/dev/" + partition(c.mounted);
        fs::create_directories(held);
        ASSERT_EQ(Ext2Manager::runProcess({"mkfs.ext2", "-q", "-F", device}).status, 0);
        ASSERT_EQ(Ext2Manager::runProcess({"mount", "-t", "ext2", device, held.string()}).status,
                  0);
    }
    const fs::path source = copySample("smpte_dcp_test1");
    const int count = int(filesBelow(source).size());

    DeliverViewModel vm;
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, c.format, partition(c.chosen)));
    if (IsSkipped())
        return;
    runToEnd(vm);

    ASSERT_TRUE(vm.hasCompareResult()) << logTexts(vm).join(u'\n').toStdString();
    EXPECT_TRUE(vm.compareMatched());
    EXPECT_EQ(vm.compareResult()->verified, count);
    for (const DeliverStep step : {DeliverStep::format, DeliverStep::sourceHash, DeliverStep::copy,
                                   DeliverStep::destHash, DeliverStep::verify})
        EXPECT_EQ(kindOf(vm, step), Kind::done) << step.rawValue();
    if (c.mounted != 0) {
        EXPECT_NE(Ext2Manager::runProcess({"findmnt", "--mountpoint", held.string()}).status, 0)
            << "the mounted partition was not unmounted";
    }

    const std::string disk = "/dev/" + name;
    const std::string format = c.format;
    if (format == "exFAT") {
        const std::vector<std::string> entries = tableEntries(disk);
        ASSERT_EQ(entries.size(), 1u) << output({"sfdisk", "--dump", disk});
        EXPECT_NE(entries[0].find("type=7"), std::string::npos) << entries[0];
        EXPECT_NE(output({"sfdisk", "--dump", disk}).find("label: dos"), std::string::npos);
        EXPECT_EQ(drive->partitions(), std::vector<std::string>{partition(1)});
        EXPECT_NE(
            output({"blkid", "-p", "-o", "export", "/dev/" + partition(1)}).find("TYPE=exfat"),
            std::string::npos);
        // The GPT is gone, its backup too.
        EXPECT_NE(drive->readAt(kSector, 8), "EFI PART");
        EXPECT_NE(drive->readAt(driveBytes - kSector, 8), "EFI PART");
        EXPECT_EQ(localPath(vm.mountPoint()), Ext2Manager::mountPoint(partition(1)).value_or(""));
    } else {
        const std::string probe = output({"blkid", "-p", "-o", "export", disk});
        EXPECT_NE(probe.find("TYPE=" + format + "\n"), std::string::npos) << probe;
        EXPECT_EQ(probe.find("PTTYPE"), std::string::npos) << probe;
        EXPECT_TRUE(tableEntries(disk).empty()) << output({"sfdisk", "--dump", disk});
        EXPECT_TRUE(drive->partitions().empty()) << "the kernel still lists old partitions";
        expectNoTableLeft(*drive, driveBytes);
        EXPECT_EQ(localPath(vm.mountPoint()), fs::path("/media/DCP-" + name));
        const std::vector<DiskInfo> offered = Ext2Manager::listExternalDisks();
        EXPECT_EQ(std::count_if(offered.begin(), offered.end(),
                                [&name](const DiskInfo &d) { return d.bsdName == name; }),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ChosenThroughAPartition, PartitionedDrive,
    ::testing::Values(PartitionedCase{"GptSecondAsExt2", Table::gpt, 2, "ext2", 0},
                      PartitionedCase{"GptThirdAsExt3", Table::gpt, 3, "ext3", 0},
                      PartitionedCase{"GptSecondAsExFAT", Table::gpt, 2, "exFAT", 0},
                      PartitionedCase{"MbrThirdAsExt2", Table::mbr, 3, "ext2", 0},
                      PartitionedCase{"MbrSecondAsExFAT", Table::mbr, 2, "exFAT", 0},
                      PartitionedCase{"HybridSecondAsExt3", Table::hybrid, 2, "ext3", 0},
                      PartitionedCase{"HybridThirdAsExFAT", Table::hybrid, 3, "exFAT", 0},
                      PartitionedCase{"GptThirdMountedSecondAsExt2", Table::gpt, 2, "ext2", 3},
                      PartitionedCase{"GptFirstMountedThirdAsExFAT", Table::gpt, 3, "exFAT", 1}),
    [](const auto &test) { return std::string(test.param.name); });

// A drive beyond what an MBR can address (2^32 sectors of 512 bytes) gets a GUID partition table
// whose one partition, of the Microsoft basic data type, the exFAT volume fills to the end.
TEST_F(DeliveryOnLoopDevice, AnExFATDriveOverTwoTebibytesGetsAGuidTableSpanningIt)
{
    constexpr std::int64_t threeTerabytes = 3'000'000'000'000; // sparse: takes ~100 MB
    LoopDevice *drive = attachDrive(threeTerabytes);
    ASSERT_NE(drive, nullptr);
    const std::int64_t driveBytes = std::int64_t(fs::file_size(drive->image()));
    const fs::path source = copySample("smpte_dcp_test1");
    DeliverViewModel vm;
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "exFAT"));
    if (IsSkipped())
        return;
    runToEnd(vm);
    ASSERT_TRUE(vm.hasCompareResult()) << logTexts(vm).join(u'\n').toStdString();
    EXPECT_TRUE(vm.compareMatched());

    const std::string disk = "/dev/" + drive->name();
    const std::string dump = output({"sfdisk", "--dump", disk});
    EXPECT_NE(dump.find("label: gpt"), std::string::npos) << dump;
    const std::vector<std::string> entries = tableEntries(disk);
    ASSERT_EQ(entries.size(), 1u) << dump;
    EXPECT_NE(entries[0].find("type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos)
        << entries[0];
    // The volume's length in its boot sector: sectors << the sector-size shift.
    const std::size_t start = entries[0].find("start=");
    ASSERT_NE(start, std::string::npos) << entries[0];
    const std::string boot = drive->readAt(std::stoll(entries[0].substr(start + 6)) * kSector, 512);
    ASSERT_EQ(boot.size(), 512u);
    ASSERT_EQ(boot.substr(3, 8), "EXFAT   ");
    const std::uint64_t volumeBytes = littleEndian(boot, 72, 8) << littleEndian(boot, 108, 1);
    EXPECT_LE(volumeBytes, std::uint64_t(driveBytes));
    EXPECT_GT(volumeBytes, std::uint64_t(driveBytes - 4 * MiB))
        << "the volume ends " << (std::uint64_t(driveBytes) - volumeBytes) / MiB
        << " MiB before the drive does";
}

// A drive pulled out while the format or the mount waits for its turn (the size the user chose it
// by is gone) ends with that step's failure line; nothing says it was mounted or verified.
TEST_F(DeliveryOnLoopDevice, ADrivePulledAtTheFormatOrTheMountFailsThatStep)
{
    struct Pull
    {
        const char *name;
        const char *format;
        bool afterTheFormat;
        DeliverStep failed;
        const char *prefix;
    };
    const Pull pulls[] = {
        {"ext2, before the format", "ext2", false, DeliverStep::format, "✗ Format failed: "},
        {"exFAT, before the format", "exFAT", false, DeliverStep::format, "✗ Format failed: "},
        {"ext2, before the mount", "ext2", true, DeliverStep::copy, "✗ Mount failed: "},
        {"exFAT, before the mount", "exFAT", true, DeliverStep::copy, "✗ Mount failed: "},
    };
    for (const Pull &p : pulls) {
        SCOPED_TRACE(p.name);
        LoopDevice *drive = attachDrive(64 * MiB);
        ASSERT_NE(drive, nullptr);
        const fs::path source =
            copySample("smpte_dcp_test1", "Pulled" + std::to_string(m_drives.size()));
        DeliverViewModel vm;
        DriveOperations operations = DriveOperations::system();
        operations.format = [real = operations.format, drive, after = p.afterTheFormat](
                                const DiskInfo &disk, DriveFormat format, const std::string &label,
                                const fs::path &packageFolder) {
            if (!after)
                drive->shrinkTo(8 * MiB);
            // Pulled once the format has returned.
            struct PullAfter
            {
                LoopDevice *drive;
                bool on;
                ~PullAfter()
                {
                    if (on)
                        drive->shrinkTo(8 * MiB);
                }
            } pull{drive, after};
            return real(disk, format, label, packageFolder);
        };
        vm.setDriveOperations(operations);
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, p.format));
        if (IsSkipped())
            return;
        runToEnd(vm);

        const QStringList texts = logTexts(vm);
        EXPECT_EQ(kindOf(vm, p.failed), Kind::failed) << texts.join(u'\n').toStdString();
        EXPECT_EQ(kindOf(vm, DeliverStep::sourceHash), Kind::pending);
        const QString line = QString::fromUtf8(p.prefix) +
                             QString::fromStdString(vm.stepState(p.failed).failureText());
        EXPECT_EQ(texts.last(), line) << texts.join(u'\n').toStdString();
        EXPECT_FALSE(texts.join(u'\n').contains(QStringLiteral("✓ Mounted")));
        EXPECT_FALSE(vm.hasCompareResult());
        EXPECT_EQ(vm.wizardStep(), 2);
    }
}

// Another drive of the same size plugged in under the chosen drive's name is never erased nor
// mounted, whenever it comes: after the choice (while the wizard still shows the chosen drive),
// while the format's password prompt is up (after the last guard, before the administrator run's
// first write), and between the format and the mount. The run stops with the step's line.
TEST_F(DeliveryOnLoopDevice, AnotherDriveUnderTheChosenNameIsNeverErasedNorMounted)
{
    enum class When
    {
        afterTheChoice,
        whileThePromptIsUp,
        afterTheFormat
    };
    struct Swap
    {
        const char *name;
        When when;
        const char *format;
    };
    const Swap swaps[] = {
        {"after the choice, ext2", When::afterTheChoice, "ext2"},
        {"after the choice, exFAT", When::afterTheChoice, "exFAT"},
        {"while the prompt is up, ext2", When::whileThePromptIsUp, "ext2"},
        {"while the prompt is up, exFAT", When::whileThePromptIsUp, "exFAT"},
        {"after the format, ext2", When::afterTheFormat, "ext2"},
        {"after the format, exFAT", When::afterTheFormat, "exFAT"},
    };
    // Back to the real route also when a case fails.
    struct RouteBack
    {
        ~RouteBack() { PrivilegeRoute::overrideForTests(std::nullopt); }
    } const routeBack;
    // Cases whose swap another process got in the way of (other tests attach loop devices too).
    std::vector<std::string> notSwapped;
    for (const Swap &s : swaps) {
        SCOPED_TRACE(s.name);
        LoopDevice *drive = attachDrive(64 * MiB);
        ASSERT_NE(drive, nullptr);
        const fs::path firstImage = drive->image();
        const std::string name = drive->name();
        // The other drive: as large, with a file system of its own that must survive.
        const fs::path folder = m_root / ("other" + std::to_string(m_drives.size()));
        fs::create_directories(folder);
        const fs::path other = folder / "other.img";
        std::ofstream(other).close();
        fs::resize_file(other, 64 * MiB);
        ASSERT_EQ(Ext2Manager::runProcess({"mkfs.ext2", "-q", "-F", "-L", "OTHER", other.string()})
                      .status,
                  0);
        const fs::path source =
            copySample("smpte_dcp_test1", "Swapped" + std::to_string(m_drives.size()));

        DeliverViewModel vm;
        DriveOperations operations = DriveOperations::system();
        std::string swapFailure;
        if (s.when == When::afterTheFormat)
            operations.format = [real = operations.format, drive, other,
                                 &swapFailure](const DiskInfo &disk, DriveFormat format,
                                               const std::string &label, const fs::path &package) {
                const DiskInfo formatted = real(disk, format, label, package);
                swapFailure = drive->replaceWith(other);
                return formatted;
            };
        vm.setDriveOperations(operations);
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, s.format));
        if (IsSkipped())
            return;
        if (s.when == When::afterTheChoice)
            swapFailure = drive->replaceWith(other);
        if (s.when == When::whileThePromptIsUp) {
            // The prompt swaps the drives once, then lets the run through as a typed password
            // does; where the swap fails it stands for a dismissed prompt.
            const fs::path prompt = folder / "pkexec";
            std::ofstream(prompt) << "#!/bin/sh\n[ -e "
                                  << shellQuoted((folder / "swapped").string()) << " ] || { "
                                  << drive->replacementCommands(other)
                                  << " >/dev/null 2>&1 || exit 126; touch "
                                  << shellQuoted((folder / "swapped").string())
                                  << "; }\nexec \"$@\"\n";
            fs::permissions(prompt, fs::perms::owner_all);
            PrivilegeRoute::overrideForTests(PrivilegeRoute{false, prompt.string()});
        }
        runToEnd(vm);
        PrivilegeRoute::overrideForTests(std::nullopt);
        if (s.when == When::whileThePromptIsUp && !drive->adopt(other))
            swapFailure = "/dev/" + name + " was taken by another process while it was swapped";
        if (!swapFailure.empty()) {
            notSwapped.push_back(std::string(s.name) + ": " + swapFailure);
            continue;
        }
        ASSERT_EQ(drive->image(), other);

        const QString what = s.when == When::afterTheFormat
                                 ? QStringLiteral("Mount failed: /dev/%1 is no longer the drive "
                                                  "that was formatted; it was not mounted.")
                                 : QStringLiteral("Format failed: /dev/%1 is no longer the drive "
                                                  "that was chosen; nothing was changed.");
        const QString failure = what.arg(QString::fromStdString(name));
        const DeliverStep step =
            s.when == When::afterTheFormat ? DeliverStep::copy : DeliverStep::format;
        EXPECT_EQ(vm.stepState(step).failureText(), failure.toStdString())
            << logTexts(vm).join(u'\n').toStdString();
        const QString prefix = s.when == When::afterTheFormat ? QStringLiteral("✗ Mount failed: ")
                                                              : QStringLiteral("✗ Format failed: ");
        EXPECT_EQ(logTexts(vm).last(), prefix + failure);
        EXPECT_EQ(
            Ext2Manager::runProcess({"blkid", "-p", "-s", "LABEL", "-o", "value", other.string()})
                .output,
            "OTHER\n");
        EXPECT_FALSE(drive->isMounted());
        if (s.when != When::afterTheFormat) {
            EXPECT_EQ(Ext2Manager::runProcess({"blkid", "-p", firstImage.string()}).status, 2)
                << "the chosen drive was written to although it was gone";
        }
    }
    for (const std::string &why : notSwapped)
        std::cout << "[   NOTE   ] not tried, the drives could not be swapped: " << why << '\n';
    if (notSwapped.size() == std::size(swaps))
        GTEST_SKIP() << "no drive could be swapped for another under its name";
}

// A partition that something other than a mount holds open (a mapping built on it, a program
// reading it) cannot be forgotten: the format stops before writing anything and says so, and the
// drive keeps its table and the kernel its partitions. Where another partition was mounted, the
// line says that it was unmounted rather than that nothing was changed.
TEST_F(DeliveryOnLoopDevice, APartitionStillInUseStopsTheFormatBeforeAnythingIsWritten)
{
    struct Case
    {
        const char *name;
        bool firstMounted;
        const char *outcome;
    };
    for (const Case &c : {Case{"nothing mounted", false, "nothing was changed."},
                          Case{"the first partition mounted", true,
                               "its volumes were unmounted, but nothing was written to it."}}) {
        SCOPED_TRACE(c.name);
        LoopDevice *drive = attachDrive(128 * MiB);
        ASSERT_NE(drive, nullptr);
        ASSERT_EQ(drive->writeTable(tableScript(Table::gpt)), "");
        const std::string name = drive->name();
        const std::string disk = "/dev/" + name;
        const std::vector<std::string> before = tableEntries(disk);
        ASSERT_EQ(before.size(), 3u);
        if (c.firstMounted) {
            const fs::path folder = m_root / ("mounted" + std::to_string(m_drives.size()));
            fs::create_directories(folder);
            ASSERT_EQ(failureOf({"mkfs.ext2", "-q", "-F", disk + "p1"}), "");
            ASSERT_EQ(failureOf({"mount", "-t", "ext2", disk + "p1", folder.string()}), "");
        }
        // Let go of also when the test fails, so that the drive can be detached.
        struct Held
        {
            int descriptor;
            ~Held()
            {
                if (descriptor >= 0)
                    ::close(descriptor);
            }
        } const held{::open((disk + "p3").c_str(), O_RDONLY)};
        ASSERT_GE(held.descriptor, 0);
        const fs::path source =
            copySample("smpte_dcp_test1", "InUse" + std::to_string(m_drives.size()));

        DeliverViewModel vm;
        ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2", name + "p2"));
        runToEnd(vm);

        EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::failed);
        const QString failure =
            QStringLiteral("Format failed: A partition of /dev/%1 is still in use; %2")
                .arg(QString::fromStdString(name), QString::fromUtf8(c.outcome));
        EXPECT_EQ(vm.stepState(DeliverStep::format).failureText(), failure.toStdString());
        EXPECT_EQ(logTexts(vm).last(), QStringLiteral("✗ Format failed: ") + failure);
        EXPECT_EQ(tableEntries(disk), before);
        EXPECT_EQ(drive->partitions(),
                  (std::vector<std::string>{name + "p1", name + "p2", name + "p3"}));
        EXPECT_FALSE(drive->isMounted());
    }
}

namespace {

// How a package whose data lies on a partition of the offered drive is reached: through the
// kernel's mount, through fuse2fs (a file system without a device number of its own), on an image
// file that lies on the partition and is attached as a loop device of its own or served by fuse2fs
// started with the image's relative name; through a folder inside a package elsewhere on which the
// partition is mounted, or a link inside such a package that leads onto the partition; in a
// subvolume of a btrfs file system that spans the partition and a disk of its own (the mount
// table names one of them); on an overlay whose lower folder lies on the partition; on a bindfs
// view of a folder of the partition; on a loop device backed by the partition itself.
enum class SourceMount
{
    kernel,
    fuse,
    imageOnThePartition,
    imageServedByRelativeName,
    folderMountedInside,
    linkInside,
    btrfsSubvolume,
    overlayLowerFolder,
    bindfsFolder,
    loopOnThePartition
};

struct SourceCase
{
    const char *name;
    SourceMount mount;
};

void PrintTo(const SourceCase &c, std::ostream *os)
{
    *os << c.name;
}

// Whether the kernel has a file system, loading its module where it can.
bool kernelHas(const std::string &fstype)
{
    Ext2Manager::runProcess({"modprobe", "-q", fstype});
    std::ifstream table("/proc/filesystems");
    for (std::string line; std::getline(table, line);)
        if (line.size() > fstype.size() &&
            line.compare(line.size() - fstype.size(), fstype.size(), fstype) == 0 &&
            std::isspace(static_cast<unsigned char>(line[line.size() - fstype.size() - 1])))
            return true;
    return false;
}

// Why a case cannot be built here ("" when it can).
std::string whyNot(SourceMount how)
{
    const bool fuse2fs = Ext2Manager::fuseExt2Path() && fs::exists("/dev/fuse");
    switch (how) {
    case SourceMount::fuse:
    case SourceMount::imageServedByRelativeName:
        return fuse2fs ? "" : "fuse2fs or /dev/fuse is missing";
    case SourceMount::btrfsSubvolume:
        if (Ext2Manager::runProcess({"mkfs.btrfs", "--version"}).status != 0)
            return "mkfs.btrfs (btrfs-progs) is not installed";
        return kernelHas("btrfs") ? "" : "this kernel has no btrfs";
    case SourceMount::overlayLowerFolder:
        return kernelHas("overlay") ? "" : "this kernel has no overlayfs";
    case SourceMount::bindfsFolder:
        if (Ext2Manager::runProcess({"bindfs", "--version"}).status != 0)
            return "bindfs is not installed";
        return fs::exists("/dev/fuse") ? "" : "/dev/fuse is missing";
    default:
        return {};
    }
}

class SourceOnTheDrive : public DeliveryOnLoopDevice,
                         public ::testing::WithParamInterface<SourceCase>
{
protected:
    void TearDown() override
    {
        // What the package sits on goes first, the innermost mount first, so the drive can go.
        for (auto step = m_undo.rbegin(); step != m_undo.rend(); ++step)
            (*step)();
        m_undo.clear();
        m_otherDisk.reset();
        DeliveryOnLoopDevice::TearDown();
    }

    // Runs a command that builds the package's place; false (and a failure) when it fails.
    static bool run(const std::vector<std::string> &arguments)
    {
        const std::string why = failureOf(arguments);
        if (!why.empty())
            ADD_FAILURE() << why;
        return why.empty();
    }

    // Mounts with `arguments` and unmounts `folder` (by default the last argument) at the end.
    bool mountWith(const std::vector<std::string> &arguments, std::string folder = {})
    {
        if (!run(arguments))
            return false;
        if (folder.empty())
            folder = arguments.back();
        m_undo.push_back([folder] { Ext2Manager::runProcess({"umount", folder}); });
        return true;
    }

    // A loop device attached to `backing` (read-only), detached at the end; "" after a failure.
    std::string attachLoop(const std::string &backing)
    {
        const ProcessResult attached =
            Ext2Manager::runProcess({"losetup", "--find", "--show", "--read-only", backing});
        const std::string loop = attached.output.substr(0, attached.output.find('\n'));
        if (attached.status != 0 || loop.rfind("/dev/loop", 0) != 0) {
            ADD_FAILURE() << "losetup: " << attached.output;
            return {};
        }
        m_undo.push_back([loop] { Ext2Manager::runProcess({"losetup", "-d", loop}); });
        return loop;
    }

    // A copy of the sample package in a folder of its own off the drive.
    fs::path sampleOffTheDrive(const std::string &folder)
    {
        const fs::path package = m_root / folder / "Feature_FTR";
        fs::create_directories(package.parent_path());
        fs::copy(kSamples / "smpte_dcp_test1", package, fs::copy_options::recursive);
        return package;
    }

    // The drive with two partitions, the package's data on the second one mounted read-only (so
    // nothing but a format can change a byte of the drive), reached as `how` says, and a link to
    // the package from elsewhere. Returns the link; empty after a failure.
    fs::path packageOnTheDrive(LoopDevice &drive, SourceMount how)
    {
        const std::string disk = drive.device();
        const std::string first = disk + "p1", second = disk + "p2";
        if (const std::string why =
                failureOf({"sh", "-c", "printf 'label: gpt\\n,24M\\n,\\n' | sfdisk -q " + disk});
            !why.empty()) {
            ADD_FAILURE() << why;
            return {};
        }
        // Without udev the partitions' nodes come once the kernel is told of them.
        Ext2Manager::runProcess({"partx", "-a", disk});
        if (!QTest::qWaitFor([&] { return fs::exists(second); }, 5000)) {
            ADD_FAILURE() << second << " did not appear";
            return {};
        }
        const fs::path part = m_root / "part";
        fs::create_directories(part);
        if (!run({"mkfs.ext2", "-q", "-F", "-L", "OTHER", first}))
            return {};
        const fs::path package =
            how == SourceMount::btrfsSubvolume ? onBtrfs(second, part) : onExt2(second, part, how);
        if (package.empty())
            return {};
        const fs::path link = m_root / "Feature_FTR";
        fs::create_symlink(package, link);
        return link;
    }

    // The package on the second partition made ext2, reached as `how` says.
    fs::path onExt2(const std::string &second, const fs::path &part, SourceMount how)
    {
        const bool onImage = how == SourceMount::imageOnThePartition ||
                             how == SourceMount::imageServedByRelativeName;
        if (!run({"mkfs.ext2", "-q", "-F", second}) ||
            !mountWith({"mount", "-t", "ext2", second, part.string()}))
            return {};
        if (onImage) {
            const fs::path image = part / "inner.img", inner = m_root / "inner";
            fs::create_directories(inner);
            std::ofstream(image).close();
            fs::resize_file(image, 16 * MiB);
            if (!run({"mkfs.ext2", "-q", "-F", image.string()}) ||
                !run({"mount", "-o", "loop", image.string(), inner.string()}))
                return {};
            fs::copy(kSamples / "smpte_dcp_test1", inner / "Feature_FTR",
                     fs::copy_options::recursive);
            Ext2Manager::runProcess({"umount", "-d", inner.string()});
        } else {
            fs::copy(kSamples / "smpte_dcp_test1", part / "Feature_FTR",
                     fs::copy_options::recursive);
        }
        ::sync();
        Ext2Manager::runProcess({"umount", part.string()});
        m_undo.pop_back();

        const fs::path inner = m_root / "inner";
        fs::create_directories(inner);
        switch (how) {
        case SourceMount::loopOnThePartition: {
            // The partition is no one's mount: a loop device of its own reads it.
            const std::string loop = attachLoop(second);
            if (loop.empty() ||
                !mountWith({"mount", "-t", "ext2", "-o", "ro", loop, inner.string()}))
                return {};
            return inner / "Feature_FTR";
        }
        case SourceMount::fuse:
            if (!mountWith({"fuse2fs", second, part.string(), "-o", "ro"}))
                return {};
            return part / "Feature_FTR";
        default:
            if (!mountWith({"mount", "-t", "ext2", "-o", "ro", second, part.string()}))
                return {};
            break;
        }
        const fs::path onPartition = part / "Feature_FTR";
        switch (how) {
        case SourceMount::imageOnThePartition: {
            const std::string loop = attachLoop((part / "inner.img").string());
            if (loop.empty() ||
                !mountWith({"mount", "-t", "ext2", "-o", "ro", loop, inner.string()}))
                return {};
            return inner / "Feature_FTR";
        }
        case SourceMount::imageServedByRelativeName:
            // The mount table names the image "inner.img", as fuse2fs was given it.
            if (!mountWith({"sh", "-c",
                            "cd " + shellQuoted(part.string()) +
                                " && exec fuse2fs inner.img -o ro " + shellQuoted(inner.string())},
                           inner.string()))
                return {};
            return inner / "Feature_FTR";
        case SourceMount::folderMountedInside: {
            const fs::path package = sampleOffTheDrive("outside");
            fs::create_directories(package / "Extra");
            if (!mountWith(
                    {"mount", "-t", "ext2", "-o", "ro", second, (package / "Extra").string()}))
                return {};
            return package;
        }
        case SourceMount::linkInside: {
            const fs::path package = sampleOffTheDrive("outside");
            fs::remove(package / "audio.mxf");
            fs::create_symlink(onPartition / "audio.mxf", package / "audio.mxf");
            return package;
        }
        case SourceMount::overlayLowerFolder: {
            const fs::path upper = m_root / "upper", work = m_root / "work",
                           merged = m_root / "merged";
            for (const fs::path &folder : {upper, work, merged})
                fs::create_directories(folder);
            if (!mountWith({"mount", "-t", "overlay", "overlay", "-o",
                            "lowerdir=" + onPartition.string() + ",upperdir=" + upper.string() +
                                ",workdir=" + work.string(),
                            merged.string()}))
                return {};
            return merged;
        }
        case SourceMount::bindfsFolder: {
            const fs::path view = m_root / "view";
            fs::create_directories(view);
            if (!mountWith({"bindfs", "-o", "ro", onPartition.string(), view.string()}))
                return {};
            return view;
        }
        default:
            return onPartition;
        }
    }

    // The package in a subvolume of a btrfs file system made over a disk of its own (not offered)
    // and the second partition, mounted from that other disk.
    fs::path onBtrfs(const std::string &second, const fs::path &part)
    {
        const fs::path folder = m_root / "other";
        fs::create_directories(folder);
        m_otherDisk = std::make_unique<LoopDevice>(folder, 128 * MiB);
        if (!m_otherDisk->isAttached()) {
            ADD_FAILURE() << "cannot attach a loop device: " << m_otherDisk->error();
            return {};
        }
        const std::string other = m_otherDisk->device();
        // The kernel forgets the devices it was told of once the file system is gone.
        m_undo.push_back([other, second] {
            Ext2Manager::runProcess({"btrfs", "device", "scan", "--forget", other});
            Ext2Manager::runProcess({"btrfs", "device", "scan", "--forget", second});
        });
        if (!run({"mkfs.btrfs", "-q", "-f", "-M", "-d", "single", "-m", "single", other, second}) ||
            !mountWith({"mount", "-t", "btrfs", "-o", "device=" + second, other, part.string()}) ||
            !run({"btrfs", "subvolume", "create", (part / "sub").string()}))
            return {};
        fs::copy(kSamples / "smpte_dcp_test1", part / "sub" / "Feature_FTR",
                 fs::copy_options::recursive);
        ::sync();
        Ext2Manager::runProcess({"umount", part.string()});
        m_undo.pop_back();
        if (!mountWith({"mount", "-t", "btrfs", "-o", "ro,device=" + second, other, part.string()}))
            return {};
        return part / "sub" / "Feature_FTR";
    }

    std::unique_ptr<LoopDevice> m_otherDisk;
    std::vector<std::function<void()>> m_undo;
};

} // namespace

// The disk that holds the package is never a destination: listed as holding it with every one of
// its partitions, never chosen (and given up when it turns out to hold a source handed over after
// the choice), never started on, refused by the format itself, and not a byte of it changes.
TEST_P(SourceOnTheDrive, IsNeverChosenStartedOnOrErased)
{
    const SourceCase c = GetParam();
    if (const std::string why = whyNot(c.mount); !why.empty())
        GTEST_SKIP() << why;
    LoopDevice *drive = attachDrive(64 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = packageOnTheDrive(*drive, c.mount);
    ASSERT_FALSE(source.empty());
    const std::vector<std::string> files = filesBelow(source);
    const QUrl sourceURL = QUrl::fromLocalFile(qpath(source));
    const std::string disk = drive->name(), first = disk + "p1", second = disk + "p2";
    const std::string before = corvella::sha1Base64(drive->image());

    const std::set<std::string> holding = Ext2Manager::disksHolding(source.string());
    for (const std::string &device : {disk, first, second})
        EXPECT_EQ(holding.count(device), 1u) << device;

    // The listing marks both partitions; neither can be chosen, so nothing can start.
    DeliverViewModel vm;
    vm.useSource(sourceURL);
    const auto listed = [](DeliverViewModel &model, const std::string &name) -> int {
        for (std::size_t i = 0; i < model.availableDisks().size(); ++i)
            if (model.availableDisks()[i].bsdName == name)
                return int(i);
        return -1;
    };
    const auto listingShows = [&](DeliverViewModel &model, const std::string &name) {
        return QTest::qWaitFor(
            [&] {
                if (model.listingsInProgress() == 0) {
                    if (listed(model, name) >= 0)
                        return true;
                    model.refreshDisks();
                }
                QTest::qWait(50);
                return false;
            },
            20000);
    };
    ASSERT_TRUE(listingShows(vm, second)) << second << " is not offered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.listingsInProgress() == 0; }, 20000));
    for (const std::string &partition : {first, second}) {
        const int index = listed(vm, partition);
        ASSERT_GE(index, 0) << partition;
        EXPECT_TRUE(vm.holdsSource(vm.availableDisks()[std::size_t(index)])) << partition;
        EXPECT_TRUE(vm.availableDisksList().at(index).toMap().value("holdsSource").toBool());
        vm.selectDisk(index);
        EXPECT_FALSE(vm.hasSelectedDisk()) << partition;
    }
    EXPECT_EQ(vm.wizardStep(), 1);
    vm.startDelivery();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_TRUE(vm.logLines().isEmpty());
    ASSERT_TRUE(waitForDeliveryEnd(240000)); // nothing else works on the drive meanwhile

    // Chosen before the package was handed over: given up once it is.
    {
        DeliverViewModel earlier;
        ASSERT_TRUE(listingShows(earlier, first));
        earlier.selectDisk(listed(earlier, first));
        ASSERT_TRUE(earlier.hasSelectedDisk());
        earlier.takeSource(sourceURL);
        ASSERT_TRUE(QTest::qWaitFor([&] { return earlier.listingsInProgress() == 0; }, 20000));
        EXPECT_FALSE(earlier.hasSelectedDisk());
        EXPECT_EQ(earlier.wizardStep(), 1);
        EXPECT_EQ(kindOf(earlier, DeliverStep::drivePick), Kind::pending);
    }

    // The format itself refuses, whichever partition it is given and whatever format.
    const DiskInfo chosen = vm.availableDisks()[std::size_t(listed(vm, first))];
    const std::string refusal =
        "Format failed: /dev/" + disk + " holds the source package; nothing was changed.";
    const auto expectRefused = [&](const std::function<void()> &format, const char *what) {
        try {
            format();
            ADD_FAILURE() << what << " went ahead";
        } catch (const Ext2Error &error) {
            EXPECT_EQ(error.description(), refusal) << what;
        }
    };
    expectRefused([&] { Ext2Manager::formatExt2(chosen, "X", source.string()); }, "ext2");
    expectRefused([&] { Ext2Manager::formatExt3(chosen, "X", source.string()); }, "ext3");
    expectRefused(
        [&] {
            Ext2Manager::formatExFAT(vm.availableDisks()[std::size_t(listed(vm, second))], "X",
                                     source.string());
        },
        "exFAT");

    // A run whose model did not see it (the look came too late) stops before its format writes
    // anything all the same: at the format's own refusal, or earlier where the check of the
    // source finds what it cannot deliver (a package folder that is read-only, a link in it that
    // leads onto the drive).
    {
        std::string stopsAt = refusal;
        try {
            SourceCheck::check(source, DriveSpace::planned(chosen, DriveFormat::ext2),
                               "/dev/" + chosen.bsdName, "ext2");
        } catch (const SourceCheckError &error) {
            stopsAt = error.what();
        }
        DeliverViewModel blind;
        DriveOperations operations = DriveOperations::system();
        operations.disksHoldingSource = [](const fs::path &) {
            return std::set<std::string>();
        };
        blind.setDriveOperations(operations);
        blind.useSource(sourceURL);
        ASSERT_TRUE(listingShows(blind, first));
        blind.selectDisk(listed(blind, first));
        ASSERT_TRUE(blind.hasSelectedDisk());
        runToEnd(blind);
        EXPECT_EQ(kindOf(blind, DeliverStep::format), Kind::failed);
        EXPECT_EQ(blind.stepState(DeliverStep::format).failureText(), stopsAt);
        EXPECT_EQ(logTexts(blind).last(),
                  QStringLiteral("✗ Format failed: ") + QString::fromStdString(stopsAt));
        EXPECT_EQ(kindOf(blind, DeliverStep::sourceHash), Kind::pending);
    }

    EXPECT_EQ(corvella::sha1Base64(drive->image()), before) << "the drive was written to";
    EXPECT_EQ(filesBelow(source), files);
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, SourceOnTheDrive,
    ::testing::Values(SourceCase{"kernel", SourceMount::kernel},
                      SourceCase{"fuse2fs", SourceMount::fuse},
                      SourceCase{"imageOnThePartition", SourceMount::imageOnThePartition},
                      SourceCase{"imageServedByRelativeName",
                                 SourceMount::imageServedByRelativeName},
                      SourceCase{"folderMountedInside", SourceMount::folderMountedInside},
                      SourceCase{"linkInside", SourceMount::linkInside},
                      SourceCase{"btrfsSubvolume", SourceMount::btrfsSubvolume},
                      SourceCase{"overlayLowerFolder", SourceMount::overlayLowerFolder},
                      SourceCase{"bindfsFolder", SourceMount::bindfsFolder},
                      SourceCase{"loopOnThePartition", SourceMount::loopOnThePartition}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(DeliveryOnLoopDevice, ACopyHeldInMemoryByAnotherProgramIsNeverVerified)
{
    LoopDevice *drive = attachDrive(128 * MiB);
    ASSERT_NE(drive, nullptr);
    const fs::path source = writePackage(m_root / "in" / "Synthetic_FTR", 30, 64 * 1024);
    // After the copy, a byte changes on the drive while another program keeps the file mapped:
    // its pages cannot be dropped, and a list made now would read them, not the drive.
    struct Mapping
    {
        void *at = MAP_FAILED;
        std::size_t length = 0;
        ~Mapping()
        {
            if (at != MAP_FAILED)
                ::munmap(at, length);
        }
    };
    auto held = std::make_shared<Mapping>();
    fs::path file;
    DeliverViewModel vm;
    vm.setDriveOperations(withCopy([drive, held, &file](const fs::path &from, const fs::path &to,
                                                        const CopyProgress &progress) {
        DirectoryCopy::copyDirectory(from, to, progress);
        file = to / "reel7.mxf";
        corruptOnDevice(drive->image(), file);
        const int descriptor = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(descriptor, 0);
        held->length = fs::file_size(file);
        held->at = ::mmap(nullptr, held->length, PROT_READ, MAP_SHARED, descriptor, 0);
        ::close(descriptor);
        ASSERT_NE(held->at, MAP_FAILED);
        volatile unsigned char sum = 0;
        for (std::size_t at = 0; at < held->length; at += 4096)
            sum = sum + static_cast<const unsigned char *>(held->at)[at];
    }));
    ASSERT_NO_FATAL_FAILURE(prepare(vm, source, *drive, "ext2"));
    runToEnd(vm);

    const std::string failure = "The copy could not be read back from the drive: " + file.string() +
                                " stays in memory; another program may be using it.";
    EXPECT_EQ(kindOf(vm, DeliverStep::destHash), Kind::failed);
    EXPECT_EQ(vm.stepState(DeliverStep::destHash).failureText(), failure);
    EXPECT_TRUE(logTexts(vm).contains(QStringLiteral("✗ Destination hash failed: ") +
                                      QString::fromStdString(failure)))
        << logTexts(vm).join(u'\n').toStdString();
    EXPECT_FALSE(vm.hasCompareResult());
    EXPECT_EQ(kindOf(vm, DeliverStep::verify), Kind::pending);
}

namespace {

// A delivery made as an ordinary user (OrdinaryUser.h): the root test attaches the drive, gives
// its image to the user (who changes a byte in it, as a drive that garbles a write would) and runs
// the same test as that user, who delivers onto the drive through the real drive tools; their
// administrator runs are done by the stand-in for the password prompt.
struct UserCase
{
    const char *name;
    const char *format;
    bool fuse2fs;         // ext2/ext3 mounted by fuse2fs instead of the kernel
    bool mayOpen = false; // the user may open the whole disk's device node, as the disk group may
};

void PrintTo(const UserCase &c, std::ostream *os)
{
    *os << c.name;
}

bool exFATThroughFuse()
{
    std::ifstream table("/proc/filesystems");
    const std::string kinds((std::istreambuf_iterator<char>(table)), {});
    return kinds.find("exfat") == std::string::npos;
}

class AsAnOrdinaryUser : public ::testing::TestWithParam<UserCase>
{
protected:
    void SetUp() override
    {
        const UserCase &c = GetParam();
        if (std::string(c.format) == "exFAT")
            if (const std::string why = LoopDevice::whyNoExFAT(); !why.empty())
                GTEST_SKIP() << why;
        if (c.fuse2fs && !haveFuse2fs())
            GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";
        if (ordinaryuser::isChild()) {
            m_device = ordinaryuser::given("DEVICE");
            m_image = ordinaryuser::given("IMAGE");
            ASSERT_FALSE(m_device.empty());
            ASSERT_TRUE(m_dir.isValid());
            m_root = fs::path(m_dir.path().toStdString());
            qputenv("CORVELLA_TEST_DISKS", QByteArray::fromStdString(m_device));
            ordinaryuser::usePrompt();
            return;
        }
        if (const std::string why = LoopDevice::whyUnavailable(); !why.empty())
            GTEST_SKIP() << "Deliveries as an ordinary user are not tried here: " << why;
        m_user = std::make_unique<ordinaryuser::Parent>();
        if (const std::string &why = m_user->whyUnavailable(); !why.empty())
            GTEST_SKIP() << "Deliveries as an ordinary user are not tried here: " << why;
        m_drive = std::make_unique<LoopDevice>(m_user->sharedFolder(), 128 * MiB);
        ASSERT_TRUE(m_drive->isAttached()) << m_drive->error();
        m_user->give(m_drive->image());
        if (c.mayOpen) {
            // Given to the user's group as a disk group owns a drive; given back before the
            // device is detached, since the node outlives it.
            struct stat node
            {};
            ASSERT_EQ(::stat(m_drive->device().c_str(), &node), 0);
            m_node = node;
            ASSERT_EQ(::chown(m_drive->device().c_str(), node.st_uid, m_user->gid()), 0);
            ASSERT_EQ(::chmod(m_drive->device().c_str(), 0660), 0);
        }
    }

    void TearDown() override
    {
        if (ordinaryuser::isChild()) {
            waitForDeliveryEnd(60000);
            ordinaryuser::forgetPrompt();
            qunsetenv("CORVELLA_TEST_DISKS");
        }
        if (m_node) {
            EXPECT_EQ(::chown(m_drive->device().c_str(), m_node->st_uid, m_node->st_gid), 0);
            EXPECT_EQ(::chmod(m_drive->device().c_str(), m_node->st_mode & 07777), 0);
        }
        m_drive.reset(); // unmounted and detached before the user's folder goes
        m_user.reset();
    }

    // In the root test: runs this test as the user and takes its verdict.
    void runAsTheUser()
    {
        const ordinaryuser::Parent::Outcome outcome = m_user->runThisTest(
            {{"DEVICE", m_drive->device()}, {"IMAGE", m_drive->image().string()}});
        if (outcome.skipped)
            GTEST_SKIP() << outcome.output;
        EXPECT_TRUE(outcome.passed) << "as user " << m_user->uid() << ":\n" << outcome.output;
    }

    std::string diskName() const { return fs::path(m_device).filename().string(); }

    // In the user's test: the drive tools, with fuse2fs where the case asks for it and `afterCopy`
    // done on the drive once the copy is complete.
    DriveOperations operations(std::function<void(const fs::path &copy)> afterCopy) const
    {
        DriveOperations operations = DriveOperations::system();
        operations.copyDirectory = [afterCopy](const fs::path &from, const fs::path &to,
                                               const CopyProgress &progress) {
            DirectoryCopy::copyDirectory(from, to, progress);
            afterCopy(to);
        };
        return GetParam().fuse2fs ? throughFuse2fs(operations) : operations;
    }

    // The user is who the case says: not root, and unable to open the drive's device node unless
    // the case gives it to the user's group.
    void expectOrdinaryUser() const
    {
        EXPECT_NE(::geteuid(), 0u);
        const int descriptor = ::open(m_device.c_str(), O_RDONLY);
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        if (GetParam().mayOpen) {
            EXPECT_GE(descriptor, 0) << "the user may not open " << m_device;
            return;
        }
        EXPECT_LT(descriptor, 0) << "the user may open " << m_device;
        EXPECT_EQ(error, EACCES);
    }

    // Parent only; the user is removed after the drive.
    std::unique_ptr<ordinaryuser::Parent> m_user;
    std::unique_ptr<LoopDevice> m_drive;
    std::optional<struct stat> m_node; // the device node as it was, when the case gives it away
    // Child only.
    QTemporaryDir m_dir;
    fs::path m_root;
    std::string m_device;
    fs::path m_image;
};

} // namespace

TEST_P(AsAnOrdinaryUser, AByteChangedOnTheDriveIsFoundInTheCopyReadFromTheDrive)
{
    if (!ordinaryuser::isChild())
        return runAsTheUser();
    expectOrdinaryUser();
    const fs::path source = writePackage(m_root / "in" / "Synthetic_FTR", 30, 64 * 1024);
    const std::int64_t packageBytes = bytesBelow(source);
    DeliverViewModel vm;
    vm.setDriveOperations(operations([this](const fs::path &copy) {
        corruptOnDevice(m_image, copy / "reel7.mxf");
        // A user who may open the device drops its cache without asking the administrator.
        if (GetParam().mayOpen)
            ordinaryuser::usePrompt(true);
    }));
    ASSERT_NO_FATAL_FAILURE(chooseAll(vm, source, diskName(), GetParam().format));
    const DestinationReads reads(vm, diskName());
    runToEnd(vm);

    EXPECT_EQ(kindOf(vm, DeliverStep::destHash), Kind::done)
        << vm.stepState(DeliverStep::destHash).failureText();
    ASSERT_TRUE(vm.hasCompareResult()) << logTexts(vm).join(u'\n').toStdString();
    EXPECT_FALSE(vm.compareMatched());
    const QStringList texts = logTexts(vm);
    const qsizetype summary = texts.indexOf(QStringLiteral("✗ 1 mismatch found (30 files OK)."));
    ASSERT_GE(summary, 0) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.value(summary + 1), QStringLiteral("  HASH ≠:  reel7.mxf"));
    // Every byte of the copy came from the drive.
    ASSERT_TRUE(reads.bytes().has_value());
    EXPECT_GE(*reads.bytes(), packageBytes);
}

INSTANTIATE_TEST_SUITE_P(EachFormat, AsAnOrdinaryUser,
                         ::testing::Values(UserCase{"ext2_kernel", "ext2", false},
                                           UserCase{"ext2_fuse2fs", "ext2", true},
                                           UserCase{"ext3_kernel", "ext3", false},
                                           UserCase{"exFAT", "exFAT", false},
                                           UserCase{"ext2_fuse2fs_disk_group", "ext2", true, true}),
                         [](const auto &test) { return std::string(test.param.name); });

namespace {

// Sources an ordinary user may not read or write, which root could.
class AsAnOrdinaryUserChoosingASource : public AsAnOrdinaryUser
{};

} // namespace

TEST_P(AsAnOrdinaryUserChoosingASource, WhatTheUserCannotReadOrWriteStopsBeforeTheDrive)
{
    if (!ordinaryuser::isChild())
        return runAsTheUser();
    expectOrdinaryUser();
    struct Case
    {
        const char *name;
        std::function<fs::path(const fs::path &source)> make; // returns the path refused
        const char *cause;
    };
    const Case cases[] = {
        {"a file that cannot be read",
         [](const fs::path &source) {
             fs::permissions(source / "reel2.mxf", fs::perms::none);
             return source / "reel2.mxf";
         },
         "Cannot open %1: Permission denied"},
        {"a package whose folder cannot be written",
         [](const fs::path &source) {
             fs::permissions(source, fs::perms::owner_write, fs::perm_options::remove);
             return source / "source.mhl";
         },
         "Cannot write %1: Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source =
            writePackage(m_root / "in" / (std::string(c.name).substr(2, 6) + "_FTR"), 3, 64 * 1024);
        const fs::path refused = c.make(source);
        const std::string marker = markStart(m_image);
        DeliverViewModel vm;
        ASSERT_NO_FATAL_FAILURE(chooseAll(vm, source, diskName(), GetParam().format));
        runToEnd(vm);
        const QString cause = QStringLiteral("The source cannot be delivered: ") +
                              QString::fromLatin1(c.cause).arg(qpath(refused)) +
                              QStringLiteral("; nothing was changed.");
        EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::failed);
        EXPECT_EQ(vm.stepState(DeliverStep::format).failureText(), cause.toStdString());
        EXPECT_EQ(logTexts(vm), QStringList{QStringLiteral("✗ Format failed: ") + cause});
        EXPECT_TRUE(startOf(m_image) == marker) << "the drive was written to";
        fs::permissions(source, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_FALSE(fs::exists(source / "source.mhl"));
    }
}

INSTANTIATE_TEST_SUITE_P(OnExt2, AsAnOrdinaryUserChoosingASource,
                         ::testing::Values(UserCase{"ext2_kernel", "ext2", false}),
                         [](const auto &test) { return std::string(test.param.name); });

namespace {

// Drives whose file system is served by a program in user space, which reads the device through
// the device's cache: only the administrator can drop that for the user.
class AsAnOrdinaryUserOnFuse : public AsAnOrdinaryUser
{};

} // namespace

TEST_P(AsAnOrdinaryUserOnFuse, ADismissedPromptForTheReadBackEndsWithoutAVerdict)
{
    if (std::string(GetParam().format) == "exFAT" && !exFATThroughFuse())
        GTEST_SKIP() << "the kernel mounts exFAT here, so reading it back needs no administrator";
    if (!ordinaryuser::isChild())
        return runAsTheUser();
    expectOrdinaryUser();
    const fs::path source = writePackage(m_root / "in" / "Synthetic_FTR", 30, 64 * 1024);
    DeliverViewModel vm;
    // The format's and the mount's prompts were answered; the one after the copy is dismissed.
    vm.setDriveOperations(operations([](const fs::path &) { ordinaryuser::usePrompt(true); }));
    ASSERT_NO_FATAL_FAILURE(chooseAll(vm, source, diskName(), GetParam().format));
    runToEnd(vm);

    const std::string failure = "The copy could not be read back from the drive: Administrator "
                                "privileges were denied.";
    EXPECT_EQ(kindOf(vm, DeliverStep::copy), Kind::done);
    EXPECT_EQ(kindOf(vm, DeliverStep::destHash), Kind::failed);
    EXPECT_EQ(vm.stepState(DeliverStep::destHash).failureText(), failure);
    EXPECT_EQ(kindOf(vm, DeliverStep::verify), Kind::pending);
    EXPECT_FALSE(vm.hasCompareResult());
    const QStringList texts = logTexts(vm);
    EXPECT_TRUE(texts.contains(QStringLiteral("✗ Destination hash failed: ") +
                               QString::fromStdString(failure)))
        << texts.join(u'\n').toStdString();
    EXPECT_FALSE(texts.join(u'\n').contains(QStringLiteral("verified")));
    EXPECT_FALSE(texts.contains(QStringLiteral("✓ Destination MHL: destination.mhl  (31 files)")));
}

// A program that reads the copy while its device's cache is still full (a file manager's
// preview, here just before the administrator run that drops that cache) fills the copy's pages
// from the cache again: the list still reads the drive, and a byte the drive garbled is found.
TEST_P(AsAnOrdinaryUserOnFuse, AReadBeforeTheDevicesCacheIsDroppedIsNotWhatTheListReads)
{
    if (std::string(GetParam().format) == "exFAT" && !exFATThroughFuse())
        GTEST_SKIP() << "the kernel mounts exFAT here, so reading it back needs no administrator";
    if (!ordinaryuser::isChild())
        return runAsTheUser();
    expectOrdinaryUser();
    const fs::path source = writePackage(m_root / "in" / "Synthetic_FTR", 30, 64 * 1024);
    DeliverViewModel vm;
    vm.setDriveOperations(operations([this](const fs::path &copy) {
        corruptOnDevice(m_image, copy / "reel7.mxf");
        // The prompt of the read-back is answered once the file has been read.
        const fs::path prompt = m_root / "reading-prompt";
        std::ofstream(prompt) << "#!/bin/sh\ncat " << shellQuoted((copy / "reel7.mxf").string())
                              << " >/dev/null\nexec " << shellQuoted(ordinaryuser::given("PKEXEC"))
                              << " \"$@\"\n";
        fs::permissions(prompt, fs::perms::owner_all);
        PrivilegeRoute::overrideForTests(PrivilegeRoute{false, prompt.string()});
    }));
    ASSERT_NO_FATAL_FAILURE(chooseAll(vm, source, diskName(), GetParam().format));
    runToEnd(vm);

    EXPECT_EQ(kindOf(vm, DeliverStep::destHash), Kind::done)
        << vm.stepState(DeliverStep::destHash).failureText();
    const QStringList texts = logTexts(vm);
    const qsizetype summary = texts.indexOf(QStringLiteral("✗ 1 mismatch found (30 files OK)."));
    ASSERT_GE(summary, 0) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.value(summary + 1), QStringLiteral("  HASH ≠:  reel7.mxf"));
}

INSTANTIATE_TEST_SUITE_P(EachFuseFormat, AsAnOrdinaryUserOnFuse,
                         ::testing::Values(UserCase{"ext2_fuse2fs", "ext2", true},
                                           UserCase{"exFAT", "exFAT", false}),
                         [](const auto &test) { return std::string(test.param.name); });

namespace {

// Ejects by an ordinary user, whose drive only the administrator may unmount.
class AsAnOrdinaryUserEjecting : public AsAnOrdinaryUser
{};

} // namespace

TEST_P(AsAnOrdinaryUserEjecting, ADriveInUseOrARefusedPromptStaysMountedAndSaysWhy)
{
    if (!ordinaryuser::isChild())
        return runAsTheUser();
    expectOrdinaryUser();
    const fs::path source = writePackage(m_root / "in" / "Synthetic_FTR", 3, 64 * 1024);
    DeliverViewModel vm;
    vm.setDriveOperations(operations([](const fs::path &) {}));
    ASSERT_NO_FATAL_FAILURE(chooseAll(vm, source, diskName(), GetParam().format));
    runToEnd(vm);
    ASSERT_TRUE(vm.compareMatched()) << logTexts(vm).join(u'\n').toStdString();
    const QUrl mount = vm.mountPoint();
    ASSERT_FALSE(mount.isEmpty());
    const QString path = qpath(localPath(mount));

    // A shell of the user's left in the drive: the administrator's unmount finds it busy.
    {
        ProgramAtWork program(localPath(mount));
        ASSERT_TRUE(program.isAtWork());
        vm.ejectDrive();
        ASSERT_TRUE(waitForDeliveryEnd(60000));
        EXPECT_EQ(vm.mountPoint(), mount);
        EXPECT_EQ(vm.ejectProblem(),
                  path + QStringLiteral(" is still in use; it was not ejected. Still using it: ") +
                      named(program) + QStringLiteral("."));
    }

    // The password prompt dismissed: nothing is unmounted.
    ordinaryuser::usePrompt(true);
    vm.ejectDrive();
    ASSERT_TRUE(waitForDeliveryEnd(60000));
    EXPECT_EQ(vm.mountPoint(), mount);
    EXPECT_EQ(vm.ejectProblem(),
              path + QStringLiteral(" was not ejected: Administrator privileges were denied."));
    EXPECT_TRUE(Ext2Manager::findMountPoint(diskName()).has_value());

    ordinaryuser::usePrompt();
    vm.ejectDrive();
    ASSERT_TRUE(waitForDeliveryEnd(60000));
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    EXPECT_TRUE(vm.ejectProblem().isEmpty());
    EXPECT_FALSE(Ext2Manager::findMountPoint(diskName()).has_value());
}

INSTANTIATE_TEST_SUITE_P(EachExtMount, AsAnOrdinaryUserEjecting,
                         ::testing::Values(UserCase{"ext2_kernel", "ext2", false},
                                           UserCase{"ext2_fuse2fs", "ext2", true}),
                         [](const auto &test) { return std::string(test.param.name); });
