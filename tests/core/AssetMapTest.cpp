/*
 * Checks how identifiers, whole numbers, asset maps, packing lists and candidate file names are
 * read. The XML tests either parse a literal and hand its root to a reader, or pass raw bytes to
 * readDCPDocument, which gathers results in one DCPScan over successive calls. The text tests walk
 * tables with non-fatal expectations, so one bad row does not hide the next, and print the input
 * that failed.
 */
#include "AssetMap.h"
#include "DCPScan.h"
#include "NumberTexts.h"
#include "PackingList.h"
#include "ParsedXml.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace corvella;

using Parsed = fixtures::ParsedXml;

TEST(NormaliseIdentifier, Texts)
{
    // The prefix is removed wherever it stands and as often as it occurs, and white space at the
    // ends goes too. The "\xff" literals are split because B and b are hexadecimal digits and
    // would otherwise be read as part of the escape.
    const struct
    {
        const char *id;
        const char *normalised;
    } cases[] = {
        {"urn:uuid:ABCDEF01-2345", "abcdef01-2345"},
        {"URN:UUID:ABCDEF01", "urn:uuid:abcdef01"}, // removed before lower-casing, lower case only
        {"  urn:uuid:abc\n", "abc"},
        {"urn:uuid:urn:uuid:x", "x"},
        {"a-urn:uuid:-b", "a--b"},
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"}, // full Unicode lower-casing
        {"A\xff"
         "B",
         "a\xff"
         "b"}, // ill-formed bytes are kept
    };
    for (const auto &c : cases)
        EXPECT_EQ(normaliseIdentifier(c.id), c.normalised) << c.id;
}

TEST(ParseAssetMap, FirstChunkPathsByIdentifier)
{
    // AAAA keeps its first chunk's path, trimmed. The two spellings of bbbb are one identifier,
    // and the later path b2.mxf replaces b1.mxf. An empty Path, a missing chunk and an empty Id
    // each give no entry, while an Id holding a space gives the empty key. The prefixed asset has
    // its Chunk outside a ChunkList and is still found.
    Parsed xml(R"(<AssetMap xmlns="http://www.smpte-ra.org/schemas/429-9/2007/AM"><AssetList>
        <Asset><Id>urn:uuid:AAAA</Id><ChunkList><Chunk><Path> a.mxf </Path></Chunk>
               <Chunk><Path>second.mxf</Path></Chunk></ChunkList></Asset>
        <Asset><Id>urn:uuid:bbbb</Id><ChunkList><Chunk><Path>b1.mxf</Path></Chunk></ChunkList></Asset>
        <Asset><Id>urn:uuid:BBBB</Id><ChunkList><Chunk><Path>b2.mxf</Path></Chunk></ChunkList></Asset>
        <Asset><Id>urn:uuid:cccc</Id><ChunkList><Chunk><Path/></Chunk></ChunkList></Asset>
        <Asset><Id>urn:uuid:dddd</Id><ChunkList/></Asset>
        <Asset><Id/><ChunkList><Chunk><Path>noid.mxf</Path></Chunk></ChunkList></Asset>
        <Asset><Id> </Id><ChunkList><Chunk><Path>blankid.mxf</Path></Chunk></ChunkList></Asset>
        <am:Asset xmlns:am="x"><Id>eeee</Id><Chunk><Path>prefixed.mxf</Path></Chunk></am:Asset>
        </AssetList></AssetMap>)");
    ASSERT_TRUE(xml.root);
    // A blank Id is an empty identifier, as a packing list reads it too; a prefixed Asset is read
    // by the name after its prefix.
    const AssetMapTable expected{
        {"aaaa", "a.mxf"}, {"bbbb", "b2.mxf"}, {"", "blankid.mxf"}, {"eeee", "prefixed.mxf"}};
    EXPECT_EQ(parseAssetMap(xml.root), expected);
}

TEST(ParseInt64, Texts)
{
    // Both ends of the range have to parse, and one step past either gives no value rather than a
    // clamped one. The minimum needs care: its magnitude is one more than the maximum, so digits
    // gathered as a positive number and negated afterwards would overflow. White space is not
    // skipped here.
    const auto max = std::numeric_limits<std::int64_t>::max();
    const auto min = std::numeric_limits<std::int64_t>::min();
    const struct
    {
        const char *text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"1024", 1024},
        {"+7", 7},
        {"-5", -5},
        {"007", 7},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic digit is not a decimal digit here
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseInt64(c.text), c.value) << c.text;
}

