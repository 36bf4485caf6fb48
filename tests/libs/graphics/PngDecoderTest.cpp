/*
 * Tests PngDecoder on PNG files assembled byte by byte with the ImageBuilders helpers. The checks
 * cover RGBA output and its Bitmap conversion, colour keys, small depths, palettes, CRC and
 * Adler-32 checks with the settings that skip them, image data split over chunks, the ancillary
 * and unknown chunks it keeps, and output without colour conversion. Decode runs one fresh decoder
 * and gathers its error code, output bytes and info. The PngErrors suite pairs each malformed file
 * with the exact error number expected; Patched, Cut, RawIdat and ZlibOf build those files by
 * editing a valid one or writing zlib streams by hand.
 */
#include "libs/graphics/PngDecoder.h"
#include "libs/graphics/Bitmap.h"

#include "libs/graphics/ImageBuilders.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace graphics
{
namespace
{

using namespace graphics::test;

// Outcome of one decode; rgba stays empty when the decoder hands back no buffer.
struct Decoded
{
    unsigned error = 0;
    Bytes rgba;
    PngInfo info;
};

// A new decoder on each call keeps settings and info from carrying over between cases; ignoreCrc
// and ignoreAdler switch off the two checksum checks.
Decoded Decode(const Bytes& png, bool ignoreCrc = false, bool ignoreAdler = false)
{
    PngDecoder decoder;
    decoder.settings.ignoreCrc = ignoreCrc;
    decoder.settings.ignoreAdler32 = ignoreAdler;
    std::unique_ptr<std::uint8_t[]> out;
    std::uint64_t size = 0;
    Decoded result;
    result.error = decoder.Decode(png.data(), png.size(), out, size);
    // The returned code and the decoder's error field must agree.
    EXPECT_EQ(result.error, decoder.error);
    result.info = decoder.info;
    if (out)
        result.rgba.assign(out.get(), out.get() + size);
    return result;
}

// 2 x 1 RGBA: (255, 128, 64, 128) and (1, 2, 3, 255), filter 0.
Bytes TwoPixels(const Bytes& before = {}, const Bytes& after = {})
{
    // Width 2, height 1, depth 8, colour type 6 (RGBA); the scanline is filter byte 0 followed by
    // the 8 sample bytes.
    return Png(2, 1, 8, 6, {0, 255, 128, 64, 128, 1, 2, 3, 255}, before, after);
}

TEST(PngDecoder, DecodesRgbaAndTheBitmapConversion)
{
    const Decoded d = Decode(TwoPixels());
    ASSERT_EQ(d.error, 0u);
    EXPECT_EQ(d.rgba, (Bytes{255, 128, 64, 128, 1, 2, 3, 255}));

    tv::test::TempFolder folder;
    const Bytes png = TwoPixels();
    const std::string path = folder.Write("two.png", std::string(png.begin(), png.end()));
    const std::unique_ptr<Bitmap> bitmap = Bitmap::LoadBmpFromPng(path);
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(bitmap->alpha);
    // The colour is RGB565: 255>>3 = 31, 128>>2 = 32 and 64>>3 = 8 give 31<<11 | 32<<5 | 8 =
    // 0xFC08.
    EXPECT_EQ(bitmap->pixels[0], 0xFC08);
    // The alpha plane uses a small scale on which 128 becomes 8 and 255 becomes 16.
    EXPECT_EQ(bitmap->alpha[0], 8);
    EXPECT_EQ(bitmap->alpha[1], 16);
}

TEST(PngDecoder, MissingFileLogsError48)
{
    auto* capture = new test_support::LogCapture("Bitmap", 4);
    EXPECT_FALSE(Bitmap::LoadBmpFromPng("/nonexistent/folder/image.png"));
    const std::vector<std::string> lines = capture->Take();
    ASSERT_EQ(lines.size(), 1u);
    // The whole log line is fixed; a missing file reports error 48, the same code the Empty case
    // expects for no data.
    EXPECT_EQ(lines[0], "Bitmap|1|Png decoder failed, error 48");
    delete capture;
}

TEST(PngDecoder, ColourKeysAndSmallDepths)
{
    // 16-bit grey with key 0x1234: only the exact sample is transparent.
    const Decoded grey16 =
        Decode(Png(3, 1, 16, 0, {0, 0x12, 0x34, 0x12, 0xFF, 0x12, 0x34}, PngChunk("tRNS", {0x12, 0x34})));
    // The pixels are 0x1234, 0x12FF and 0x1234; the output keeps the high byte 0x12. The middle
    // pixel shares only its high byte with the key, so it stays opaque.
    ASSERT_EQ(grey16.error, 0u);
    EXPECT_EQ(grey16.rgba, (Bytes{0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255, 0x12, 0x12, 0x12, 0}));

    // 2-bit grey: 0, 1, 2, 3 become 0, 85, 170, 255.
    const Decoded grey2 = Decode(Png(4, 1, 2, 0, {0, 0b00011011}));
    // The byte 0b00011011 packs 0, 1, 2 and 3 from its high bits down; each value is multiplied by
    // 85 to reach 0..255.
    ASSERT_EQ(grey2.error, 0u);
    EXPECT_EQ(grey2.rgba, (Bytes{0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}));

    // RGB key.
    const Decoded rgb =
        Decode(Png(2, 1, 8, 2, {0, 10, 20, 30, 10, 20, 31}, PngChunk("tRNS", {0, 10, 0, 20, 0, 30})));
    // The key is (10, 20, 30) as 16-bit values; the second pixel differs only by one in blue and
    // stays opaque.
    ASSERT_EQ(rgb.error, 0u);
    EXPECT_EQ(rgb.rgba[3], 0);
    EXPECT_EQ(rgb.rgba[7], 255);
}

TEST(PngDecoder, PaletteIndexBeyondPalette)
{
    // Twelve bytes make four palette entries, so only indexes 0 to 3 are valid.
    const Bytes plte = PngChunk("PLTE", Bytes(12, 7));
    EXPECT_EQ(Decode(Png(1, 1, 8, 3, {0, 3}, plte)).error, 0u);
    EXPECT_EQ(Decode(Png(1, 1, 8, 3, {0, 5}, plte)).error, 46u);
    // At depth 4 the byte 0x05 holds the indexes 0 and 5; an out-of-range index in a packed row
    // gives 47 rather than 46.
    EXPECT_EQ(Decode(Png(2, 1, 4, 3, {0, 0x05}, plte)).error, 47u);
    EXPECT_EQ(Decode(Png(1, 1, 8, 3, {0, 0})).error, 46u); // no palette at all
}

TEST(PngDecoder, CrcChecksAndTheirSettings)
{
    const Bytes badText = PngChunk("tEXt", {'a', 0, 'b'}, 1);
    // crcDelta 1 spoils the tEXt CRC; passing true for ignoreCrc lets the same file decode.
    EXPECT_EQ(Decode(TwoPixels(badText)).error, 57u);
    EXPECT_EQ(Decode(TwoPixels(badText), true).error, 0u);

    // Once an unknown ancillary chunk was skipped, later CRCs are not checked.
    EXPECT_EQ(Decode(TwoPixels(PngChunk("ruSt", {1, 2, 3}) + badText)).error, 0u);
    // With the bad chunk first, its CRC is checked before the unknown chunk could switch checking
    // off.
    EXPECT_EQ(Decode(TwoPixels(badText + PngChunk("ruSt", {1, 2, 3}))).error, 57u);

    Bytes badIhdr = TwoPixels();
    // The IHDR runs from byte 8 (length), 12 (type) and 16 (13 data bytes) to its CRC at 29..32;
    // byte 30 lies inside that CRC.
    badIhdr[30] ^= 1;
    EXPECT_EQ(Decode(badIhdr).error, 57u);
    EXPECT_EQ(Decode(badIhdr, true).error, 0u);

    // A wrong Adler-32 of the image data.
    Bytes compressed = Zlib({0, 255, 128, 64, 128, 1, 2, 3, 255});
    // The last byte of a zlib stream is the low byte of its Adler-32.
    compressed.back() ^= 1;
    const Bytes badAdler =
        PngSignature() + Ihdr(2, 1, 8, 6) + PngChunk("IDAT", compressed) + PngChunk("IEND", {});
    EXPECT_EQ(Decode(badAdler).error, 58u);
    EXPECT_EQ(Decode(badAdler, false, true).error, 0u);
}

TEST(PngDecoder, ImageDataSplitOverChunks)
{
    const Bytes data = Zlib({0, 255, 128, 64, 128, 1, 2, 3, 255});
    // One byte, then an empty IDAT, then the rest: the decoder must join the payloads of
    // consecutive IDAT chunks, empty ones included.
    const Bytes split = PngSignature() + Ihdr(2, 1, 8, 6) +
                        PngChunk("IDAT", Bytes(data.begin(), data.begin() + 1)) + PngChunk("IDAT", {}) +
                        PngChunk("IDAT", Bytes(data.begin() + 1, data.end())) + PngChunk("IEND", {});
    EXPECT_EQ(Decode(split).rgba, Decode(TwoPixels()).rgba);
    // The Adler-32 split over two chunks.
    const Bytes splitCheck = PngSignature() + Ihdr(2, 1, 8, 6) +
                             PngChunk("IDAT", Bytes(data.begin(), data.end() - 2)) +
                             PngChunk("IDAT", Bytes(data.end() - 2, data.end())) + PngChunk("IEND", {});
    EXPECT_EQ(Decode(splitCheck).error, 0u);

    const Bytes onlyEmpty = PngSignature() + Ihdr(2, 1, 8, 6) + PngChunk("IDAT", {}) + PngChunk("IEND", {});
    // An empty zlib stream gives 53, the same code as the one-byte stream in ZlibOneByte.
    EXPECT_EQ(Decode(onlyEmpty).error, 53u);
}

TEST(PngDecoder, ChunksAreKept)
{
    // tIME year 0x07E8 is 2024 and pHYs 0x0B13 is 2835. tEXt and zTXt both go to texts, with zTXt
    // inflated from "zz", while iTXt goes to internationalTexts with its language and translated
    // keyword.
    const Bytes chunks =
        PngChunk("tEXt", {'K', 0, 'v'}) + PngChunk("zTXt", Bytes{'Z', 0, 0} + Zlib({'z', 'z'})) +
        PngChunk("iTXt", {'I', 0, 0, 0, 'e', 'n', 0, 'T', 0, 't', 'x'}) +
        PngChunk("tIME", {0x07, 0xE8, 5, 6, 7, 8, 9}) +
        PngChunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}) + PngChunk("bKGD", {0, 1, 0, 2, 0, 3});
    const Decoded d = Decode(Png(1, 1, 8, 2, {0, 1, 2, 3}, chunks));
    ASSERT_EQ(d.error, 0u);
    ASSERT_EQ(d.info.texts.size(), 2u);
    EXPECT_EQ(d.info.texts[0].keyword, "K");
    EXPECT_EQ(d.info.texts[0].text, "v");
    EXPECT_EQ(d.info.texts[1].text, "zz");
    ASSERT_EQ(d.info.internationalTexts.size(), 1u);
    EXPECT_EQ(d.info.internationalTexts[0].language, "en");
    EXPECT_EQ(d.info.internationalTexts[0].translatedKeyword, "T");
    EXPECT_EQ(d.info.internationalTexts[0].text, "tx");
    EXPECT_TRUE(d.info.timeDefined);
    EXPECT_EQ(d.info.year, 2024);
    EXPECT_EQ(d.info.second, 9);
    EXPECT_EQ(d.info.physX, 2835u);
    EXPECT_TRUE(d.info.backgroundDefined);
    EXPECT_EQ(d.info.backgroundBlue, 3);
}

