/*
 * Builds the About dialog's credits as an ordered list of styled text pieces and hands them to QML
 * as plain maps. makeAboutCredits() fixes the wording, order and style; pieces() only translates
 * that result, so a new paragraph is added in the former. Nothing is cached: each call of pieces()
 * builds the texts again.
 */
#include "AboutCredits.h"

#include <QVariantMap>

namespace {

// The tool names are chosen at compile time: a macOS build names macFUSE and fuse-ext2, any other
// build FUSE and fuse2fs.
QString toolsSentence()
{
#if defined(Q_OS_MACOS)
    const char *tools = "macFUSE, e2fsprogs and fuse-ext2";
#else
    const char *tools = "FUSE, e2fsprogs and fuse2fs";
#endif
    return QStringLiteral("Formatting and mounting ext2/ext3 drives uses %1. They are free "
                          "third-party tools, not part of Corvella Delivery: you install them "
                          "yourself and each is covered by its own license.\n\n")
        .arg(QLatin1String(tools));
}

const char *const kLicenceNotices =
    "Qt 6\n"
    "Copyright (C) The Qt Company Ltd. and other contributors.\n"
    "Qt is used under the GNU Lesser General Public License version 3\n"
    "(LGPLv3), as published by the Free Software Foundation. Qt is\n"
    "distributed in the hope that it will be useful, but WITHOUT ANY\n"
    "WARRANTY; without even the implied warranty of MERCHANTABILITY or\n"
    "FITNESS FOR A PARTICULAR PURPOSE. Corvella Delivery links to the Qt\n"
    "libraries unmodified; their source code is available from\n"
    "https://download.qt.io/, and you may replace them with a compatible\n"
    "version of your own. The licence text is at\n"
    "https://www.gnu.org/licenses/lgpl-3.0.html.\n"
    "\n"
    "Material Icons font\n"
    "Copyright 2014-2020 Material Design Authors, 2019-2023 Jossef Harush.\n"
    "Licensed under the Apache License, Version 2.0 (the \"License\");\n"
    "you may not use this file except in compliance with the License.\n"
    "You may obtain a copy of the License at\n"
    "\n"
    "    http://www.apache.org/licenses/LICENSE-2.0\n"
    "\n"
    "Unless required by applicable law or agreed to in writing, software\n"
    "distributed under the License is distributed on an \"AS IS\" BASIS,\n"
    "WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.\n"
    "See the License for the specific language governing permissions and\n"
    "limitations under the License.";

} // namespace

std::vector<CreditPiece> AboutCredits::makeAboutCredits()
{
    using Font = CreditPiece::Font;
    // The pieces carry their own line breaks, one after a heading and two after a paragraph; the
    // notices come last and end without one.
    return {
        {QStringLiteral("Third-party tools\n"), Font::smallBold, Qt::AlignHCenter},
        {toolsSentence(), Font::small, Qt::AlignHCenter},
        {QStringLiteral("Acknowledgements\n"), Font::smallBold, Qt::AlignHCenter},
        {QStringLiteral("Corvella Delivery includes the Qt framework, under the LGPLv3, and the "
                        "Material Icons font, under the Apache License 2.0.\n\n"),
         Font::small, Qt::AlignHCenter},
        {QString::fromLatin1(kLicenceNotices), Font::monospacedSmaller, Qt::AlignLeft},
    };
}

QVariantList AboutCredits::pieces() const
{
    QVariantList list;
    for (const CreditPiece &piece : makeAboutCredits()) {
        // Three fonts become two flags: smallBold sets bold, monospacedSmaller sets monospaced,
        // and small leaves both false. A further Font value would look like small to QML until it
        // gets a key here. The alignment goes over as its integer flag value, 4 for
        // Qt::AlignHCenter.
        list.append(QVariantMap{
            {QStringLiteral("text"), piece.text},
            {QStringLiteral("bold"), piece.font == CreditPiece::Font::smallBold},
            {QStringLiteral("monospaced"), piece.font == CreditPiece::Font::monospacedSmaller},
            {QStringLiteral("alignment"), static_cast<int>(piece.alignment)},
        });
    }
    return list;
}
