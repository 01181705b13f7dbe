/*
 * Checks which XML texts are accepted and how elements are then found and read. Tests that need a
 * tree parse a literal or a generated text through the Parsed fixture, whose root is null when the
 * document is refused, and hand that root to the search functions. The batch functions
 * firstElements and elementTexts are held against the single lookups on the same tree. Very deep
 * generated documents put bounds on stack use, on the number of steps and on the amount of text
 * returned.
 */
#include "XmlElements.h"
#include "ParsedXml.h"
#include "XmlBatchReading.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvella;

using Parsed = fixtures::ParsedXml;

TEST(XmlElements, LocalNameKeepsPrefixesAndDropsBracedNamespaces)
{
    EXPECT_EQ(localName("Asset"), "Asset");
    EXPECT_EQ(localName("{http://x/y}PackingList"), "PackingList");
    EXPECT_EQ(localName("{a}{b}Name"), "Name");
    EXPECT_EQ(localName("pkl:Asset"), "pkl:Asset");
    // Everything up to the last closing brace goes, even when no brace was opened, which leaves
    // nothing of this name.
    EXPECT_EQ(localName("Name}"), "");
}

TEST(XmlElements, PrefixedNamesDoNotMatch)
{
    // One Asset has a prefix and one has none. Under the default rule the name is compared with
    // its prefix, so the Id holding 1 must not turn up.
    Parsed xml("<pkl:PackingList xmlns:pkl='urn:x'><pkl:Asset><pkl:Id>1</pkl:Id></pkl:Asset>"
               "<Asset><Id>2</Id></Asset></pkl:PackingList>");
    ASSERT_TRUE(xml.root);
    EXPECT_NE(localName(xml.root.name()), "PackingList");
    const auto assets = elements("Asset", xml.root);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(trimmedText("Id", assets[0]), "2");
    EXPECT_FALSE(firstElement("asset", xml.root)); // case-sensitive
}

TEST(XmlElements, UnprefixedMatchingReadsNamesWithoutTheirPrefixes)
{
    EXPECT_EQ(unprefixedName("pkl:Asset"), "Asset");
    EXPECT_EQ(unprefixedName("{urn:x}Asset"), "Asset"); // the colon inside braces is not a prefix
    EXPECT_EQ(unprefixedName("Asset"), "Asset");
    EXPECT_EQ(unprefixedName("a:"), "");
    // The prefix sits on the outer element in the first Asset and on the Id in the second, so both
    // levels of the lookup have to ignore prefixes to give 1 and 2.
    Parsed xml("<pkl:PackingList xmlns:pkl='urn:x'><pkl:Asset><pkl:Id>1</pkl:Id></pkl:Asset>"
               "<Asset><x:Id xmlns:x='urn:y'>2</x:Id></Asset></pkl:PackingList>");
    ASSERT_TRUE(xml.root);
    constexpr auto match = NameMatch::unprefixed;
    EXPECT_TRUE(elementMatches(xml.root, "PackingList", match));
    EXPECT_FALSE(elementMatches(xml.root, "PackingList"));
    const auto assets = elements("Asset", xml.root, match);
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(elementText(firstElement("Id", assets[0], match)), "1");
    const auto ids = elementTexts(firstElements("Id", assets, match));
    EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{"1", "2"}));
    EXPECT_FALSE(firstElements("Id", assets)[1]); // the local-name rule still keeps "x:Id" out
}

TEST(XmlElements, PreOrderSearchIncludesTheStartAndNestedMatches)
{
    // In pre-order the walk meets root, B, 2, 3 and then 4: a match does not end the descent, and
    // the start element itself counts.
    Parsed xml("<A id='root'><B id='1'><A id='2'><A id='3'/></A></B><A id='4'/></A>");
    ASSERT_TRUE(xml.root);
    std::string order;
    for (auto node : elements("A", xml.root))
        order += node.attribute("id").value() + std::string(" ");
    EXPECT_EQ(order, "root 2 3 4 ");
    EXPECT_STREQ(firstElement("A", xml.root).attribute("id").value(), "root");
    // B is not an A, so the search goes down from it and its first match is 2, not the enclosing
    // root.
    EXPECT_STREQ(firstElement("A", firstElement("B", xml.root)).attribute("id").value(), "2");
    EXPECT_FALSE(firstElement("C", xml.root));
    EXPECT_TRUE(elements("C", xml.root).empty());
    EXPECT_FALSE(firstElement("A", pugi::xml_node())); // a null start finds nothing
}

