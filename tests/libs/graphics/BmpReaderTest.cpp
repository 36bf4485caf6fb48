/*
 * Builds BMP files byte by byte from a record of header fields and reads them with the stream
 * reader LoadBmp, the memory reader LoadBmpFromMemory and the file-loading BmpDecoder. Bmp writes
 * the file header and an info header of the chosen size, then copies the colour table and pixel
 * bytes as given, so each test can break one field at a time. The refusal table records where the
 * readers differ: the stream reader accepts 8-bit and 16-bit data and a table before 24-bit data,
 * all of which the memory reader refuses.
 */
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/BmpDecoder.h"

#include "libs/graphics/ImageBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace graphics
{
namespace
{

using common::file::legacy::Astream;
using namespace graphics::test;

// The defaults describe a valid 1 by 1, 24-bit, uncompressed file with a 40-byte info header;
// table and pixels are copied verbatim, padding included.
struct BmpFields
{
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t headerSize = 40;
    std::int64_t dataOffset = -1; // -1: right after the header and the table
    Bytes table;
    Bytes pixels;
};

Bytes Bmp(const BmpFields& f)
{
    Bytes info;
    PutLe(info, f.headerSize, 4);
    PutLe(info, static_cast<std::uint32_t>(f.width), 4);
    PutLe(info, static_cast<std::uint32_t>(f.height), 4);
    PutLe(info, 1, 2);
    PutLe(info, f.bits, 2);
    PutLe(info, f.compression, 4);
    PutLe(info, static_cast<std::uint32_t>(f.pixels.size()), 4);
    PutLe(info, 2835, 4);
    PutLe(info, 2835, 4);
    PutLe(info, f.colorsUsed, 4);
    PutLe(info, 0, 4);
    // Pads with zeros up to headerSize, so 124 gives a V5 header whose extra fields are zero.
    info.resize(f.headerSize, 0);
    // By default the data follows the table: 14 + 40 + 0 = 54 for the default fields.
    const std::uint32_t offset = f.dataOffset >= 0
                                     ? static_cast<std::uint32_t>(f.dataOffset)
                                     : static_cast<std::uint32_t>(14 + info.size() + f.table.size());
    Bytes out = {'B', 'M'};
    PutLe(out, static_cast<std::uint32_t>(14 + info.size() + f.table.size() + f.pixels.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    return out + info + f.table + f.pixels;
}

// Copies the bytes into an Astream so that LoadBmp reads through the stream interface.
bool FromStream(Bitmap& bitmap, const Bytes& bytes)
{
    Astream stream;
    stream.Write(bytes.data(), bytes.size());
    return Bitmap::LoadBmp(bitmap, stream);
}

std::vector<std::uint16_t> Pixels(const Bitmap& bitmap)
{
    return {bitmap.pixels.get(), bitmap.pixels.get() + bitmap.FramePixels()};
}

TEST(BmpReader, RowsBottomUpAndTopDownWithPadding)
{
    // 3 x 2 at 24 bits: 9 bytes and 3 padding bytes per row; the first stored row is the last one.
    BmpFields f;
    f.width = 3;
    f.height = 2;
    // Each pixel is stored blue, green, red; the 9s are row padding, and 0x78, 0x56, 0x34 read
    // back as 0x345678.
    f.pixels = {0,   0,   255, 0, 255, 0, 255,  0,    0,    9, 9, 9, // red, green, blue
                255, 255, 255, 0, 0,   0, 0x78, 0x56, 0x34, 9, 9, 9};
    const Bytes bottomUp = Bmp(f);
    // The second stored row (white, black, 0x345678) comes out first, and the red, green, blue row
    // comes out last.
    const std::vector<std::uint16_t> expected = {0xFFFF, 0x0000, Rgb888ToRgb565(0x345678),
                                                 0xF800, 0x07E0, 0x001F};
    for (bool memory : {false, true})
    {
        Bitmap bitmap;
        ASSERT_TRUE(memory ? Bitmap::LoadBmpFromMemory(bitmap, bottomUp.data(), bottomUp.size())
                           : FromStream(bitmap, bottomUp));
        EXPECT_EQ(Pixels(bitmap), expected);
        EXPECT_FALSE(bitmap.alpha);
    }
    // A negative height means the rows are stored top down, so they come out in stored order.
    f.height = -2;
    Bitmap topDown;
    ASSERT_TRUE(FromStream(topDown, Bmp(f)));
    EXPECT_EQ(Pixels(topDown),
              (std::vector<std::uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, Rgb888ToRgb565(0x345678)}));
}

TEST(BmpReader, IndexedAndSixteenBitRows)
{
    // 1 bit, 10 wide, colours used 0: a 2-entry table; 2 data and 2 padding bytes per row.
    BmpFields f;
    f.width = 10;
    f.bits = 1;
    f.table = {0, 0, 0, 0, 255, 255, 255, 0};
    // Pixels are read from the high bit: byte 0 sets pixel 0, and bit 6 of byte 1 sets pixel 9.
    f.pixels = {0b10000000, 0b01000000, 0, 0};
    Bitmap bitmap;
    ASSERT_TRUE(FromStream(bitmap, Bmp(f)));
    std::vector<std::uint16_t> expected(10, 0);
    expected[0] = expected[9] = 0xFFFF;
    EXPECT_EQ(Pixels(bitmap), expected);

    // 16 bits are RGB565 as stored, with or without bit masks.
    BmpFields s;
    s.bits = 16;
    // E0 07 is little-endian 0x07E0; the two zeros pad the row to 4 bytes.
    s.pixels = {0xE0, 0x07, 0, 0};
    ASSERT_TRUE(FromStream(bitmap, Bmp(s)));
    EXPECT_EQ(bitmap.pixels[0], 0x07E0);
    s.compression = 3;
    // The masks 0xF800, 0x07E0 and 0x001F, stored little-endian, match the plain 16-bit layout, so
    // the pixel is unchanged.
    s.table = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    ASSERT_TRUE(FromStream(bitmap, Bmp(s)));
    EXPECT_EQ(bitmap.pixels[0], 0x07E0);

    // A V5 header's extra fields are skipped.
    BmpFields v5;
    v5.headerSize = 124;
    v5.pixels = {1, 2, 3, 0};
    ASSERT_TRUE(FromStream(bitmap, Bmp(v5)));
    EXPECT_EQ(bitmap.pixels[0], Rgb888ToRgb565(0x030201));
}

TEST(BmpReader, RefusedByBothReaders)
{
    // The expected results of the stream reader and the memory reader for one file.
    struct Case
    {
        const char* name;
        BmpFields fields;
        bool stream;
        bool memory;
    };
    // Starts from a valid 1 by 1, 24-bit file with one padded row and applies one change.
    const auto with = [](auto change)
    {
        BmpFields f;
        f.pixels = {1, 2, 3, 0};
        change(f);
        return f;
    };
    // 0x80000036 is negative when read as a signed 32-bit value; offset 40 points into the 54
    // bytes of headers; data cut declares 2 rows but stores 1; huge asks for 2^40 pixels.
    const Case cases[] = {
        {"plain 24 bits", with([](BmpFields&) {}), true, true},
        {"32 bits", with([](BmpFields& f) { f.bits = 32; }), true, true},
        {"run length 8", with([](BmpFields& f) { f.bits = 8, f.compression = 1, f.table = Bytes(1024, 0); }),
         false, false},
        {"run length 4", with([](BmpFields& f) { f.bits = 4, f.compression = 2, f.table = Bytes(64, 0); }),
         false, false},
        {"8 bits", with([](BmpFields& f) { f.bits = 8, f.table = Bytes(1024, 0); }), true, false},
        {"16 bits", with([](BmpFields& f) { f.bits = 16; }), true, false},
        {"table before 24 bits", with([](BmpFields& f) { f.colorsUsed = 1, f.table = Bytes(4, 0); }), true,
         false},
        {"depth 0", with([](BmpFields& f) { f.bits = 0; }), false, false},
        {"depth 12", with([](BmpFields& f) { f.bits = 12; }), false, false},
        {"negative width", with([](BmpFields& f) { f.width = -1; }), false, false},
        {"negative offset", with([](BmpFields& f) { f.dataOffset = 0x80000036; }), false, false},
        {"offset inside header", with([](BmpFields& f) { f.dataOffset = 40; }), false, false},
        {"index beyond table",
         with(
             [](BmpFields& f) {
                 f.bits = 8, f.colorsUsed = 2, f.table = Bytes(8, 0), f.pixels = {2, 0, 0, 0};
             }),
         false, false},
        {"data cut", with([](BmpFields& f) { f.height = 2; }), false, false},
        {"huge", with([](BmpFields& f) { f.width = 1 << 20, f.height = 1 << 20; }), false, false},
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = Bmp(c.fields);
        Bitmap bitmap;
        EXPECT_EQ(FromStream(bitmap, bytes), c.stream) << c.name;
        EXPECT_EQ(Bitmap::LoadBmpFromMemory(bitmap, bytes.data(), bytes.size()), c.memory) << c.name;
        // The memory reader never reads past the size it is given.
        if (c.memory)
        {
            // Dropping only the last byte, even a padding byte, must be enough for the memory
            // reader to refuse.
            EXPECT_FALSE(Bitmap::LoadBmpFromMemory(bitmap, bytes.data(), bytes.size() - 1)) << c.name;
        }
    }
}

TEST(BmpReader, DecoderReportsFileAndDataErrors)
{
    tv::test::TempFolder folder;
    BmpFields f;
    f.pixels = {1, 2, 3, 0};
    const Bytes good = Bmp(f);
    const std::string path = folder.Write("a.bmp", std::string(good.begin(), good.end()));
    BmpDecoder decoder;
    ASSERT_TRUE(decoder.Load(path));
    // IsOpen is false once Load returns; TakeBitmap then hands the decoded record to the caller.
    EXPECT_FALSE(decoder.IsOpen());
    const std::unique_ptr<Bitmap> bitmap = decoder.TakeBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 1u);

    BmpDecoder missing;
    EXPECT_FALSE(missing.Load(folder.File("none.bmp")));
    // A missing file reports a nonzero code other than kErrorBadImageData, which keeps file errors
    // apart from data errors.
    EXPECT_NE(missing.GetLastError(), kErrorBadImageData);
    EXPECT_NE(missing.GetLastError(), 0u);

    BmpDecoder bad;
    // The signature alone is not enough; what follows is not a header, so this counts as a data
    // error.
    EXPECT_FALSE(bad.Load(folder.Write("bad.bmp", "BMnot an image")));
    EXPECT_EQ(bad.GetLastError(), kErrorBadImageData);
}

} // namespace
} // namespace graphics
