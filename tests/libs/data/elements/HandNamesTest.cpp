// Name trees, word lists and the word store assembled byte by byte.
#include "support/HandMap.h"
#include "libs/data/address/NameReader.h"
#include "libs/data/address/WordIndex.h"

#include <gtest/gtest.h>

namespace
{

using data::map::MapItem;
using hand::U32;

// Concatenates hand::U16 of every UTF-16 unit, two bytes each as the node offsets below show; an
// empty text gives no bytes, which the root node relies on.
std::string Units(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text)
        bytes += hand::U16(unit);
    return bytes;
}

// A node: type, unit count, units, distance back to the parent.
std::string NodeBytes(std::uint8_t type, const std::u16string& text, std::uint32_t parentDistance)
{
    // A node takes 2 + 2 × units + 4 bytes, so "Ha" at offset 6 takes 10 bytes and the next node
    // starts at 16.
    return std::string(1, static_cast<char>(type)) + static_cast<char>(text.size()) + Units(text) +
           U32(parentDistance);
}

const std::string kRoot = NodeBytes(3, u"", 0); // 6 bytes at offset 0

// Streets: "Ha" (6) <- "upt" (16) <- "str" (28); a terminal node (40) and "Z" (50) below it.
std::string Streets()
{
    // Each parent distance is the gap back to the node above: "upt" at 16 minus 10 is "Ha" at 6,
    // "XY" at 40 minus 12 is "str" at 28, and "Z" at 50 minus 10 is the terminal node at 40.
    return kRoot + NodeBytes(0, u"Ha", 6) + NodeBytes(0, u"upt", 10) + NodeBytes(0, u"str", 12) +
           NodeBytes(1, u"XY", 12) + NodeBytes(0, u"Z", 10);
}

// Municipalities: a node whose parent distance is 0 (6), a single space (13).
std::string Municipalities()
{
    return kRoot + NodeBytes(0, u"Q", 0) + NodeBytes(0, u" ", 13);
}

// House numbers: a chain of 249 nodes of 4 units and one of 3 (999 units), and one more node of 1
// unit below it (1000 units).
std::string HouseNumbers(std::uint32_t& full, std::uint32_t& tooLong)
{
    std::string bytes = kRoot;
    std::uint32_t parent = 0;
    // Each node points back to the one before it: the first sits at 6 with distance 6 to the root,
    // the second at 20 with distance 14; 249 × 4 + 3 = 999 units in all.
    for (int i = 0; i < 250; ++i)
    {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes += NodeBytes(0, i < 249 ? u"1234" : u"567", at - parent);
        parent = at;
    }
    // full is the last node of the 250-node chain; tooLong is the offset just past it, where the
    // extra one-unit node begins.
    full = parent;
    tooLong = static_cast<std::uint32_t>(bytes.size());
    bytes += NodeBytes(0, u"8", tooLong - parent);
    return bytes;
}

// Runs every test once for each address-tree version written into the first map.
class HandNames : public ::testing::TestWithParam<std::uint32_t> // the address-tree version
{
protected:
    void SetUp() override
    {
        tools::map_writer::MapArchiveWriter writer = hand::NewerMap("DEU", 8);
        writer.SetNumberItem(MapItem::AddressTreeVersion, GetParam());
        // HouseNumbers fills full and tooLong here, before any test reads them. In the second map,
        // ARNM holds a 2 at offset 1 and then the ids 3 and 10, which fall inside "Haupt" (store
        // offsets 1 to 5) and "straße" (from offset 7); the two UTF-8 bytes of ß straddle the
        // third and fourth chunks.
        maps.Add(
            std::move(writer),
            {{"AIST", {Streets()}}, {"AIMU", {Municipalities()}}, {"AIHN", {HouseNumbers(full, tooLong)}}});
        // A newer map: municipalities are word lists; the word store in 4-byte chunks, so words
        // begin in one chunk and go on in the next.
        maps.Add(hand::NewerMap("DEU", 9), {{"WRDS",
                                             {std::string("\0Hau", 4), std::string("pt\0s", 4), "tra\xC3",
                                              "\x9F"
                                              "e"}},
                                            {"ARNM", {std::string("\0\x02", 2) + U32(3) + U32(10)}}});
    }

    static std::u16string Text(const char16_t* text)
    {
        // Maps a null result to a visible marker, since building a std::u16string from a null
        // pointer is undefined.
        return text == nullptr ? u"<null>" : std::u16string(text);
    }