TEST(XmlElements, SearchStaysInsideTheGivenElement)
{
    // P holds no Id, but its following siblings do. A walk that climbs out of P after the leaf X
    // and goes on to the next sibling would wrongly find q.
    Parsed xml("<R><P><X/></P><Q><Id>q</Id></Q><Id>after</Id></R>");
    const auto p = firstElement("P", xml.root);
    EXPECT_FALSE(firstElement("Id", p));
    EXPECT_EQ(trimmedText("Id", firstElement("Q", xml.root)), "q");
}

TEST(XmlElements, TextIsTheTrimmedStringValueOfAllDescendants)
{
    // A missing element, an empty one and one with nothing but white space all give nullopt, so
    // callers never receive an empty string here. The trim works on the joined text, not on each
    // piece: a, b, a space, c and d become "ab cd".
    const struct
    {
        const char *xml;
        std::optional<std::string> text;
    } cases[] = {
        {"<R><T>  plain \n</T></R>", "plain"},
        {"<R><T>a<b>b</b> <c>c</c>d</T></R>", "ab cd"}, // white space between children is kept
        {"<R><T><![CDATA[ x<y ]]></T></R>", "x<y"},
        {"<R><T>a<!-- gone -->b</T></R>", "ab"},
        {"<R><T>&lt;&amp;&#65;</T></R>", "<&A"},
        {"<R><T>\xc2\xa0\xe3\x80\x80wide\xe2\x80\xa8</T></R>",
         "wide"}, // NBSP, ideographic space, LS
        {"<R><T>\r\n\t</T></R>", std::nullopt},
        {"<R><T/></R>", std::nullopt},
        {"<R/>", std::nullopt}, // no such element
    };
    for (const auto &c : cases) {
        Parsed xml(c.xml);
        ASSERT_TRUE(xml.root) << c.xml;
        EXPECT_EQ(trimmedText("T", xml.root), c.text) << c.xml;
    }
}

TEST(XmlElements, TrimLeavesIllFormedBytesAlone)
{
    // The literals are split because a hex escape takes all hex digits that follow it: "\xffa"
    // would be read as one escape.
    EXPECT_EQ(trimWhitespace(" \xff"
                             "a\xfe "),
              "\xff"
              "a\xfe");
    // These are the first two bytes of the three that encode the line separator trimmed in the
    // test above.
    EXPECT_EQ(trimWhitespace("\xe2\x80"), "\xe2\x80"); // a cut-off sequence is not white space
    EXPECT_EQ(trimWhitespace(""), "");
}

TEST(XmlDocument, WellFormedDocumentsOnly)
{
    const struct
    {
        // A std::string built with an explicit length keeps embedded NUL bytes. With a const char
        // * the text would end at the first NUL, and "<Root/>\0<Second/>" (7 + 1 + 9 = 17 bytes)
        // would look like a valid document.
        std::string xml;
        bool parses;
    } cases[] = {
        {"<?xml version='1.0'?>\n<Root/>\n", true},
        {"<!-- c --><Root/><?pi x?>", true},
        {"\xef\xbb\xbf<Root/>", true}, // byte order mark
        {"", false},
        {"   ", false},
        {"<Root>", false},
        {"<Root></Other>", false},
        {"<Root/><Second/>", false},
        {"<Root/>trailing", false},
        {"<![CDATA[x]]><Root/>", false},
        {std::string("\0\1\2\3binary", 10), false},
        {std::string("<Root>\0</Root>", 14), false},
        {std::string("<Root/>\0<Second/>", 17), false}, // a NUL does not end the document
        {std::string("<Root/>\0\0\0", 10), false},
    };
    for (const auto &c : cases) {
        Parsed xml(c.xml);
        EXPECT_EQ(static_cast<bool>(xml.root), c.parses) << c.xml;
    }
}

TEST(XmlDocument, EntitiesAreNeverExpandedOrFetched)
{
    // Expanded, b would be 8 times 10 letters, and x would pull in a local file. The document
    // still parses, but both references must come back as they were written.
    Parsed xml("<!DOCTYPE R [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
               "<!ENTITY x SYSTEM 'file:///etc/passwd'>]><R><T>&b;&x;</T></R>");
    ASSERT_TRUE(xml.root);
    EXPECT_EQ(trimmedText("T", xml.root), "&b;&x;");
}

TEST(XmlDocument, OtherEncodingsAreConverted)
{
    Parsed latin1("<?xml version='1.0' encoding='ISO-8859-1'?><R><T>caf\xe9</T></R>");
    EXPECT_EQ(trimmedText("T", latin1.root), "caf\xc3\xa9");

    // The byte order mark is written as the first code unit, so it has this machine's byte order,
    // like the rest of the text. Each char16_t is two bytes, hence the doubled size below.
    const std::u16string text = u"\xfeff<R><T>\u00e9t\u00e9</T></R>";
    Parsed utf16(std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2));
    EXPECT_EQ(trimmedText("T", utf16.root), "\xc3\xa9t\xc3\xa9");
}

