/*
 * Checks the texts of a setup sheet for macOS and Linux: which rows it shows for a given install
 * status, the terminal instructions it offers, and the two addresses that settings can override.
 * The row tests are table driven: each case pairs a platform's texts and a status with three
 * expected rows, built by small helper functions so that a case states just what varies. The
 * remaining tests compare whole strings, since people paste these commands into a shell. The
 * settings test writes to the real QSettings store, so it clears its two keys before and after.
 */
#include "SetupSheetTexts.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

namespace {

constexpr Ext2DepsStatus kNothing{false, false, false};
// The middle flag is the FUSE layer's: with it alone set, the second row is the one expected as
// installed.
constexpr Ext2DepsStatus kFuseOnly{false, true, false};
constexpr Ext2DepsStatus kEverything{true, true, true};

// Expected only while macFUSE is missing. The host named here is that of the default download
// page; another page changes it, as the instructions test below checks.
const QString kMacFUSENote =
    u"⚠ Download it from macfuse.github.io or run the command above. Then approve it in System "
    u"Settings → Privacy & Security and restart. If Homebrew says it's already installed, run: "
    u"brew reinstall --cask macfuse"_qs;
const QString kBrewE2fsprogs = u"brew install e2fsprogs"_qs;
const QString kAptE2fsprogs = u"sudo apt install e2fsprogs"_qs;
// The title is the bare host, without the scheme or the trailing slash of the address.
const DepRow::Link kMacFUSELink{u"macfuse.github.io"_qs, QUrl(u"https://macfuse.github.io/"_qs)};

// One platform and status with the rows they must give, in display order: the formatting tool, the
// FUSE layer, then the mounting tool that depends on it.
struct RowsCase
{
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest demands.
    const char *name;
    SetupSheetTexts texts;
    Ext2DepsStatus status;
    std::array<DepRow, 3> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RowsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RowsCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetupSheetRowsTest : public ::testing::TestWithParam<RowsCase>
{};

TEST_P(SetupSheetRowsTest, RowsForTheStatus)
{
    const std::array<DepRow, 3> rows = GetParam().texts.rows(GetParam().status);
    // Both arrays have three elements by type, so one index serves both. Fields are compared one
    // at a time so that a failure names the field, and the trace adds the row.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(GetParam().expected[i].name.toStdString());
        const DepRow &row = rows[i];
        const DepRow &expected = GetParam().expected[i];
        EXPECT_EQ(row.name, expected.name);
        EXPECT_EQ(row.purpose, expected.purpose);
        EXPECT_EQ(row.installed, expected.installed);
        EXPECT_EQ(row.command, expected.command);
        EXPECT_EQ(row.note, expected.note);
        EXPECT_EQ(row.link, expected.link);
    }
}

// The command is a parameter because the package manager differs by platform. It is expected even
// when the tool is installed.
DepRow e2fsprogs(bool installed, const QString &command)
{
    return {u"e2fsprogs"_qs, u"Provides mkfs.ext2 — formats the drive"_qs,
            installed,       command,
            std::nullopt,    std::nullopt};
}

// Being installed removes just the note; the command and the link stay.
DepRow macFUSE(bool installed)
{
    return {u"macFUSE"_qs,
            u"File system support — required by fuse-ext2"_qs,
            installed,
            u"brew install --cask macfuse"_qs,
            installed ? std::nullopt : std::optional(kMacFUSENote),
            kMacFUSELink};
}

// There is no command, because this tool is built from source. The note is passed in since it
// depends on macFUSE too: missing macFUSE asks for that first, macFUSE alone points to the build
// instructions, and an installed tool has none.
DepRow macFuseExt2(bool installed, std::optional<QString> note)
{
    return {u"fuse-ext2"_qs, u"Mounts ext2/ext3 drives so macOS can read/write them"_qs,
            installed,       std::nullopt,
            std::move(note), std::nullopt};
}

DepRow linuxFUSE(bool installed)
{
    return {u"FUSE"_qs,
            u"File system support — required by fuse2fs"_qs,
            installed,
            u"sudo modprobe fuse"_qs,
            installed ? std::nullopt
                      : std::optional(u"⚠ /dev/fuse is missing: the kernel's FUSE module is not "
                                      u"loaded. Run the command above; in a container or "
                                      u"virtual machine, give it access to /dev/fuse."_qs),
            std::nullopt};
}

// Unlike its macOS counterpart this row always has a command, so once FUSE is there a missing
// fuse2fs needs no note.
DepRow linuxFuse2fs(bool installed, std::optional<QString> note)
{
    return {u"fuse2fs"_qs,   u"Mounts ext2/ext3 drives where the kernel cannot mount them"_qs,
            installed,       u"sudo apt install fuse2fs"_qs,
            std::move(note), std::nullopt};
}

// Three statuses for each platform. The lambda turns the case name into the test name, as in
// BothPlatforms/SetupSheetRowsTest.RowsForTheStatus/macOSNothing.
INSTANTIATE_TEST_SUITE_P(
    BothPlatforms, SetupSheetRowsTest,
    ::testing::Values(
        RowsCase{"macOSNothing",
                 SetupSheetTexts::macOS(),
                 kNothing,
                 {e2fsprogs(false, kBrewE2fsprogs), macFUSE(false),
                  macFuseExt2(false, u"Install macFUSE first — fuse-ext2 builds against it."_qs)}},
        RowsCase{"macOSOnlyMacFUSE",
                 SetupSheetTexts::macOS(),
                 kFuseOnly,
                 {e2fsprogs(false, kBrewE2fsprogs), macFUSE(true),
                  macFuseExt2(false, u"Built from source — click Open Terminal Instructions for "
                                     u"the commands."_qs)}},
        RowsCase{"macOSEverything",
                 SetupSheetTexts::macOS(),
                 kEverything,
                 {e2fsprogs(true, kBrewE2fsprogs), macFUSE(true), macFuseExt2(true, std::nullopt)}},
        RowsCase{"LinuxNothing",
                 SetupSheetTexts::linuxSystem(),
                 kNothing,
                 {e2fsprogs(false, kAptE2fsprogs), linuxFUSE(false),
                  linuxFuse2fs(false, u"Load FUSE first — fuse2fs mounts drives through it."_qs)}},
        RowsCase{
            "LinuxOnlyFUSE",
            SetupSheetTexts::linuxSystem(),
            kFuseOnly,
            {e2fsprogs(false, kAptE2fsprogs), linuxFUSE(true), linuxFuse2fs(false, std::nullopt)}},
        RowsCase{
            "LinuxEverything",
            SetupSheetTexts::linuxSystem(),
            kEverything,
            {e2fsprogs(true, kAptE2fsprogs), linuxFUSE(true), linuxFuse2fs(true, std::nullopt)}}),
    [](const ::testing::TestParamInfo<RowsCase> &test) { return std::string(test.param.name); });

TEST(SetupSheetTexts, MacOSTerminalInstructionsCarryTheElevenCommands)
{
    // Addresses other than the defaults prove that the texts insert what they are given.
    const SetupSheetTexts texts = SetupSheetTexts::macOS(QUrl(u"https://example.org/macfuse"_qs),
                                                         u"https://example.org/fuse-ext2.git"_qs);
    // split() keeps empty parts, so the eleven lines are nine commands and the two blank lines
    // that group them, at 1 and 6.
    const QStringList lines = texts.commands().split(u'\n');
    // Must be an ASSERT: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], u"brew install e2fsprogs autoconf automake libtool pkg-config");
    EXPECT_EQ(lines[1], u"");
    EXPECT_EQ(lines[2], u"export PKG_CONFIG_PATH=\"$(brew --prefix e2fsprogs)/lib/pkgconfig:"
                        u"$(brew --prefix)/lib/pkgconfig:/usr/local/lib/pkgconfig\"");
    EXPECT_EQ(lines[3], u"export CPPFLAGS=\"-I$(brew --prefix e2fsprogs)/include -I$(brew "
                        u"--prefix)/include -I/usr/local/include\"");
    // Expands $CPPFLAGS, so it has to come after the line that exports it.
    EXPECT_EQ(lines[4], u"export CFLAGS=\"$CPPFLAGS -DFUSE_USE_VERSION=29 -D_FILE_OFFSET_BITS=64 "
                        u"-Wno-int-conversion -Wno-implicit-function-declaration "
                        u"-Wno-incompatible-pointer-types\"");
    EXPECT_EQ(lines[5], u"export LDFLAGS=\"-L$(brew --prefix e2fsprogs)/lib -L$(brew --prefix)/lib "
                        u"-L/usr/local/lib -F/Library/Filesystems/macfuse.fs/Contents/Resources\"");
    EXPECT_EQ(lines[6], u"");
    // git refuses to clone into a folder that exists and is not empty, so the removal lets the
    // commands be run a second time.
    EXPECT_EQ(lines[7], u"rm -rf /tmp/fuse-ext2 && git clone --depth 1 "
                        u"https://example.org/fuse-ext2.git /tmp/fuse-ext2");
    EXPECT_EQ(lines[8], u"cd /tmp/fuse-ext2 && ./autogen.sh && ./configure --prefix=/usr/local");
    EXPECT_EQ(lines[9], u"make -j$(sysctl -n hw.logicalcpu) fuse-ext2 fuse-ext2.probe");
    EXPECT_EQ(lines[10], u"sudo install -m 755 fuse-ext2 fuse-ext2.probe /usr/local/bin/");

    EXPECT_EQ(texts.instructions(),
              u"1. Install macFUSE yourself — download it from https://example.org/macfuse, or "
              u"run \"brew install --cask macfuse\" in Terminal. Approve it in System Settings → "
              u"Privacy & Security, then restart your Mac. (If Homebrew says it's already "
              u"installed but it shows Missing here, run \"brew reinstall --cask macfuse\".)\n\n"
              u"2. Then build e2fsprogs + fuse-ext2 with these Terminal commands (fuse-ext2 isn't "
              u"in Homebrew, so it's built from source):\n\n"_qs);
    // The commands follow the instructions directly, which is why those must end with a blank line
    // of their own.
    EXPECT_EQ(texts.terminalInstructions(),
              texts.instructions() + texts.commands() +
                  u"\n\nThese are free third-party tools, not part of Corvella Delivery; each is "
                  u"covered by its own license."_qs);
    // The download page's host is the link's title and is named in the note.
    EXPECT_EQ(texts.rows(kNothing)[1].link->title, u"example.org");
    EXPECT_TRUE(texts.rows(kNothing)[1].note->startsWith(u"⚠ Download it from example.org or"));
}

TEST(SetupSheetTexts, LinuxTerminalInstructionsCarryTheDebianCommands)
{
    const SetupSheetTexts texts = SetupSheetTexts::linuxSystem();
    EXPECT_EQ(texts.commands(),
              u"sudo modprobe fuse\nsudo apt update\nsudo apt install e2fsprogs fuse2fs");
    // Start and end are checked apart here; the macOS test pins the full text.
    EXPECT_TRUE(texts.terminalInstructions().startsWith(texts.instructions() + texts.commands()));
    EXPECT_TRUE(texts.instructions().endsWith(u":\n\n"));
    EXPECT_TRUE(texts.terminalInstructions().endsWith(SetupSheetTexts::closing()));
}

// The two addresses come from the settings, read afresh each time; a value that is not a plain
// web address (or that a shell would not take as it stands) leaves the default.
TEST(SetupSheetTexts, AddressesComeFromTheSettings)
{
    QSettings settings;
    const QString pageKey = QString::fromLatin1(SetupSheetTexts::kMacFUSEDownloadURLKey);
    const QString sourceKey = QString::fromLatin1(SetupSheetTexts::kFuseExt2SourceURLKey);
    const QUrl defaultPage(QString::fromLatin1(SetupSheetTexts::kDefaultMacFUSEDownloadURL));
    const QString defaultSource = QString::fromLatin1(SetupSheetTexts::kDefaultFuseExt2SourceURL);

    // Values left from an earlier run would otherwise hide the defaults.
    settings.remove(pageKey);
    settings.remove(sourceKey);
    EXPECT_EQ(SetupSheetTexts::platformTexts().macFUSEDownloadURL, defaultPage);
    EXPECT_EQ(SetupSheetTexts::platformTexts().fuseExt2SourceURL, defaultSource);

    settings.setValue(pageKey, u"https://mirror.example.net/macfuse/"_qs);
    settings.setValue(sourceKey, u"https://git.example.net/team/fuse-ext2.git"_qs);
    EXPECT_EQ(SetupSheetTexts::platformTexts().macFUSEDownloadURL,
              QUrl(u"https://mirror.example.net/macfuse/"_qs));
    EXPECT_EQ(SetupSheetTexts::platformTexts().fuseExt2SourceURL,
              u"https://git.example.net/team/fuse-ext2.git");

    // The page is opened as a link, so other schemes and text that is no address must fall back to
    // the default.
    for (const QString &bad :
         {u"javascript:alert(1)"_qs, u"file:///etc/passwd"_qs, u"not an address"_qs, u""_qs}) {
        SCOPED_TRACE(bad.toStdString());
        settings.setValue(pageKey, bad);
        EXPECT_EQ(SetupSheetTexts::platformTexts().macFUSEDownloadURL, defaultPage);
    }
    // The source address is held to more, because it goes unquoted into the git clone line: a
    // semicolon would start a second command, $(id) would be run by the shell and a lone quote
    // would swallow what follows. The last two have no web scheme.
    for (const QString &bad :
         {u"https://example.net/x.git; rm -rf ~"_qs, u"https://example.net/$(id).git"_qs,
          u"https://example.net/a'b.git"_qs, u"git@example.net:x.git"_qs,
          u"ftp://example.net/x"_qs}) {
        SCOPED_TRACE(bad.toStdString());
        settings.setValue(sourceKey, bad);
        EXPECT_EQ(SetupSheetTexts::platformTexts().fuseExt2SourceURL, defaultSource);
    }
    settings.remove(pageKey);
    settings.remove(sourceKey);
}

} // namespace