TEST(SaturatingAdd, HoldsAtTheEnds)
{
    const auto max = std::numeric_limits<std::int64_t>::max();
    const auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(saturatingAdd(max, 1), max);
    EXPECT_EQ(saturatingAdd(min, -1), min);
    // Operands of opposite sign cannot overflow, so the sum is exact: (2^63 - 1) - 2^63 = -1.
    EXPECT_EQ(saturatingAdd(max, min), -1);
    EXPECT_EQ(saturatingAdd(2, 3), 5);
}

TEST(PackingListAssets, FieldsOfEachAsset)
{
    Parsed xml(R"(<PackingList><AssetList>
        <Asset><Id> urn:uuid:AA </Id><AnnotationText> Reel 1 </AnnotationText>
               <Hash>abc=</Hash><Size> 1024 </Size></Asset>
        <Asset><Id>urn:uuid:bb</Id><Size>18446744073709551616</Size></Asset>
        <Asset><AnnotationText>no id</AnnotationText></Asset>
        <Asset><Id>cc</Id><Size>-3</Size><Hash/></Asset>
        <Asset><Id>dd</Id><Size> </Size><Hash> ab c=
          d= </Hash></Asset>
        </AssetList></PackingList>)");
    ASSERT_TRUE(xml.root);
    const auto assets = parsePackingListAssets(xml.root);
    // Five elements give four records, because the asset without an Id is dropped; cc therefore
    // sits at index 2. The assertion is fatal since the lines below index into the result.
    ASSERT_EQ(assets.size(), 4u);
    EXPECT_EQ(assets[0].uuid, "aa");
    EXPECT_EQ(assets[0].annotation, "Reel 1");
    EXPECT_EQ(assets[0].hash, "abc=");
    EXPECT_EQ(assets[0].size, 1024);
    EXPECT_EQ(assets[1].uuid, "bb");
    EXPECT_FALSE(assets[1].size); // past 64 bits: no number, but its text is kept
    EXPECT_EQ(assets[1].sizeText, "18446744073709551616");
    EXPECT_EQ(assets[0].sizeText, "1024");
    EXPECT_FALSE(assets[1].annotation);
    EXPECT_EQ(assets[2].uuid, "cc");
    // A negative size is passed on as read; the reader does not judge it.
    EXPECT_EQ(assets[2].size, -3);
    EXPECT_EQ(assets[2].hash, ""); // declared, empty: it can never match
    EXPECT_FALSE(assets[3].size);
    EXPECT_EQ(assets[3].sizeText, "");   // a blank Size is still a Size, and no number
    EXPECT_EQ(assets[3].hash, "abc=d="); // base64 may hold white space
}

TEST(AssetMapEntries, PackingListsAreTheAssetsMarkedTrue)
{
    // The mark counts when its trimmed text is "true" or "1"; "false", "yes" and a missing element
    // leave it unset. The unmarked assets are still returned as entries.
    Parsed xml(R"(<am:AssetMap xmlns:am="x"><am:AssetList>
        <am:Asset><am:Id>p1</am:Id><am:PackingList> true </am:PackingList>
            <am:ChunkList><am:Chunk><am:Path>sub/pkl</am:Path></am:Chunk></am:ChunkList></am:Asset>
        <am:Asset><am:Id>p2</am:Id><am:PackingList>1</am:PackingList>
            <am:ChunkList><am:Chunk><am:Path>b.xml</am:Path></am:Chunk></am:ChunkList></am:Asset>
        <am:Asset><am:Id>p3</am:Id><am:PackingList>false</am:PackingList>
            <am:ChunkList><am:Chunk><am:Path>c.xml</am:Path></am:Chunk></am:ChunkList></am:Asset>
        <am:Asset><am:Id>p4</am:Id><am:PackingList>yes</am:PackingList>
            <am:ChunkList><am:Chunk><am:Path>d.xml</am:Path></am:Chunk></am:ChunkList></am:Asset>
        <am:Asset><am:Id>p5</am:Id>
            <am:ChunkList><am:Chunk><am:Path>e.mxf</am:Path></am:Chunk></am:ChunkList></am:Asset>
        </am:AssetList></am:AssetMap>)");
    ASSERT_TRUE(xml.root);
    std::vector<std::string> lines;
    // Each entry is flattened to one line, so a single comparison covers identifier, path, mark
    // and document order.
    for (const auto &entry : readAssetMapEntries(xml.root))
        lines.push_back(entry.identifier + " " + entry.path + (entry.packingList ? " pkl" : ""));
    EXPECT_EQ(lines, (std::vector<std::string>{"p1 sub/pkl pkl", "p2 b.xml pkl", "p3 c.xml",
                                               "p4 d.xml", "p5 e.mxf"}));
}