TEST(XmlDocument, DeepNestingIsWalkedWithoutRecursion)
{
    // One stack frame per level would exhaust the stack at this depth, so parsing, searching and
    // text collection each have to manage without recursion.
    constexpr int depth = 1'000'000;
    std::string xml;
    // Each level takes 3 bytes to open and 4 to close; the 64 leave room for the Id in the middle.
    xml.reserve(depth * 7 + 64);
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    xml += "<Id> deep </Id>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.root);
    EXPECT_EQ(trimmedText("Id", parsed.root), "deep");
    EXPECT_EQ(elements("a", parsed.root).size(), static_cast<std::size_t>(depth));
    EXPECT_EQ(elementText(parsed.root), "deep");
}

TEST(XmlBatchReading, SameAnswersAsOneByOne)
{
    // Matches nested in matches, starts without a match, text split by children and comments.
    Parsed xml("<R><A n='1'><B> x <A n='2'><Id>i2</Id></A></B><Id>i1 <C>c</C><!-- -->d</Id></A>"
               "<A n='3'/><A n='4'><Id/><A n='5'><Id><Id>deep</Id> tail</Id></A></A>"
               "<Id>outside</Id></R>");
    ASSERT_TRUE(xml.root);
    // In document order these are A 1 to A 5. After the two insertions the list reads A1, A2,
    // null, A3, A4, A5, A5, which the indices below refer to.
    auto starts = elements("A", xml.root);
    ASSERT_EQ(starts.size(), 5u);
    starts.insert(starts.begin() + 2, pugi::xml_node()); // null nodes are passed through
    starts.push_back(starts.back());                     // and repeated ones
    const auto found = firstElements("Id", starts);
    const auto texts = elementTexts(found);
    ASSERT_EQ(found.size(), starts.size());
    // The single lookups serve as the reference. A3 has no Id and A4 has an empty one, so the null
    // node and the missing text are compared as well.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(found[i], firstElement("Id", starts[i])) << i;
        EXPECT_EQ(texts[i], elementText(found[i])) << i;
    }
    EXPECT_EQ(texts[0], "i2"); // the first Id of A 1 in pre-order lies inside A 2
    EXPECT_EQ(texts[6], "deep tail");

    // A list out of document order still gets the right answers.
    const std::vector<pugi::xml_node> reversed(starts.rbegin(), starts.rend());
    const auto foundReversed = firstElements("Id", reversed);
    const auto textsReversed = elementTexts(foundReversed);
    for (std::size_t i = 0; i < reversed.size(); ++i) {
        EXPECT_EQ(foundReversed[i], firstElement("Id", reversed[i])) << i;
        EXPECT_EQ(textsReversed[i],
                  elementText(reversed[i] ? firstElement("Id", reversed[i]) : pugi::xml_node()))
            << i;
    }
}

TEST(XmlBatchReading, NestedMatchesStayLinear)
{
    // 200,000 nested assets, one Id at the bottom: looked up one by one this is 10^10 steps.
    constexpr int depth = 200'000;
    std::string xml = "<PackingList>";
    for (int i = 0; i < depth; ++i)
        xml += "<Asset>";
    xml += "<Id>x</Id>";
    for (int i = 0; i < depth; ++i)
        xml += "</Asset>";
    xml += "</PackingList>";
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.root);
    const auto assets = elements("Asset", parsed.root);
    const auto ids = elementTexts(firstElements("Id", assets));
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(depth));
    // The first asset has the whole nest between itself and the Id, while the last is its direct
    // parent; both share the same Id.
    EXPECT_EQ(ids.front(), "x");
    EXPECT_EQ(ids.back(), "x");
}

TEST(XmlBatchReading, TextsThatNestingRepeatsPastTheDocumentAreRefused)
{
    // Each Id holds all the Ids below it: the texts add up to the square of the depth.
    constexpr int depth = 20'000;
    // The outermost Id reads as 20,000 letters, the next as 19,999 and so on, about 200 million in
    // all, from a document of 25 bytes per level or 500 KB. The limit has to stop this before the
    // memory is used.
    std::string xml = "<R>";
    for (int i = 0; i < depth; ++i)
        xml += "<Asset><Id>x";
    for (int i = 0; i < depth; ++i)
        xml += "</Id></Asset>";
    xml += "</R>";
    Parsed parsed(xml);
    ASSERT_TRUE(parsed.root);
    EXPECT_THROW(elementTexts(firstElements("Id", elements("Asset", parsed.root))),
                 XmlTextLimitExceeded);
}
