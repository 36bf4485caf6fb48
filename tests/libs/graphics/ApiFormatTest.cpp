/*
 * Tests Bitmap saving and loading in a compact image format. The format has a 12-byte header
 * (4-byte magic, 16-bit width and height, a frame-count byte, a byte that is 0 when no alpha plane
 * is stored, a 16-bit table size), the 16-bit pixel table, bit-packed plane codes and then a
 * 32-bit delay per frame. Tests check exact bytes for tiny images, removal of a fully opaque alpha
 * plane, round trips through both the memory and the stream reader, hand-built codes, byte-aligned
 * frames, refusal of malformed or truncated input, and the writer's refusal of images the format
 * cannot hold.
 */
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace graphics
{
namespace
{

using common::file::legacy::Astream;
using Bytes = std::vector<std::uint8_t>;

// Drains everything Save wrote; m_byteCount is the number of unread bytes in the stream. A failed
// save yields whatever bytes were written, which the refusal test expects to be none.
Bytes SaveToBytes(Bitmap& bitmap, bool* ok = nullptr)
{
    Astream out;
    const bool saved = Bitmap::Save(out, bitmap);
    if (ok != nullptr)
        *ok = saved;
    Bytes bytes(out.m_byteCount);
    std::uint64_t n = bytes.size();
    out.Read(bytes.data(), n);
    return bytes;
}

void Fill(Astream& stream, const Bytes& bytes)
{
    stream.Write(bytes.data(), bytes.size());
}

// Bits written as text, most significant first; blanks are ignored; the last byte is padded with 0.
Bytes Bits(const std::string& text)
{
    Bytes bytes;
    int bit = 0;
    for (char c : text)
    {
        if (c == ' ')
            continue;
        // A new zero byte starts at every eighth bit, so a partly filled last byte stays zero in
        // its low bits.
        if (bit == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() |= static_cast<std::uint8_t>(0x80 >> bit);
        bit = (bit + 1) & 7;
    }
    return bytes;
}

// Appends the low count bytes of value, lowest first.
void Le(Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An image assembled by hand: header, pixel table, the given code bytes of all planes, delays 0.
Bytes Assemble(std::uint16_t width, std::uint16_t height, std::uint8_t frames,
               const std::vector<std::uint16_t>& table, const Bytes& codes, std::uint8_t alphaCount = 0)
{
    Bytes out;
    // The magic takes 4 bytes even though the saved images store it in the same 4 positions.
    Le(out, 0x00495041, 4);
    Le(out, width, 2);
    Le(out, height, 2);
    Le(out, frames, 1);
    Le(out, alphaCount, 1);
    Le(out, static_cast<std::uint32_t>(table.size()), 2);
    for (std::uint16_t v : table)
        Le(out, v, 2);
    out.insert(out.end(), codes.begin(), codes.end());
    // One zero delay per frame, after all the code bytes.
    for (int f = 0; f < frames; ++f)
        Le(out, 0, 4);
    return out;
}

std::vector<std::uint16_t> Plane(const Bitmap& bitmap)
{
    // Pixels of every frame, laid out one frame after another, FramePixels() each.
    return {bitmap.pixels.get(), bitmap.pixels.get() + bitmap.FramePixels() * bitmap.frameCount};
}

TEST(ApiFormat, SingleColourSquareIsNineteenBytes)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2, 1));
    std::fill_n(bitmap.pixels.get(), 4, std::uint16_t(0xF800));
    // 19 bytes: the 12-byte header, one 2-byte table entry, one code byte covering the whole
    // plane, and one 4-byte delay.
    const Bytes expected = {0x41, 0x50, 0x49, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00,
                            0x01, 0x00, 0x00, 0xF8, 0x03, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(SaveToBytes(bitmap), expected);

    Bitmap loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(expected.data(), expected.size()));
    EXPECT_EQ(Plane(loaded), std::vector<std::uint16_t>(4, 0xF800));
    EXPECT_FALSE(loaded.alpha);
}

TEST(ApiFormat, RunsCodeAsExpectedBytes)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(4, 1, 1));
    const std::uint16_t a = 0x1111, b = 0x2222;
    bitmap.pixels[0] = a;
    bitmap.pixels[1] = a;
    bitmap.pixels[2] = b;
    bitmap.pixels[3] = a;
    const Bytes bytes = SaveToBytes(bitmap);
    // Two table entries (4 bytes) plus 3 code bytes. Bytes 16 to 18 are exactly those codes.
    ASSERT_EQ(bytes.size(), 12u + 4 + 3 + 4);
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 19), (Bytes{0x01, 0x80, 0x00}));
}

