// Archives assembled byte by byte, so the writer and the readers cannot share one misreading of the
// layout. The compressed chunk comes straight from liblzma's LZMA1 encoder, with its end marker.
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/MapArchive.h"
#include "support/MapStorage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <sstream>

namespace
{

using data::map::ArchiveReadBuffer;
using data::map::SectionTag;
using test_support::MapStorage;
using tv::test::TempFolder;

std::string U32(std::uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// One container block: kind, size, L, kind header, data.
std::string Block(std::uint32_t kind, const std::string& kindHeader, const std::string& data)
{
    return U32(kind) + U32(static_cast<std::uint32_t>(12 + kindHeader.size() + data.size())) +
           U32(static_cast<std::uint32_t>(kindHeader.size())) + kindHeader + data;
}

std::string Named(const std::string& name, const std::string& data)
{
    std::string header = U32(static_cast<std::uint32_t>(data.size())) + name + '\0';
    header.resize((header.size() + 3) / 4 * 4, '\0');
    return Block(0x100, header, data);
}

std::string Section(const char* tag, std::uint32_t sizeWord, const std::string& data)
{
    return Block(0x400, U32(sizeWord) + U32(0) + std::string(tag, 4), data);
}

std::string Span(std::int32_t fileOffset, std::int32_t start, std::uint32_t length, std::uint32_t packed)
{
    return U32(static_cast<std::uint32_t>(fileOffset)) + U32(static_cast<std::uint32_t>(start)) +
           U32(length) + U32(packed);
}

// Five property bytes and an LZMA1 stream with its end marker.
std::string LzmaWithEndMarker(const std::string& text)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = 4096;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(5 + text.size() * 2 + 64, '\0');
    EXPECT_EQ(lzma_properties_encode(filters, reinterpret_cast<std::uint8_t*>(out.data())), LZMA_OK);
    std::size_t position = 5;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                                     text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &position,
                                     out.size()),
              LZMA_OK);
    out.resize(position);
    return out;
}

struct HandAssembledArchive : ::testing::Test
{
    const std::string packedText = "the compressed chunk of GRAF, the compressed chunk of GRAF";

    // Blocks: items AreaCode, Supplier, Name; the whole-section table (TREE, AIIC); TREE (whole);
    // GRAF (chunked: raw, hole, LZMA); AIIC (whole); GIDX (one span starting at 100); WRDS (a packed
    // chunk of 4 bytes).
    std::string Build(const std::string& countries)
    {
        std::string blocks = Named("AreaCode", std::string("DEU\0", 4)) + Named("Supplier", U32(1)) +
                             Named("Name", "x") +
                             Block(0x600, U32(16) + U32(0), U32(0x400) + "TREE" + U32(0x400) + "AIIC") +
                             Section("TREE", 20, "0123456789abcdefghij");
        const std::string lzma = LzmaWithEndMarker(packedText);
        // GRAF's data starts after its 12-byte common header and 12-byte kind header.
        const auto grafData = static_cast<std::int32_t>(28 + blocks.size() + 24);
        const std::string grafTable = Span(grafData + 48, 0, 10, 0) + Span(-1, 10, 6, 0) +
                                      Span(grafData + 58, 16, static_cast<std::uint32_t>(packedText.size()),
                                           static_cast<std::uint32_t>(lzma.size()));
        blocks += Section("GRAF", 48, grafTable + "ABCDEFGHIJ" + lzma);
        blocks += Section("AIIC", static_cast<std::uint32_t>(countries.size()), countries);
        const auto gidxData = static_cast<std::int32_t>(28 + blocks.size() + 24);
        blocks += Section("GIDX", 16, Span(gidxData + 16, 100, 8, 0) + "idx-data");
        const auto wrdsData = static_cast<std::int32_t>(28 + blocks.size() + 24);
        blocks += Section("WRDS", 16, Span(wrdsData + 16, 0, 100, 4) + "\x5d\0\0\x10");
        return "VELm" + U32(28) + U32(16) + U32(9) + U32(0) + U32(0) + U32(0) + blocks;
    }

