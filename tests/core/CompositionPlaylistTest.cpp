/*
 * Checks how playlist XML becomes a CompositionInfo, and how the two text helpers, parseRate and
 * formatAspectRatio, treat odd input on their own. Small builders assemble the XML: reel() wraps
 * picture and sound fragments, playlist() puts the reels into a document with a fixed title and
 * kind, and readPlaylist() parses that text and hands its root to parseCPL. Tables of cases pin
 * down which element wins when several are present and what counts as absent. Doubles are compared
 * exactly, so the expected values have to be computed by the same division as the code under test.
 */
#include "CompositionPlaylist.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace corvella;

namespace {

// A pugi node is only a handle into its document, so the document has to live until parseCPL has
// returned. A parse failure is reported with the XML text but does not stop the test: parseCPL is
// then still called, with an empty node.
CompositionInfo readPlaylist(const std::string &xml, const char *file = "cpl.xml")
{
    pugi::xml_document document;
    const pugi::xml_node root = parseXmlDocument(document, xml.data(), xml.size());
    EXPECT_TRUE(root) << xml;
    return parseCPL(root, file);
}

// The spaces around the title are deliberate: TitleKindAndFile expects them to be trimmed. An
// empty argument gives a playlist whose ReelList has no reels.
std::string playlist(const std::string &reels)
{
    return "<CompositionPlaylist xmlns='http://www.smpte-ra.org/schemas/429-7/2006/CPL'>"
           "<ContentTitleText> Title </ContentTitleText><ContentKind>feature</ContentKind>"
           "<ReelList>" +
           reels + "</ReelList></CompositionPlaylist>";
}

// Both arguments are pasted in as raw XML, without escaping. An empty sound leaves out the
// MainSound element altogether, so a reel without sound and a reel whose sound has no key are
// different inputs.
std::string reel(const std::string &picture, const std::string &sound = {})
{
    return "<Reel><AssetList><MainPicture>" + picture + "</MainPicture>" +
           (sound.empty() ? "" : "<MainSound>" + sound + "</MainSound>") + "</AssetList></Reel>";
}

} // namespace

// Two remaining numbers are divided, and any other count gives the first one. In "24,5 1" the
// piece "24,5" does not parse and is dropped, which leaves the single number 1.
TEST(ParseRate, Texts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        std::optional<std::string> text;
        std::optional<double> rate;
    } cases[] = {
        {"24 1", 24.0},
        {"24000 1001", 24000.0 / 1001},
        {"30000/1001", 30000.0 / 1001},
        {"24/1", 24.0},
        {"25", 25.0},
        {"24 0", 24.0},       // a zero divisor: the first number
        {"48 2 1", 48.0},     // three numbers: the first
        {"  24   1 ", 24.0},  // empty pieces are dropped
        {"abc 25 x 1", 25.0}, // pieces that do not parse are dropped
        {"0x18 1", 24.0},     // hexadecimal, as strtod reads it
        {"+24 1", 24.0},
        {"24,5 1", 1.0}, // the decimal point is always "."
        {"inf", inf},
        {"1e400", inf},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"24\t1", std::nullopt}, // only spaces separate
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseRate(c.text), c.rate) << c.text.value_or("(none)");
    // NaN is unequal to itself, so this text cannot be a row of the table, where EXPECT_EQ would
    // fail even on the right answer.
    EXPECT_TRUE(std::isnan(*parseRate("nan")));
}