TEST(ApiFormat, OpaqueAlphaPlaneIsDropped)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(3, 3, 1));
    ASSERT_TRUE(bitmap.CreateAlpha(16));
    const Bytes bytes = SaveToBytes(bitmap);
    // All cells are 16, fully opaque, so the alpha byte is 0. Save also frees the bitmap's own
    // alpha plane and clears currentAlpha.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_FALSE(bitmap.alpha);
    EXPECT_EQ(bitmap.currentAlpha, nullptr);
}

TEST(ApiFormat, LaterFrameTransparencyIsKept)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2, 2));
    ASSERT_TRUE(bitmap.CreateAlpha(16));
    // Cell 5 lies in the second frame (4 cells per frame), so transparency found only in a later
    // frame still keeps the plane.
    bitmap.alpha[5] = 0;
    const Bytes bytes = SaveToBytes(bitmap);
    EXPECT_EQ(bytes[9], 2);
    Bitmap loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(loaded.alpha);
    EXPECT_EQ(loaded.alpha[5], 0);
    EXPECT_EQ(loaded.alpha[4], 16);
}

// Images that exercise every shape the writer picks, read back through both readers.
struct RoundTrip
{
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t frames;
    bool withAlpha;
    std::function<std::uint16_t(std::uint32_t x, std::uint32_t y, std::uint32_t f)> pixel;
};

