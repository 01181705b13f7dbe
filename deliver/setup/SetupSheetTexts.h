#pragma once

#include "DepRow.h"
#include "Ext2DepsStatus.h"

#include <QString>
#include <QUrl>

#include <array>

// What the setup sheet says about the three drive tools on one platform: a row per tool for a
// given status, and the terminal instructions with the commands the user can copy.
struct SetupSheetTexts
{
    enum class Platform
    {
        macOS,       // Homebrew's e2fsprogs, macFUSE, fuse-ext2 built from source
        linuxSystem, // Debian-family packages, the kernel's FUSE, fuse2fs
    };

    // Settings: where macFUSE is downloaded, and the git address fuse-ext2's source is cloned
    // from. A value that is not a plain http(s) address is ignored for the default.
    static constexpr auto kMacFUSEDownloadURLKey = "CorvellaDelivery.macFUSEDownloadURL";
    static constexpr auto kFuseExt2SourceURLKey = "CorvellaDelivery.fuseExt2SourceURL";
    static constexpr auto kDefaultMacFUSEDownloadURL = "https://macfuse.github.io/";
    static constexpr auto kDefaultFuseExt2SourceURL = "https://github.com/alperakcan/fuse-ext2.git";

    Platform platform = Platform::linuxSystem;
    QUrl macFUSEDownloadURL;
    QString fuseExt2SourceURL;

    static SetupSheetTexts
    macOS(const QUrl &downloadURL = QUrl(QString::fromLatin1(kDefaultMacFUSEDownloadURL)),
          const QString &sourceURL = QString::fromLatin1(kDefaultFuseExt2SourceURL));
    static SetupSheetTexts linuxSystem();
    // This build's platform, with the two addresses read from the settings now.
    static SetupSheetTexts platformTexts();

    // Top to bottom: e2fsprogs, the FUSE layer, the ext2 mounter.
    std::array<DepRow, 3> rows(const Ext2DepsStatus &status) const;

    // The terminal instructions: the explanation, the commands, the closing line, joined.
    QString terminalInstructions() const;
    // The explanation before the commands (two paragraphs and an empty line).
    QString instructions() const;
    // The commands alone, one per line, no line break after the last: what "Copy Commands" copies.
    QString commands() const;
    static QString closing();
};