// Filtered scanlines (filter 0) of a greyscale image of depth bits, in the seven passes when interlaced.
Bytes GreyScanlines(const std::vector<std::vector<std::uint8_t>>& grey, std::uint32_t depth, bool interlaced)
{
    // A pass starts at (x0, y0) and steps dx across and dy down.
    struct Pass
    {
        std::uint32_t x0, y0, dx, dy;
    };
    // The seven Adam7 passes in PNG order; without interlacing, a single pass covers every pixel.
    const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                                     {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                                     {0, 1, 1, 2}}
                                                : std::vector<Pass>{{0, 0, 1, 1}};
    const std::uint32_t height = static_cast<std::uint32_t>(grey.size()), width = static_cast<std::uint32_t>(grey[0].size());
    Bytes out;
    for (const Pass& pass : passes)
    {
        // A pass whose first column lies past the width has no rows at all, not even filter bytes;
        // rows past the height are skipped by the loop below.
        if (pass.x0 >= width)
            continue;
        for (std::uint32_t y = pass.y0; y < height; y += pass.dy)
        {
            out.push_back(0);
            std::uint32_t acc = 0, bits = 0;
            for (std::uint32_t x = pass.x0; x < width; x += pass.dx)
            {
                // Samples are packed from the most significant bit, so depth must divide 8 for the
                // byte to close exactly at 8 bits.
                acc = acc << depth | grey[y][x];
                if ((bits += depth) == 8)
                {
                    out.push_back(static_cast<std::uint8_t>(acc));
                    acc = bits = 0;
                }
            }
            // A partial last byte is padded with zero low bits: a 5-pixel row at depth 2 leaves
            // bits = 2, shifted left by 6.
            if (bits != 0)
                out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
        }
    }
    return out;
}

