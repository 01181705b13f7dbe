/*
 * Checks the pieces that makeAboutCredits() returns for the credits text: their number, their
 * order, the wording at fixed places, and the font and alignment of each.
 */
#include "AboutCredits.h"

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutCredits, FivePiecesInOrderWithTheirFontsAndAlignment)
{
    using Font = CreditPiece::Font;
    const std::vector<CreditPiece> pieces = AboutCredits::makeAboutCredits();
    // An assertion rather than an expectation, because the lines below index up to pieces[4] and
    // must not run on a shorter list.
    ASSERT_EQ(pieces.size(), 5u);

    EXPECT_EQ(pieces[0].text, u"Third-party tools\n");
    EXPECT_EQ(pieces[2].text, u"Acknowledgements\n");
#if defined(Q_OS_MACOS)
    // Compares just the start and the end of this text, so the wording between them may change
    // freely; the tools named depend on the platform.
    EXPECT_TRUE(pieces[1].text.startsWith(u"Formatting and mounting ext2/ext3 drives uses macFUSE, "
                                          u"e2fsprogs and fuse-ext2."));
#else
    EXPECT_TRUE(pieces[1].text.startsWith(
        u"Formatting and mounting ext2/ext3 drives uses FUSE, e2fsprogs and fuse2fs."));
#endif
    EXPECT_TRUE(pieces[1].text.endsWith(u"each is covered by its own license.\n\n"));
    // The fourth credit text names what this build ships, then a blank line; the fifth holds their
    // notices.
    EXPECT_TRUE(pieces[3].text.contains(u"Qt") && pieces[3].text.contains(u"Material Icons"));
    EXPECT_TRUE(pieces[3].text.endsWith(u"\n\n"));
    EXPECT_TRUE(pieces[4].text.contains(u"GNU Lesser General Public License version 3"));
    EXPECT_TRUE(pieces[4].text.contains(u"Licensed under the Apache License, Version 2.0"));

    const Font fonts[] = {Font::smallBold, Font::small, Font::smallBold, Font::small,
                          Font::monospacedSmaller};
    // Headings and their texts are centred, and the notices at index 4 alone are left-aligned. The
    // index is printed on failure to tell which piece is wrong.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pieces[i].font, fonts[i]) << i;
        EXPECT_EQ(pieces[i].alignment,
                  i == 4 ? Qt::Alignment(Qt::AlignLeft) : Qt::Alignment(Qt::AlignHCenter))
            << i;
    }
}

} // namespace
