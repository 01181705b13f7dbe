/*
 * Feeds byte chunks to the decoder one after another and compares the joined text, including what
 * finish() gives for bytes still held back. The cases cut characters at different places and mix
 * in bytes that are not UTF-8.
 */
#include "Utf8StreamDecoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

struct Case
{
    const char *name;
    std::vector<QByteArray> chunks;
    QString expected; // everything decoded, the finish included
};

// GoogleTest finds this through the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Utf8StreamDecoderTest : public ::testing::TestWithParam<Case>
{};

TEST_P(Utf8StreamDecoderTest, KeepsEveryCharacterWhereverTheChunksAreCut)
{
    Utf8StreamDecoder decoder;
    QString text;
    for (const QByteArray &chunk : GetParam().chunks)
        text += decoder.decode(chunk);
    text += decoder.finish();
    EXPECT_EQ(text, GetParam().expected);
    // The first finish() must also clear what was held, so a second one has nothing to give.
    EXPECT_EQ(decoder.finish(), QString()); // nothing is held back twice
}

const QString kReplacement(QChar::ReplacementCharacter);

// The names become test names, so they must be unique and hold only letters, digits and
// underscores. "a\xff" and "b" are separate literals because a hex escape would otherwise take the
// "b" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Chunks, Utf8StreamDecoderTest,
    ::testing::Values(
        Case{"Ascii",
             {"Reading package lists...\n", "Done\n"},
             u"Reading package lists...\nDone\n"_qs},
        Case{"TwoByteCharacterSplit", {"caf\xc3", "\xa9\n"}, u"café\n"_qs},
        Case{"ThreeByteCharacterSplitAfterOne", {"\xe2", "\x9c\x93 ok"}, u"✓ ok"_qs},
        Case{"ThreeByteCharacterSplitAfterTwo", {"\xe2\x9c", "\x93 ok"}, u"✓ ok"_qs},
        Case{"FourByteCharacterByteByByte", {"<", "\xf0", "\x9f", "\x98", "\x80", ">"}, u"<😀>"_qs},
        Case{"FourByteCharacterSplitAfterThree", {"\xf0\x9f\x98", "\x80"}, u"😀"_qs},
        Case{"EmptyChunks", {"", "a", "", "b"}, u"ab"_qs},
        Case{"InvalidBytesBecomeReplacements",
             {"a\xff"
              "b"},
             u"a"_qs + kReplacement + u"b"_qs},
        Case{"LeadByteNotFollowedUp", {"\xe2", "A"}, kReplacement + u"A"_qs},
        // One replacement for each byte of the character the stream broke off.
        Case{"StreamEndsInsideACharacter", {"x\xe2\x9c"}, u"x"_qs + kReplacement + kReplacement},
        Case{"StrayContinuationByte", {"\x80", "z"}, kReplacement + u"z"_qs}),
    [](const ::testing::TestParamInfo<Case> &test) { return std::string(test.param.name); });

} // namespace