// Deterministic integer hash used for pseudo-random pixels and alpha.
std::uint32_t Noise(std::uint32_t x, std::uint32_t y, std::uint32_t f)
{
    std::uint32_t h = x * 73856093u ^ y * 19349663u ^ f * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Lets gtest print a case by its name.
void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class ApiRoundTrip : public testing::TestWithParam<RoundTrip>
{
};

TEST_P(ApiRoundTrip, BothReadersGiveBackTheImage)
{
    const RoundTrip& c = GetParam();
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(c.width, static_cast<std::int32_t>(c.height), c.frames));
    if (c.withAlpha)
    {
        ASSERT_TRUE(bitmap.CreateAlpha(16));
    }
    // q counts cells across all frames in the order they are stored.
    std::uint64_t q = 0;
    for (std::uint32_t f = 0; f < c.frames; ++f)
    {
        bitmap.delays[f] = 40 + f;
        for (std::uint32_t y = 0; y < c.height; ++y)
        {
            for (std::uint32_t x = 0; x < c.width; ++x, ++q)
            {
                bitmap.pixels[q] = c.pixel(x, y, f);
                // About one cell in six gets an alpha of 0 to 16 from a second hash; the rest are
                // fully opaque at 16.
                if (c.withAlpha)
                    bitmap.alpha[q] =
                        static_cast<std::uint8_t>(Noise(y, x, f) % 6 == 0 ? Noise(x, y, 9) % 17 : 16);
            }
        }
    }
    // Leaving the bitmap on its last frame shows that Save moves it back to frame 0.
    bitmap.SetFrame(c.frames - 1);
    const std::vector<std::uint16_t> pixels = Plane(bitmap);
    // Taken before saving, because Save can drop the bitmap's alpha plane.
    const std::vector<std::uint8_t> alpha =
        c.withAlpha ? std::vector<std::uint8_t>(bitmap.alpha.get(), bitmap.alpha.get() + q)
                    : std::vector<std::uint8_t>();

    bool saved = false;
    const Bytes bytes = SaveToBytes(bitmap, &saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(bitmap.currentFrame, 0u);

    Bitmap fromMemory;
    ASSERT_TRUE(fromMemory.LoadFromMemory(bytes.data(), bytes.size()));
    Astream stream;
    Fill(stream, bytes);
    // The bytes after the image must stay in the stream, proving the stream reader stops exactly
    // at the image's end.
    stream.Write("tail", 4);
    Bitmap fromStream;
    ASSERT_TRUE(fromStream.Load(stream));
    EXPECT_EQ(stream.m_byteCount, 4u); // exactly the image was consumed

    for (Bitmap* loaded : {&fromMemory, &fromStream})
    {
        EXPECT_EQ(loaded->width, c.width);
        EXPECT_EQ(loaded->height, static_cast<std::int32_t>(c.height));
        EXPECT_EQ(loaded->frameCount, c.frames);
        EXPECT_EQ(Plane(*loaded), pixels);
        ASSERT_EQ(loaded->alpha != nullptr, c.withAlpha);
        if (c.withAlpha)
        {
            EXPECT_EQ(std::vector<std::uint8_t>(loaded->alpha.get(), loaded->alpha.get() + q), alpha);
        }
        for (std::uint32_t f = 0; f < c.frames; ++f)
            EXPECT_EQ(loaded->delays[f], 40 + f);
    }
}

// The shapes vary in size, frame count, alpha and colour layout, from a single pixel to 300 x 250
// hashed colours.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ApiRoundTrip,
    testing::Values(RoundTrip{"OnePixel", 1, 1, 1, false, [](auto, auto, auto) { return std::uint16_t(7); }},
                    RoundTrip{"NarrowColumn", 1, 1100, 1, false,
                              [](auto, auto y, auto) { return std::uint16_t(y / 300); }},
                    RoundTrip{"TwoWide", 2, 9, 2, true,
                              [](auto x, auto y, auto f) { return std::uint16_t((x + y + f) % 2); }},
                    RoundTrip{"LongRows", 1500, 3, 1, false,
                              [](auto x, auto, auto) { return std::uint16_t(x / 1100); }},
                    RoundTrip{"Blocks", 700, 600, 1, false,
                              [](auto x, auto y, auto) { return std::uint16_t((x / 130) * 7 + (y / 520)); }},
                    RoundTrip{"Triangles", 40, 40, 1, false,
                              [](auto x, auto y, auto) { return std::uint16_t((x + y) / 9); }},
                    RoundTrip{"Speckles", 33, 17, 3, true,
                              [](auto x, auto y, auto f)
                              { return std::uint16_t(Noise(x, y, f) % 5 ? 100 : Noise(x, y, f)); }},
                    RoundTrip{"ManyColours", 300, 250, 1, false,
                              [](auto x, auto y, auto) { return std::uint16_t(Noise(x, y, 0)); }},
                    RoundTrip{"Checker", 16, 16, 1, false,
                              [](auto x, auto y, auto) { return std::uint16_t((x ^ y) & 1); }}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST(ApiFormat, DecodesShapesTheWriterNeverUses)
{
    // 4 x 4 pattern: index 1, flag 1, selector 011, mask 0x0001 (only the last cell besides the first);
    // then index 0 and a run of 14 cells.
    const Bytes pattern = Assemble(4, 4, 1, {0xAAAA, 0xBBBB}, Bits("1 1 011 0000000000000001  0 0 00 1101"));
    Bitmap bitmap;
    // The reader must accept pattern codes the writer does not produce for this image.
    ASSERT_TRUE(bitmap.LoadFromMemory(pattern.data(), pattern.size()));
    std::vector<std::uint16_t> expected(16, 0xAAAA);
    expected[0] = expected[15] = 0xBBBB;
    EXPECT_EQ(Plane(bitmap), expected);

    // A long vertical run with n = 0 paints 18 cells.
    const Bytes column = Assemble(1, 18, 1, {0x1234}, Bits("0 1 001 0000000000"));
    ASSERT_TRUE(bitmap.LoadFromMemory(column.data(), column.size()));
    EXPECT_EQ(Plane(bitmap), std::vector<std::uint16_t>(18, 0x1234));
    const Bytes shortColumn = Assemble(1, 17, 1, {0x1234}, Bits("0 1 001 0000000000"));
    // A 17-cell column is one short of the 18 cells the run paints, so the load fails rather than
    // painting past the plane.
    EXPECT_FALSE(bitmap.LoadFromMemory(shortColumn.data(), shortColumn.size()));
}

TEST(ApiFormat, FramesStartAtByteBoundaries)
{
    // Three entries: 2-bit indexes, 9 bits per frame; the padding bits are set and must be ignored.
    const Bytes codes = {0b01000000, 0b01111111, 0b10000000, 0b01111111};
    const Bytes image = Assemble(1, 1, 2, {5, 6, 7}, codes);
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromMemory(image.data(), image.size()));
    // Each frame begins on a fresh byte: the first frame reads entry 1 (6) and the second entry 2
    // (7).
    EXPECT_EQ(Plane(bitmap), (std::vector<std::uint16_t>{6, 7}));
}

TEST(ApiFormat, HostileImagesAreRefused)
{
    const Bytes good = Assemble(2, 2, 1, {0xF800}, {0x03});
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    Bytes badMagic = good;
    badMagic[3] = 1;
    // Alpha levels above 16 are refused.
    Bytes alphaAbove16 = Assemble(1, 1, 1, {1}, {0x00, 17, 0x00}, 1);
    // Each case breaks one rule: the magic, a shape code that runs past the image, an index beyond
    // a three-entry table, an empty table, or a 65535 x 65535 image. Both readers must refuse each
    // one.
    const Case cases[] = {
        {"magic", badMagic},
        {"shape past the end", Assemble(2, 2, 1, {0xF800}, {0x04})},
        {"index beyond table", Assemble(1, 1, 1, {1, 2, 3}, Bits("11 0 00 0000"))},
        {"empty table", Assemble(1, 1, 1, {}, Bits("0 0 00 0000"))},
        {"alpha level above 16", alphaAbove16},
        {"huge", Assemble(65535, 65535, 1, {1}, {})},
    };
    for (const Case& c : cases)
    {
        Bitmap bitmap;
        EXPECT_FALSE(bitmap.LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
        Astream stream;
        Fill(stream, c.bytes);
        EXPECT_FALSE(bitmap.Load(stream)) << c.name;
    }

    // Every cut of a good image fails in both readers, and the memory reader never reads past the size.
    Bitmap source;
    // 5 x 4 x 2 gives 40 cells, matching the fill loop below.
    ASSERT_TRUE(source.Create(5, 4, 2));
    ASSERT_TRUE(source.CreateAlpha(16));
    for (int q = 0; q < 40; ++q)
    {
        source.pixels[q] = static_cast<std::uint16_t>(q % 3);
        source.alpha[q] = static_cast<std::uint8_t>(q % 4 == 0 ? 3 : 16);
    }
    const Bytes whole = SaveToBytes(source);
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
    {
        // Every proper prefix of a valid image, from empty to one byte short, must be refused.
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        Bitmap bitmap;
        EXPECT_FALSE(bitmap.LoadFromMemory(part.data(), part.size())) << cut;
        Astream stream;
        Fill(stream, part);
        EXPECT_FALSE(bitmap.Load(stream)) << cut;
    }
}

TEST(ApiFormat, ShortHeaderLeavesBitmapUntouched)
{
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, 1));
    Astream stream;
    // Three bytes are too short for the header; the bitmap keeps its existing pixels.
    stream.Write("API", 3);
    EXPECT_FALSE(bitmap.Load(stream));
    EXPECT_TRUE(bitmap.pixels);
}

