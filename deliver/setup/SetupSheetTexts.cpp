/*
 * Builds the texts that tell a user which drive tools are present and how to get the missing ones,
 * with one wording for macOS and one for Linux. A value carries a platform and two addresses,
 * filled in by one of three factories; the one that reads QSettings checks each stored address and
 * falls back to a built-in one. The rows and the instructions are then put together from those
 * fields, the rows also from the status passed in. The commands are only text for the user to run.
 */
#include "SetupSheetTexts.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

// Each byte becomes one character, so the constants passed in must be Latin-1; a multi-byte UTF-8
// character would come out as several.
QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

// Turns down text without a scheme, a file: URL and a URL with no host. QUrl lowercases the scheme
// when it parses, so "HTTPS" passes too.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty();
}

QUrl downloadPageSetting(const QSettings &settings)
{
    // A missing setting reads as an empty string, whose QUrl is invalid, so the default is used.
    // StrictMode makes a malformed address invalid where the default mode would try to repair it.
    const QUrl url(settings.value(latin1(SetupSheetTexts::kMacFUSEDownloadURLKey)).toString(),
                   QUrl::StrictMode);
    return isWebAddress(url) ? url : QUrl(latin1(SetupSheetTexts::kDefaultMacFUSEDownloadURL));
}

// The address goes into a command line the user pastes into a shell, so it may hold only
// characters that the shell takes as they are.
QString sourceAddressSetting(const QSettings &settings)
{
    const QString text = settings.value(latin1(SetupSheetTexts::kFuseExt2SourceURLKey)).toString();
    // isLetterOrNumber() also accepts letters such as "é", hence the ASCII bound. Spaces, quotes,
    // "$", "&", ";", "?" and "#" are not in the set, so an address with a query falls back to the
    // default.
    const auto shellSafe = [](QChar c) {
        return (c.unicode() < 0x80 && c.isLetterOrNumber()) ||
               QStringView(u"._~:/@%+=,-").contains(c);
    };
    // all_of is true for an empty text, so it is the address test that sends a missing setting to
    // the default. It also makes the text start with http or https, so git cannot take it for an
    // option.
    if (std::all_of(text.begin(), text.end(), shellSafe) &&
        isWebAddress(QUrl(text, QUrl::StrictMode)))
        return text;
    return latin1(SetupSheetTexts::kDefaultFuseExt2SourceURL);
}

// The e2fsprogs row, the same everywhere but for the command that installs it.
DepRow e2fsprogsRow(bool installed, const QString &command)
{
    // The last two values are the note and the link, which this row never has. The command stays
    // even when the tool is installed.
    return {u"e2fsprogs"_qs, u"Provides mkfs.ext2 — formats the drive"_qs,
            installed,       command,
            std::nullopt,    std::nullopt};
}

} // namespace

// Both addresses are taken as given. The source address goes unquoted into the git line of
// commands(), so it must hold only characters the shell takes literally.
SetupSheetTexts SetupSheetTexts::macOS(const QUrl &downloadURL, const QString &sourceURL)
{
    return {Platform::macOS, downloadURL, sourceURL};
}

SetupSheetTexts SetupSheetTexts::linuxSystem()
{
    return {Platform::linuxSystem, QUrl(latin1(kDefaultMacFUSEDownloadURL)),
            latin1(kDefaultFuseExt2SourceURL)};
}

SetupSheetTexts SetupSheetTexts::platformTexts()
{
    // A default-constructed QSettings finds its store by the application's organization and
    // application names, so these must be set before this call.
    const QSettings settings;
    SetupSheetTexts texts;
#if defined(__APPLE__)
    texts.platform = Platform::macOS;
#else
    texts.platform = Platform::linuxSystem;
#endif
    texts.macFUSEDownloadURL = downloadPageSetting(settings);
    texts.fuseExt2SourceURL = sourceAddressSetting(settings);
    return texts;
}

