#include "XmlElements.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvella;

namespace {

struct Parsed
{
    pugi::xml_document document;
    pugi::xml_node root;
    explicit Parsed(const std::string &xml)
    {
        root = parseXmlDocument(document, xml.data(), xml.size());
    }
};

} // namespace

TEST(XmlElements, LocalNameKeepsPrefixesAndDropsBracedNamespaces)
{
    EXPECT_EQ(localName("Asset"), "Asset");
    EXPECT_EQ(localName("{http://x/y}PackingList"), "PackingList");
    EXPECT_EQ(localName("{a}{b}Name"), "Name");
    EXPECT_EQ(localName("pkl:Asset"), "pkl:Asset");
    EXPECT_EQ(localName("Name}"), "");
}

TEST(XmlElements, PrefixedNamesDoNotMatch)
{
    Parsed xml("<pkl:PackingList xmlns:pkl='urn:x'><pkl:Asset><pkl:Id>1</pkl:Id></pkl:Asset>"
               "<Asset><Id>2</Id></Asset></pkl:PackingList>");
    ASSERT_TRUE(xml.root);
    EXPECT_NE(localName(xml.root.name()), "PackingList");
    const auto assets = elements("Asset", xml.root);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(trimmedText("Id", assets[0]), "2");
    EXPECT_FALSE(firstElement("asset", xml.root)); // case-sensitive
}

TEST(XmlElements, PreOrderSearchIncludesTheStartAndNestedMatches)
{
    Parsed xml("<A id='root'><B id='1'><A id='2'><A id='3'/></A></B><A id='4'/></A>");
    ASSERT_TRUE(xml.root);
    std::string order;
    for (auto node : elements("A", xml.root))
        order += node.attribute("id").value() + std::string(" ");
    EXPECT_EQ(order, "root 2 3 4 ");
    EXPECT_STREQ(firstElement("A", xml.root).attribute("id").value(), "root");
    EXPECT_STREQ(firstElement("A", firstElement("B", xml.root)).attribute("id").value(), "2");
    EXPECT_FALSE(firstElement("C", xml.root));
    EXPECT_TRUE(elements("C", xml.root).empty());
    EXPECT_FALSE(firstElement("A", pugi::xml_node())); // a null start finds nothing
}

TEST(XmlElements, SearchStaysInsideTheGivenElement)
{
    Parsed xml("<R><P><X/></P><Q><Id>q</Id></Q><Id>after</Id></R>");
    const auto p = firstElement("P", xml.root);
    EXPECT_FALSE(firstElement("Id", p));
    EXPECT_EQ(trimmedText("Id", firstElement("Q", xml.root)), "q");
}

TEST(XmlElements, TextIsTheTrimmedStringValueOfAllDescendants)
{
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
    EXPECT_EQ(trimWhitespace(" \xff"
                             "a\xfe "),
              "\xff"
              "a\xfe");
    EXPECT_EQ(trimWhitespace("\xe2\x80"), "\xe2\x80"); // a cut-off sequence is not white space
    EXPECT_EQ(trimWhitespace(""), "");
}

TEST(XmlDocument, WellFormedDocumentsOnly)
{
    const struct
    {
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
    };
    for (const auto &c : cases) {
        Parsed xml(c.xml);
        EXPECT_EQ(static_cast<bool>(xml.root), c.parses) << c.xml;
    }
}

TEST(XmlDocument, EntitiesAreNeverExpandedOrFetched)
{
    Parsed xml("<!DOCTYPE R [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
               "<!ENTITY x SYSTEM 'file:///etc/passwd'>]><R><T>&b;&x;</T></R>");
    ASSERT_TRUE(xml.root);
    EXPECT_EQ(trimmedText("T", xml.root), "&b;&x;");
}

TEST(XmlDocument, OtherEncodingsAreConverted)
{
    Parsed latin1("<?xml version='1.0' encoding='ISO-8859-1'?><R><T>caf\xe9</T></R>");
    EXPECT_EQ(trimmedText("T", latin1.root), "caf\xc3\xa9");

    const std::u16string text = u"\xfeff<R><T>\u00e9t\u00e9</T></R>";
    Parsed utf16(std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2));
    EXPECT_EQ(trimmedText("T", utf16.root), "\xc3\xa9t\xc3\xa9");
}

TEST(XmlDocument, DeepNestingIsWalkedWithoutRecursion)
{
    constexpr int depth = 1'000'000;
    std::string xml;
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