// Two numbers are divided and shown with two decimals: 2048 / 858 = 2.3869 gives "2.39:1". A zero
// divisor leaves the first number, hence "1998.00:1", and text that is not a number comes back
// unchanged.
TEST(FormatAspectRatio, Texts)
{
    const struct
    {
        std::optional<std::string> text;
        std::optional<std::string> ratio;
    } cases[] = {
        {"1998 1080", "1.85:1"}, {"2048 858", "2.39:1"},       {"239 100", "2.39:1"},
        {"1.85", "1.85:1"},      {"1.85:1", "1.85:1"},         {"flat", "flat"},
        {"1998 0", "1998.00:1"}, {"1998/1080", "1998/1080"}, // no "/" splitting here
        {"inf 1", "inf:1"},      {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatAspectRatio(c.text), c.ratio) << c.text.value_or("(none)");
}

// With no reels, everything that is gathered from reels stays unset, and encrypted is false rather
// than unknown.
TEST(ParseCPL, TitleKindAndFile)
{
    const auto info = readPlaylist(playlist(""), "cpl_x.xml");
    EXPECT_EQ(info.title, "Title");
    EXPECT_EQ(info.contentKind, "feature");
    EXPECT_EQ(info.file, "cpl_x.xml");
    EXPECT_FALSE(info.frameRate);
    EXPECT_FALSE(info.aspectRatio);
    EXPECT_FALSE(info.durationSeconds);
    EXPECT_FALSE(info.encrypted);
}

// The rate is rounded to a whole number first, and the frames of all reels are then divided by it:
// 1440 + 1440 = 2880 frames at 24 last 120 seconds, and 2400 frames at 24000/1001 last 100, not
// 100.1. An element with no content lets the next one serve, while one holding only blanks blocks
// the fallback for the value shown. A blank FrameRate therefore gives no rate, yet the edit rate
// of 30 still turns 60 frames into 2 seconds.
TEST(ParseCPL, RatesAndDurations)
{
    const struct
    {
        const char *name;
        std::string reels;
        std::optional<double> frameRate;
        std::optional<double> duration;
    } cases[] = {
        {"two reels at 24",
         reel("<EditRate>24 1</EditRate><Duration>1440</Duration>") +
             reel("<EditRate>24 1</EditRate><Duration>1440</Duration>"),
         24, 120},
        {"frame rate before edit rate",
         reel("<EditRate>24 1</EditRate><FrameRate>48 1</FrameRate><Duration>96</Duration>"), 48,
         2},
        {"rounded rate divides", reel("<EditRate>24000 1001</EditRate><Duration>2400</Duration>"),
         24, 100},
        {"halves away from zero", reel("<EditRate>47952 1000</EditRate>"), 48, std::nullopt},
        {"second reel gives the rate",
         reel("<Duration>24</Duration>") + reel("<EditRate>25 1</EditRate><Duration>26</Duration>"),
         25, 2},
        {"empty frame rate falls back", reel("<FrameRate/><EditRate>30 1</EditRate>"), 30,
         std::nullopt},
        {"blank frame rate does not fall back",
         reel("<FrameRate> </FrameRate><EditRate>30 1</EditRate><Duration>60</Duration>"),
         std::nullopt, 2},
        {"blank duration does not fall back",
         reel("<EditRate>24 1</EditRate><Duration>\n</Duration>"
              "<IntrinsicDuration>48</IntrinsicDuration>"),
         24, std::nullopt},
        {"intrinsic only without duration",
         reel("<EditRate>24 1</EditRate>"
              "<IntrinsicDuration>48</IntrinsicDuration>"),
         24, 2},
        {"bad duration does not fall back",
         reel("<EditRate>24 1</EditRate><Duration>x</Duration>"
              "<IntrinsicDuration>48</IntrinsicDuration>"),
         24, std::nullopt},
        {"zero frames", reel("<EditRate>24 1</EditRate><Duration>0</Duration>"), 24, std::nullopt},
        {"rate rounding to zero", reel("<EditRate>1 3</EditRate><Duration>10</Duration>"), 0,
         std::numeric_limits<double>::infinity()},
        {"infinite rate is no rate", reel("<FrameRate>inf</FrameRate><Duration>24</Duration>"),
         std::nullopt, std::nullopt},
        {"huge rate is no rate, edit rate divides",
         reel("<FrameRate>1e300</FrameRate><EditRate>1e300</EditRate><Duration>24</Duration>"),
         std::nullopt, 24 / 1e300},
        {"stereoscopic picture does not count",
         "<Reel><MainStereoscopicPicture><EditRate>24 1</EditRate><Duration>24</Duration>"
         "</MainStereoscopicPicture></Reel>",
         std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto info = readPlaylist(playlist(c.reels));
        // An empty optional equals only another empty one, so a missing rate and a rate of 0 stay
        // distinct. The row that rounds 1/3 down to 0 depends on this: its 10 frames divided by 0
        // give infinity.
        EXPECT_EQ(info.frameRate, c.frameRate) << c.name;
        EXPECT_EQ(info.durationSeconds, c.duration) << c.name;
    }
}

// The frames of both reels add up to 20 and are divided by 1e300, the edit rate of the second
// reel. Had the first reel's NaN been used, the duration would be NaN and equal to nothing.
TEST(ParseCPL, LastReadableEditRateServesWithoutFrameRate)
{
    // No picture rate parses as a rate but each reel has an edit rate whose text parses.
    const auto info = readPlaylist(playlist(
        reel("<FrameRate>nan</FrameRate><EditRate>nan</EditRate><Duration>10</Duration>") +
        reel("<FrameRate>inf</FrameRate><EditRate>1e300</EditRate><Duration>10</Duration>")));
    EXPECT_FALSE(info.frameRate);
    EXPECT_EQ(info.durationSeconds, 20 / 1e300);
}

// Each reel holds the largest signed 64-bit integer, so a plain sum would overflow. The total
// stays at that maximum instead and is divided by 24 as usual.
TEST(ParseCPL, FrameTotalPastSixtyFourBitsIsHeldAtTheEnd)
{
    const std::string big = "<EditRate>24 1</EditRate><Duration>9223372036854775807</Duration>";
    const auto info = readPlaylist(playlist(reel(big) + reel(big)));
    EXPECT_EQ(info.durationSeconds, 9223372036854775807.0 / 24);
    const auto past = readPlaylist(
        playlist(reel("<EditRate>24 1</EditRate><Duration>99999999999999999999</Duration>")));
    EXPECT_FALSE(past.durationSeconds); // not a 64-bit integer: adds nothing
}

// The empty element in the first reel is passed over, the second gives 2048 / 858, shown as
// 2.39:1, and the third is no longer considered.
TEST(ParseCPL, AspectRatioFromTheFirstReelThatHasOne)
{
    const auto info = readPlaylist(playlist(
        reel("<ScreenAspectRatio/>") + reel("<ScreenAspectRatio>2048 858</ScreenAspectRatio>") +
        reel("<ScreenAspectRatio>1.85</ScreenAspectRatio>")));
    EXPECT_EQ(info.aspectRatio, "2.39:1");
}

TEST(ParseCPL, EncryptedByAnyPictureOrSoundKey)
{
    // The only key sits in the sound of the second reel, so stopping at the first reel or looking
    // at pictures alone would miss it.
    EXPECT_TRUE(readPlaylist(playlist(reel("<EditRate>24 1</EditRate>") +
                                      reel("<EditRate>24 1</EditRate>", "<KeyId>k</KeyId>")))
                    .encrypted);
    EXPECT_TRUE(readPlaylist(playlist(reel("<KeyId>urn:uuid:1</KeyId>"))).encrypted);
    // A MainSound that is present but has no KeyId does not count as encrypted.
    EXPECT_FALSE(readPlaylist(playlist(reel("<EditRate>24 1</EditRate>", "<Id>s</Id>"))).encrypted);
    // Only the first MainSound of a reel is looked at, and only MainPicture counts as a picture.
    EXPECT_TRUE(readPlaylist(playlist("<Reel><MainStereoscopicPicture><KeyId>k</KeyId>"
                                      "</MainStereoscopicPicture><MainSound><KeyId>k</KeyId>"
                                      "</MainSound></Reel>"))
                    .encrypted);
    EXPECT_FALSE(readPlaylist(playlist("<Reel><MainStereoscopicPicture><KeyId>k</KeyId>"
                                       "</MainStereoscopicPicture></Reel>"))
                     .encrypted);
}