// On Linux the macFUSE flag stands for /dev/fuse and the fuseExt2 flag for fuse2fs. With fuseExt2
// false and macFUSE true, macOS still shows a note, as its row has no command, while Linux shows
// the command alone.
std::array<DepRow, 3> SetupSheetTexts::rows(const Ext2DepsStatus &status) const
{
    if (platform == Platform::macOS) {
        const QString host = macFUSEDownloadURL.host();
        return {
            e2fsprogsRow(status.e2fsprogs, u"brew install e2fsprogs"_qs),
            DepRow{u"macFUSE"_qs, u"File system support — required by fuse-ext2"_qs, status.macFUSE,
                   u"brew install --cask macfuse"_qs,
                   status.macFUSE
                       ? std::nullopt
                       : std::optional(
                             u"⚠ Download it from "_qs + host +
                             u" or run the command above. Then approve it in System Settings → "
                             u"Privacy & Security and restart. If Homebrew says it's already "
                             u"installed, run: brew reinstall --cask macfuse"_qs),
                   DepRow::Link{host, macFUSEDownloadURL}},
            DepRow{u"fuse-ext2"_qs, u"Mounts ext2/ext3 drives so macOS can read/write them"_qs,
                   status.fuseExt2, std::nullopt,
                   status.fuseExt2 ? std::nullopt
                   : status.macFUSE
                       ? std::optional(u"Built from source — click Open Terminal Instructions "
                                       u"for the commands."_qs)
                       : std::optional(u"Install macFUSE first — fuse-ext2 builds against it."_qs),
                   std::nullopt},
        };
    }
    // Debian-family systems: e2fsprogs and fuse2fs are packages; FUSE is the kernel's, present
    // once its module is loaded.
    return {
        e2fsprogsRow(status.e2fsprogs, u"sudo apt install e2fsprogs"_qs),
        DepRow{u"FUSE"_qs, u"File system support — required by fuse2fs"_qs, status.macFUSE,
               u"sudo modprobe fuse"_qs,
               status.macFUSE
                   ? std::nullopt
                   : std::optional(u"⚠ /dev/fuse is missing: the kernel's FUSE module is not "
                                   u"loaded. Run the command above; in a container or virtual "
                                   u"machine, give it access to /dev/fuse."_qs),
               std::nullopt},
        DepRow{u"fuse2fs"_qs, u"Mounts ext2/ext3 drives where the kernel cannot mount them"_qs,
               status.fuseExt2, u"sudo apt install fuse2fs"_qs,
               status.fuseExt2 || status.macFUSE
                   ? std::nullopt
                   : std::optional(u"Load FUSE first — fuse2fs mounts drives through it."_qs),
               std::nullopt},
    };
}

// Joined without separators: the instructions end with a blank line and the closing text begins
// with one.
QString SetupSheetTexts::terminalInstructions() const
{
    return instructions() + commands() + closing();
}

QString SetupSheetTexts::instructions() const
{
    if (platform == Platform::macOS) {
        return u"1. Install macFUSE yourself — download it from "_qs +
               macFUSEDownloadURL.toString() +
               u", or run \"brew install --cask macfuse\" in Terminal. Approve it in System "
               u"Settings → Privacy & Security, then restart your Mac. (If Homebrew says it's "
               u"already installed but it shows Missing here, run \"brew reinstall --cask "
               u"macfuse\".)"
               u"\n\n2. Then build e2fsprogs + fuse-ext2 with these Terminal commands (fuse-ext2 "
               u"isn't in Homebrew, so it's built from source):\n\n"_qs;
    }
    return u"1. FUSE is part of the Linux kernel: /dev/fuse must exist. If FUSE shows Missing "
           u"here, the first command below loads its module (in a container or virtual machine, "
           u"give it access to /dev/fuse instead)."
           u"\n\n2. Then install e2fsprogs and fuse2fs from your distribution's packages with "
           u"these terminal commands:\n\n"_qs;
}

QString SetupSheetTexts::commands() const
{
    if (platform == Platform::macOS) {
        // The order matters: CFLAGS expands CPPFLAGS, and configure reads the exports, so all must
        // run in one shell. The old folder is removed first because git will not clone into one
        // that has content. Empty strings become blank lines.
        return QStringList{
            u"brew install e2fsprogs autoconf automake libtool pkg-config"_qs,
            QString(),
            u"export PKG_CONFIG_PATH=\"$(brew --prefix e2fsprogs)/lib/pkgconfig:$(brew "
            u"--prefix)/lib/pkgconfig:/usr/local/lib/pkgconfig\""_qs,
            u"export CPPFLAGS=\"-I$(brew --prefix e2fsprogs)/include -I$(brew --prefix)/include "
            u"-I/usr/local/include\""_qs,
            u"export CFLAGS=\"$CPPFLAGS -DFUSE_USE_VERSION=29 -D_FILE_OFFSET_BITS=64 "
            u"-Wno-int-conversion -Wno-implicit-function-declaration "
            u"-Wno-incompatible-pointer-types\""_qs,
            u"export LDFLAGS=\"-L$(brew --prefix e2fsprogs)/lib -L$(brew --prefix)/lib "
            u"-L/usr/local/lib -F/Library/Filesystems/macfuse.fs/Contents/Resources\""_qs,
            QString(),
            u"rm -rf /tmp/fuse-ext2 && git clone --depth 1 "_qs + fuseExt2SourceURL +
                u" /tmp/fuse-ext2"_qs,
            u"cd /tmp/fuse-ext2 && ./autogen.sh && ./configure --prefix=/usr/local"_qs,
            u"make -j$(sysctl -n hw.logicalcpu) fuse-ext2 fuse-ext2.probe"_qs,
            u"sudo install -m 755 fuse-ext2 fuse-ext2.probe /usr/local/bin/"_qs,
        }
            .join(u'\n');
    }
    // The module comes first because the instructions call it "the first command below"; the
    // package lists are refreshed before the install that uses them.
    return QStringList{
        u"sudo modprobe fuse"_qs,
        u"sudo apt update"_qs,
        u"sudo apt install e2fsprogs fuse2fs"_qs,
    }
        .join(u'\n');
}

QString SetupSheetTexts::closing()
{
    return u"\n\nThese are free third-party tools, not part of Corvella Delivery; each is covered "
           u"by its own license."_qs;
}