    std::string Read(ArchiveReadBuffer& buffer, std::size_t count)
    {
        std::string bytes(count, '\0');
        bytes.resize(
            static_cast<std::size_t>(buffer.sgetn(bytes.data(), static_cast<std::streamsize>(count))));
        return bytes;
    }

    TempFolder folder;
};

TEST_F(HandAssembledArchive, SectionsReadAsLaidOut)
{
    const std::string path = folder.Write("hand.vel", Build(std::string("\x01\x00"
                                                                        "AUTx",
                                                                        6)));
    for (bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "read into the cache");
        MapStorage storage;
        MapArchive archive;
        ASSERT_TRUE(archive.Open(path, storage.Get(mapped)));

        ArchiveReadBuffer tree(&archive, SectionTag("TREE"));
        EXPECT_TRUE(tree.GetSection().whole);
        EXPECT_EQ(Read(tree, 100), "0123456789abcdefghij");
        EXPECT_EQ(tree.pubseekoff(-10, std::ios_base::end), std::streampos(10));
        EXPECT_EQ(Read(tree, 3), "abc");

        // A raw chunk, a hole that reads as end-of-file, and the compressed chunk after it.
        ArchiveReadBuffer graf(&archive, SectionTag("GRAF"));
        EXPECT_FALSE(graf.GetSection().whole);
        EXPECT_EQ(Read(graf, 100), "ABCDEFGHIJ");
        EXPECT_EQ(graf.pubseekpos(12), std::streampos(-1)) << "inside the hole";
        EXPECT_EQ(graf.pubseekpos(16), std::streampos(16));
        EXPECT_EQ(Read(graf, 1000), packedText);
        EXPECT_EQ(graf.pubseekoff(-10, std::ios_base::end), std::streampos(16 + packedText.size() - 10));
        EXPECT_EQ(Read(graf, 100), packedText.substr(packedText.size() - 10));

        // The only span starts at 100: a position before it is refused, not read at a negative offset.
        ArchiveReadBuffer gidx(&archive, SectionTag("GIDX"));
        EXPECT_EQ(gidx.sgetc(), std::char_traits<char>::eof());
        EXPECT_EQ(gidx.pubseekpos(50), std::streampos(-1));
        EXPECT_EQ(gidx.pubseekpos(103), std::streampos(103));
        EXPECT_EQ(Read(gidx, 100), "-data");

        // A packed chunk of 4 bytes cannot decode: end-of-file, and the pages go back to the pool.
        ArchiveReadBuffer words(&archive, SectionTag("WRDS"));
        const std::uint32_t freePages = storage.allocator.GetFreePages();
        EXPECT_EQ(words.sgetc(), std::char_traits<char>::eof());
        EXPECT_EQ(storage.allocator.GetFreePages(), freePages);

        std::ostringstream key;
        archive.GetMapKey(key);
        EXPECT_EQ(key.str(), "TA_DEU_x");
        EXPECT_TRUE(archive.HasCountry(data::map::PackAreaCode("DEU")));
        EXPECT_TRUE(archive.HasCountry(data::map::PackAreaCode("AUT")))
            << "listed; the fourth byte is ignored";
        EXPECT_FALSE(archive.HasCountry(data::map::PackAreaCode("FRA")));
    }
}

TEST_F(HandAssembledArchive, CountryIndexWithNoEntries)
{
    const std::string path = folder.Write("hand.vel", Build(std::string("\x00", 1)));
    MapStorage storage;
    MapArchive archive;
    ASSERT_TRUE(archive.Open(path, storage.Get()));
    EXPECT_FALSE(archive.HasCountry(data::map::PackAreaCode("AUT")));
    EXPECT_TRUE(archive.HasCountry(data::map::PackAreaCode("DEU")));
}

} // namespace