TEST(PngDecoder, WithoutColourConversionThePixelsKeepTheFilesFormat)
{
    // (x + 2y) % 4 puts every 2-bit value in the image; each expected row packs four pixels into
    // one byte and the fifth into the top bits of a second.
    std::vector<std::vector<std::uint8_t>> grey(5, std::vector<std::uint8_t>(5));
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            grey[y][x] = static_cast<std::uint8_t>((x + 2 * y) % 4);
    Bytes expected;
    for (const auto& row : grey)
        expected.insert(expected.end(), {static_cast<std::uint8_t>(row[0] << 6 | row[1] << 4 | row[2] << 2 | row[3]),
                                         static_cast<std::uint8_t>(row[4] << 6)});
    // Both layouts must give identical packed rows, so an interlaced file is reassembled into the
    // file's own bit layout.
    for (bool interlaced : {false, true})
    {
        const Bytes png = PngSignature() + Ihdr(5, 5, 2, 0, interlaced ? 1 : 0) +
                          PngChunk("IDAT", Zlib(GreyScanlines(grey, 2, interlaced))) + PngChunk("IEND", {});
        PngDecoder decoder;
        decoder.settings.convertColours = false;
        std::unique_ptr<std::uint8_t[]> out;
        std::uint64_t size = 0;
        ASSERT_EQ(decoder.Decode(png.data(), png.size(), out, size), 0u) << interlaced;
        EXPECT_EQ(Bytes(out.get(), out.get() + size), expected) << interlaced;
        // And with conversion, 2-bit grey 2 is 170 whichever way the rows came.
        const Decoded rgba = Decode(png);
        ASSERT_EQ(rgba.error, 0u);
        EXPECT_EQ(rgba.rgba[4 * 1], 85) << interlaced;   // (1, 0) holds 1
        EXPECT_EQ(rgba.rgba[4 * 5], 170) << interlaced;  // (0, 1) holds 2
    }
    PngDecoder decoder;
    decoder.settings.convertColours = false;
    // 16-bit RGB, two pixels: the output is the scanline without its filter byte, with each
    // big-endian sample left as it is.
    const Bytes rgb = Png(2, 1, 16, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::unique_ptr<std::uint8_t[]> out;
    std::uint64_t size = 0;
    ASSERT_EQ(decoder.Decode(rgb.data(), rgb.size(), out, size), 0u);
    EXPECT_EQ(Bytes(out.get(), out.get() + size), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(PngDecoder, UnknownChunksAreKeptByPositionWhenAsked)
{
    // Unknown ancillary chunks sit before PLTE, between PLTE and IDAT, and after IDAT, one per
    // position.
    const Bytes first = PngChunk("abCd", {1, 2}), second = PngChunk("efGh", {}), third = PngChunk("ijKl", {3});
    const Bytes png = PngSignature() + Ihdr(1, 1, 8, 3) + first + PngChunk("PLTE", {9, 8, 7}) + second +
                      PngChunk("IDAT", Zlib({0, 0})) + third + PngChunk("IEND", {});
    for (bool keep : {false, true})
    {
        PngDecoder decoder;
        decoder.settings.keepUnknownChunks = keep;
        std::unique_ptr<std::uint8_t[]> out;
        std::uint64_t size = 0;
        ASSERT_EQ(decoder.Decode(png.data(), png.size(), out, size), 0u);
        // Index 0 takes palette entry (9, 8, 7) and becomes opaque.
        EXPECT_EQ(Bytes(out.get(), out.get() + 4), (Bytes{9, 8, 7, 255}));
        // Each slot holds the whole chunk, length and CRC included, when keepUnknownChunks is set,
        // and is empty otherwise.
        EXPECT_EQ(decoder.info.unknownChunks[0], keep ? first : Bytes());
        EXPECT_EQ(decoder.info.unknownChunks[1], keep ? second : Bytes());
        EXPECT_EQ(decoder.info.unknownChunks[2], keep ? third : Bytes());
    }
}

struct ErrorCase
{
    const char* name;
    Bytes png;
    unsigned error;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class PngErrors : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(PngErrors, Refused)
{
    EXPECT_EQ(Decode(GetParam().png).error, GetParam().error);
}

// Bytes 12..28 are the IHDR type and data; when one of them changes, the CRC over those 17 bytes
// is rewritten big-endian into bytes 29..32.
Bytes Patched(Bytes png, std::size_t at, std::uint8_t value)
{
    png[at] = value;
    // Keep the IHDR's CRC right so that the field itself is what fails.
    if (at >= 12 && at < 29)
    {
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
        for (int i = 0; i < 4; ++i)
            png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

Bytes Cut(Bytes png, std::size_t size)
{
    png.resize(size);
    return png;
}

// Height 1; the defaults (width 2, depth 8, type 6) match kRow.
Bytes RawIdat(const Bytes& zlibStream, std::uint32_t width = 2, std::uint8_t depth = 8, std::uint8_t type = 6)
{
    return PngSignature() + Ihdr(width, 1, depth, type) + PngChunk("IDAT", zlibStream) + PngChunk("IEND", {});
}

// A zlib stream of raw deflate bytes, with a correct Adler-32 of what they should produce.
Bytes ZlibOf(const Bytes& deflate, const Bytes& output)
{
    // 0x78 0x01 is a zlib header for deflate with no preset dictionary; 0x7801 = 31 x 991 passes
    // the header check.
    Bytes out = Bytes{0x78, 0x01} + deflate;
    PutBe32(out, static_cast<std::uint32_t>(adler32(1, output.data(), static_cast<uInt>(output.size()))));
    return out;
}

// The filtered row of TwoPixels: filter 0 and two RGBA pixels.
const Bytes kRow = {0, 255, 128, 64, 128, 1, 2, 3, 255};

// 3000 bytes with little repetition, compressed at level 9; the cases that use it cut the stream
// after 4 or 16 bytes, so only the start of its first block is read.
Bytes DynamicStream()
{
    Bytes text;
    for (int i = 0; i < 3000; ++i)
        text.push_back(static_cast<std::uint8_t>("the quick brown fox "[i % 20] + i % 7));
    return Zlib(text, 9);
}

// The IHDR fields sit at 24 (depth), 25 (colour type), 26 (compression), 27 (filter) and 28
// (interlace). Cut at 28 stops inside IHDR, and at 31 inside its CRC. Dropping the last 12 bytes
// removes IEND. In StoredLengths, 0x01 starts a final stored block whose length 9 does not match
// the complement 0xF7F7. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngErrors,
    testing::Values(
        ErrorCase{"Empty", {}, 48}, ErrorCase{"Short", Cut(TwoPixels(), 28), 27},
        ErrorCase{"Signature", Patched(TwoPixels(), 1, 'p'), 28},
        ErrorCase{"NotIhdr", Patched(TwoPixels(), 12, 'i'), 29},
        ErrorCase{"IhdrCrcCut", Cut(TwoPixels(), 31), 30},
        ErrorCase{"Compression", Patched(TwoPixels(), 26, 1), 32},
        ErrorCase{"Filter", Patched(TwoPixels(), 27, 1), 33},
        ErrorCase{"Interlace", Patched(TwoPixels(), 28, 2), 34},
        ErrorCase{"ColourType", Patched(TwoPixels(), 25, 5), 31},
        ErrorCase{"DepthForType", Patched(TwoPixels(), 24, 4), 37},
        ErrorCase{"ZeroWidth", PngSignature() + Ihdr(0, 1, 8, 6) + PngChunk("IEND", {}), 92},
        ErrorCase{"HugeImage", PngSignature() + Ihdr(65536, 65536, 8, 6) + PngChunk("IEND", {}), 92},
        ErrorCase{"NoIend", Cut(TwoPixels(), TwoPixels().size() - 12), 30},
        ErrorCase{"ChunkPastEnd", TwoPixels(Bytes{0, 0, 0, 100, 't', 'E', 'X', 't'}), 35},
        ErrorCase{"LengthAbove2e31", TwoPixels(Bytes{0x80, 0, 0, 0, 'a', 'b', 'c', 'd'}), 63},
        ErrorCase{"FilterType5", Png(2, 1, 8, 6, {5, 1, 2, 3, 4, 5, 6, 7, 8}), 36},
        ErrorCase{"TooManyPaletteEntries", TwoPixels(PngChunk("PLTE", Bytes(3 * 257, 1))), 38},
        ErrorCase{"TrnsBeyondPalette",
                  Png(1, 1, 8, 3, {0, 0}, PngChunk("PLTE", Bytes(3, 1)) + PngChunk("tRNS", {1, 2})), 39},
        ErrorCase{"TrnsGreySize", Png(1, 1, 8, 0, {0, 0}, PngChunk("tRNS", {1})), 40},
        ErrorCase{"TrnsRgbSize", Png(1, 1, 8, 2, {0, 0, 0, 0}, PngChunk("tRNS", {1, 2})), 41},
        ErrorCase{"TrnsWithAlpha", TwoPixels(PngChunk("tRNS", {1, 2})), 42},
        ErrorCase{"BkgdPalette",
                  Png(1, 1, 8, 3, {0, 0}, PngChunk("PLTE", Bytes(3, 1)) + PngChunk("bKGD", {0, 0})), 43},
        ErrorCase{"BkgdGrey", Png(1, 1, 8, 0, {0, 0}, PngChunk("bKGD", {0})), 44},
        ErrorCase{"BkgdRgba", TwoPixels(PngChunk("bKGD", {0, 0})), 45},
        ErrorCase{"UnknownCritical", TwoPixels(PngChunk("CRIT", {})), 69},
        ErrorCase{"TextMethod", TwoPixels(PngChunk("zTXt", {'k', 0, 1, 0x78, 1})), 72},
        ErrorCase{"TextNoKeywordEnd", TwoPixels(PngChunk("tEXt", {'k', 'e', 'y'})), 75},
        ErrorCase{"ItxtShort", TwoPixels(PngChunk("iTXt", {'k', 0, 0, 0})), 76},
        ErrorCase{"TimeSize", TwoPixels(PngChunk("tIME", {1, 2, 3})), 73},
        ErrorCase{"PhysSize", TwoPixels(PngChunk("pHYs", {1, 2, 3})), 74},
        ErrorCase{"ZlibCheckBits", RawIdat({0x78, 0x02, 0, 0}), 24},
        ErrorCase{"ZlibMethod", RawIdat({0x79, 0x18, 0, 0}), 25},
        ErrorCase{"ZlibDictionary", RawIdat({0x78, 0x20, 0, 0}), 26},
        ErrorCase{"ZlibOneByte", RawIdat({0x78}), 53},
        ErrorCase{"ShortImageData", RawIdat(Zlib(Bytes(kRow.begin(), kRow.end() - 1))), 91},
        ErrorCase{"LongImageData", RawIdat(Zlib(kRow + Bytes{0})), 91},
        // Final stored block whose length does not match its complement.
        ErrorCase{"StoredLengths", RawIdat(ZlibOf({0x01, 0x09, 0x00, 0xF7, 0xF7}, kRow)), 21},
        ErrorCase{"StoredPastInput", RawIdat(Bytes{0x78, 0x01, 0x01, 0x09, 0x00, 0xF6, 0xFF, 0, 255, 128}),
                  23},
        ErrorCase{"StoredHeaderCut", RawIdat(Bytes{0x78, 0x01, 0x01, 0x09}), 52},
        ErrorCase{"NoFinalBlock", RawIdat(Bytes{0x78, 0x01, 0x00, 0x09, 0x00, 0xF6, 0xFF} + kRow), 52},
        ErrorCase{"BlockType3", RawIdat(ZlibOf({0x07}, kRow)), 20},
        // Fixed codes: the first symbol is a length with distance 1, before any output.
        ErrorCase{"ReferenceBeforeStart", RawIdat(ZlibOf({0x03, 0x02, 0x00}, kRow)), 12},
        // Dynamic headers whose code-length code is {0: '0', 16 or 18: '1'}: a repeat of the previous
        // length before any, and two runs of 138 zeros where 258 lengths are due.
        ErrorCase{"RepeatBeforeFirst", RawIdat(ZlibOf({0x05, 0x00, 0x02, 0x24}, kRow)), 54},
        ErrorCase{"RepeatPastEnd", RawIdat(ZlibOf({0x05, 0x00, 0x80, 0xE4, 0xFF, 0x1F}, kRow)), 15},
        // Fixed codes cut inside the third literal's code, and cut right after a whole literal (a literal 0,
        // a copy of length 3 at distance 1 and a literal 200 fill exactly four bytes).
        ErrorCase{"FixedBlockCut", RawIdat(Cut(Zlib(kRow, 1), 5)), 10},
        ErrorCase{"FixedBlockCutBetweenCodes", RawIdat({0x78, 0x01, 99, 0, 130, 19}), 51},
        // A code-length code with the one code "0" (for length 8); the lengths start with a "1".
        ErrorCase{"CodeLengthCodeLacksCode", RawIdat({0x78, 0x01, 5, 32, 0, 32, 1}), 16},
        ErrorCase{"DynamicHeaderCut", RawIdat(Cut(DynamicStream(), 4), 3000, 8, 0), 49},
        ErrorCase{"CodeLengthsCut", RawIdat(Cut(DynamicStream(), 16), 3000, 8, 0), 50}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

} // namespace
} // namespace graphics