    hand::Maps maps;
    velmarlib::address::NameReader reader;
    std::uint32_t full = 0;
    std::uint32_t tooLong = 0;
};

TEST_P(HandNames, NamesReadFromTheRootDownwards)
{
    // Offset 28 is read by walking up through 16 and 6 to the root, then emitted root first: "Ha"
    // + "upt" + "str".
    EXPECT_EQ(Text(reader.GetStreetName(28, 0)), u"Hauptstr");
    EXPECT_EQ(Text(reader.GetStreetName(16, 0)), u"Haupt");
    EXPECT_EQ(Text(reader.GetStreetName(50, 0)), u"Z") << "a terminal mark ends the name";
    EXPECT_EQ(Text(reader.GetStreetName(0, 0)), u"<null>");
    // The chain from full holds 999 units, one fewer than the chain the next test refuses.
    EXPECT_EQ(Text(reader.GetHouseNumber(full, 0)).size(), 999u);

    // The section-read counter must stay unchanged through the checks below.
    const std::uint64_t reads = reader.GetSectionReads();
    EXPECT_EQ(Text(reader.GetStreetName(28, 0)), u"Hauptstr");
    EXPECT_EQ(reader.GetSectionReads(), reads) << "the second call comes from the cache";
    // With the top bit set, the low bits are the number itself: 0xC comes back as "12" without
    // reading AIHN.
    EXPECT_EQ(Text(reader.GetHouseNumber(0x8000000C, 0)), u"12");
    EXPECT_EQ(reader.GetSectionReads(), reads) << "a number touches no section";

    // Starts non-empty, so the check below shows that a call with no name clears the output.
    common::string::Utf8String municipality("old");
    reader.GetMunicipalityName(0, 13, municipality);
    EXPECT_STREQ(municipality.c_str(), "") << "a single space is no name";
    // From the second map's ARNM record at offset 1, ids 3 and 10 widen to the whole words they
    // fall in.
    reader.GetMunicipalityName(1, 1, municipality);
    EXPECT_STREQ(municipality.c_str(), "Hauptstraße") << "word ids inside words give whole words";
    reader.GetMunicipalityName(7, 1, municipality);
    EXPECT_STREQ(municipality.c_str(), "");
}

TEST_P(HandNames, BadChainsGiveNoName)
{
    EXPECT_EQ(Text(reader.GetHouseNumber(tooLong, 0)), u"<null>") << "1000 units do not fit the text area";
    common::string::Utf8String municipality;
    reader.GetMunicipalityName(0, 6, municipality);
    EXPECT_STREQ(municipality.c_str(), "") << "a parent distance of 0 is refused";
    // This read must come first: it makes map 0 the map read last, so the next line checks that
    // index 5 does not reuse it.
    EXPECT_EQ(Text(reader.GetStreetName(28, 0)), u"Hauptstr");
    EXPECT_EQ(Text(reader.GetStreetName(28, 5)), u"<null>") << "an unknown map is not the map read last";
}

// Version 8 and up is named Current and anything below it Deprecated, so the two runs get readable
// names.
INSTANTIATE_TEST_SUITE_P(Layouts, HandNames, ::testing::Values(8u, 7u),
                         [](const auto& info) { return info.param >= 8 ? "Current" : "Deprecated"; });

TEST(HandWords, JoinWordsAndSplitAtBar)
{
    hand::Maps maps;
    // The store holds "Haupt" at offsets 1 to 5 and "straße" from offset 7; ß takes two bytes,
    // hence the 8-byte chunk.
    maps.Add(hand::NewerMap(), {{"WRDS", {std::string("\0Haupt\0", 7), std::string("straße\0", 8)}}});
    common::string::Utf8String text;
    // Ids are joined in list order: 9 falls inside "straße" and 2 inside "Haupt", so the result is
    // not sorted by store position.
    velmarlib::address::JoinWords(0, {9, 2, 50}, text);
    EXPECT_STREQ(text.c_str(), "straßeHaupt") << "an id beyond the store adds nothing";
    // A first argument of 3 instead of 0 yields nothing and replaces the earlier text.
    velmarlib::address::JoinWords(3, {2}, text);
    EXPECT_STREQ(text.c_str(), "");
    // Only the text before the bar is kept; without a bar the whole text comes back.
    velmarlib::address::SplitAtBar("Main Street|B 96", text);
    EXPECT_STREQ(text.c_str(), "Main Street");
    velmarlib::address::SplitAtBar("Main Street", text);
    EXPECT_STREQ(text.c_str(), "Main Street");
}

} // namespace