TEST(ReadDCPDocument, DispatchesOnTheRootsLocalName)
{
    // One scan serves all the calls below, so the checks at the end see what they left together.
    DCPScan scan;
    const auto read = [&](const std::string &xml) {
        return readDCPDocument(scan, xml.data(), xml.size(), "doc.xml");
    };
    EXPECT_EQ(read("<AssetMap><Asset><Id>urn:uuid:A1</Id><Chunk><Path>a.mxf</Path></Chunk></Asset>"
                   "</AssetMap>"),
              DCPDocumentKind::assetMap);
    EXPECT_EQ(read("<AssetMap><Asset><Id>a1</Id><Chunk><Path>b.mxf</Path></Chunk></Asset>"
                   "</AssetMap>"),
              DCPDocumentKind::assetMap); // merged: the later path wins
    EXPECT_EQ(read("<PackingList><Asset><Id>a1</Id></Asset></PackingList>"),
              DCPDocumentKind::packingList);
    EXPECT_EQ(read("<pkl:PackingList xmlns:pkl='x'><pkl:Asset><pkl:Id>a2</pkl:Id></pkl:Asset>"
                   "</pkl:PackingList>"),
              DCPDocumentKind::packingList); // asset maps and packing lists ignore prefixes
    EXPECT_EQ(read("<cpl:CompositionPlaylist xmlns:cpl='x'><cpl:ContentTitleText>P"
                   "</cpl:ContentTitleText></cpl:CompositionPlaylist>"),
              DCPDocumentKind::other); // playlists keep the local-name rule
    EXPECT_EQ(read("<CompositionPlaylist><ContentTitleText>T</ContentTitleText>"
                   "</CompositionPlaylist>"),
              DCPDocumentKind::compositionPlaylist);
    EXPECT_EQ(read("<VolumeIndex><Index>1</Index></VolumeIndex>"), DCPDocumentKind::other);
    // The root is never closed, so the text is not well-formed: no kind is returned, and the
    // packing list assets stay at the two read before.
    EXPECT_EQ(read("<PackingList>"), std::nullopt);

    // "urn:uuid:A1" and "a1" normalise to the same identifier with different paths, so the table
    // holds the later b.mxf and the identifier is also recorded as conflicting.
    EXPECT_EQ(scan.assetMap, (AssetMapTable{{"a1", "b.mxf"}}));
    EXPECT_EQ(scan.conflictingIdentifiers, (std::set<std::string>{"a1"}));
    ASSERT_EQ(scan.pklAssets.size(), 2u);
    EXPECT_EQ(scan.pklAssets[0].uuid, "a1");
    EXPECT_EQ(scan.pklAssets[1].uuid, "a2");
    // The prefixed playlist was read as another kind of document and left nothing here.
    ASSERT_EQ(scan.compositions.size(), 1u);
    EXPECT_EQ(scan.compositions[0].title, "T");
    EXPECT_EQ(scan.compositions[0].file, "doc.xml");
}

TEST(ReadDCPDocument, NestingThatRepeatsTextsPastTheDocumentIsPassedOver)
{
    // Each Id encloses the next Asset. If an Id's text takes in what is nested in it, the
    // outermost holds 20,000 letters, the next 19,999 and so on: 200,010,000 in total from a
    // document of about 500,000 bytes. Such a document gives no kind and leaves no partial assets
    // behind.
    std::string xml = "<PackingList>";
    for (int i = 0; i < 20'000; ++i)
        xml += "<Asset><Id>x";
    for (int i = 0; i < 20'000; ++i)
        xml += "</Id></Asset>";
    xml += "</PackingList>";
    DCPScan scan;
    EXPECT_EQ(readDCPDocument(scan, xml.data(), xml.size(), "pkl.xml"), std::nullopt);
    EXPECT_TRUE(scan.pklAssets.empty());
}

TEST(IsCandidateDocument, Names)
{
    // A name qualifies by the extension .xml or by being exactly ASSETMAP or VolIndex, in either
    // case without regard to letter case. "xml" has no dot before it and "ASSETMAPS" is one letter
    // too long, so both fail. The long s literal is split because the e after it is a hexadecimal
    // digit.
    const struct
    {
        const char *name;
        bool candidate;
    } cases[] = {
        {"pkl.xml", true},
        {"CPL.XML", true},
        {"._x.xml", true},
        {"ASSETMAP", true},
        {"assetmap", true},
        {"VolIndex", true},
        {"a\xc5\xbf\xc5\xbf"
         "etmap",
         true}, // long s upper-cases to S
        {"ASSETMAP.txt", false},
        {"ASSETMAP.xml.bak", false},
        {"xml", false},
        {"video.mxf", false},
        {"ASSETMAPS", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCandidateDocument(c.name), c.candidate) << c.name;
}