TEST(ApiFormat, WriterRefusesWhatItCannotReadBack)
{
    // 256 frames does not fit the frame-count byte, and a width of 65536 does not fit 16 bits.
    // 65536 distinct colours overflow the 16-bit table size, and an empty bitmap has nothing to
    // write. Save must return false and write no bytes for each of them.
    Bitmap frames;
    ASSERT_TRUE(frames.Create(1, 1, 256));
    Bitmap wide;
    ASSERT_TRUE(wide.Create(65536, 1, 1));
    Bitmap colours;
    ASSERT_TRUE(colours.Create(256, 256, 1));
    for (std::uint32_t q = 0; q < 65536; ++q)
        colours.pixels[q] = static_cast<std::uint16_t>(q);
    Bitmap empty;
    for (Bitmap* bitmap : {&frames, &wide, &colours, &empty})
    {
        bool saved = true;
        EXPECT_TRUE(SaveToBytes(*bitmap, &saved).empty());
        EXPECT_FALSE(saved);
    }
    // Pixel 0 now repeats colour 1, leaving 65535 distinct colours, which the table size can hold.
    colours.pixels[0] = 1; // now 65535 colours: fine
    bool saved = false;
    const Bytes bytes = SaveToBytes(colours, &saved);
    ASSERT_TRUE(saved);
    Bitmap loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(Plane(loaded), Plane(colours));
}

} // namespace
} // namespace graphics
