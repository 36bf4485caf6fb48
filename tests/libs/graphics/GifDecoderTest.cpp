#include "libs/graphics/GifDecoder.h"

#include "libs/graphics/ImageBuilders.h"
#include "support/AllocationMeter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <numeric>

namespace graphics
{
namespace
{

using namespace graphics::test;

std::unique_ptr<Bitmap> Load(const Bytes& gif, std::uint32_t* lastError = nullptr)
{
    GifDecoder decoder;
    const bool ok = decoder.LoadFromMemory(gif.data(), gif.size());
    if (lastError != nullptr)
        *lastError = decoder.GetLastError();
    EXPECT_EQ(ok, decoder.GetBitmap() != nullptr);
    return decoder.TakeBitmap();
}

GifImage Image(std::uint16_t width, std::uint16_t height, std::uint8_t index, std::uint16_t delay = 0)
{
    GifImage image;
    image.width = width;
    image.height = height;
    image.indexes.assign(std::size_t(width) * height, index);
    image.control = true;
    image.delay = delay;
    return image;
}

TEST(GifDecoder, ReadsFromFileAndReportsErrors)
{
    tv::test::TempFolder folder;
    const Bytes gif = Gif(2, 1, {Image(2, 1, 3)});
    const std::string path = folder.Write("a.gif", std::string(gif.begin(), gif.end()));
    GifDecoder decoder;
    ASSERT_TRUE(decoder.Load(path));
    EXPECT_FALSE(decoder.IsOpen());
    const std::unique_ptr<Bitmap> bitmap = decoder.TakeBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels[1], GifColour(3));

    GifDecoder missing;
    EXPECT_FALSE(missing.Load(folder.File("none.gif")));
    EXPECT_NE(missing.GetLastError(), 0u);
    EXPECT_NE(missing.GetLastError(), kErrorBadImageData);

    const std::string bad = folder.Write("bad.gif", "GIF89a but not really");
    GifDecoder broken;
    EXPECT_FALSE(broken.Load(bad));
    EXPECT_EQ(broken.GetLastError(), kErrorBadImageData);
}

TEST(GifDecoder, DelaysAndTheFrameCut)
{
    GifImage a = Image(1, 1, 1, 7), b = Image(1, 1, 2, 0), c = Image(1, 1, 3, 10);
    b.userInput = true;
    std::unique_ptr<Bitmap> bitmap = Load(Gif(1, 1, {a, b, c}));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->frameCount, 3u);
    EXPECT_EQ(bitmap->delays[0], 70u);
    EXPECT_EQ(bitmap->delays[1], 100u);
    EXPECT_EQ(bitmap->delays[2], 100u);

    // Delays 10, 0, 10: the second image stays for good, the third is dropped.
    bitmap = Load(Gif(1, 1, {Image(1, 1, 1, 10), Image(1, 1, 2, 0), Image(1, 1, 3, 10)}));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->frameCount, 2u);
    EXPECT_EQ(bitmap->delays[0], 100u);
    EXPECT_EQ(bitmap->delays[1], 0u);
    EXPECT_EQ(bitmap->pixels[1], GifColour(2));
}

TEST(GifDecoder, VersionsAndTables)
{
    // 87a files may carry extensions too.
    std::unique_ptr<Bitmap> bitmap = Load(Gif(1, 1, {Image(1, 1, 1, 7)}, 2, "87a"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->delays[0], 70u);

    // No global table: refused even when every image has its own.
    GifImage local = Image(1, 1, 1);
    local.localTableBits = 3;
    std::uint32_t error = 0;
    EXPECT_FALSE(Load(Gif(1, 1, {local}, 0), &error));
    EXPECT_EQ(error, kErrorBadImageData);

    // A local table replaces the global one for its image; indexes must be inside the table used.
    local.indexes = {6};
    bitmap = Load(Gif(1, 1, {local}, 2));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels[0], GifColour(6));
    EXPECT_FALSE(Load(Gif(1, 1, {Image(1, 1, 5)}, 2)));

    GifImage transparentBeyond = Image(1, 1, 1);
    transparentBeyond.transparent = true;
    transparentBeyond.transparentIndex = 4;
    EXPECT_FALSE(Load(Gif(1, 1, {transparentBeyond}, 2)));
}

TEST(GifDecoder, InterlacedRowsAndExactCounts)
{
    GifImage column;
    column.width = 1;
    column.height = 10;
    column.interlaced = true;
    // Rows arrive in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9: each row holds its own number.
    column.indexes = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    const std::unique_ptr<Bitmap> bitmap = Load(Gif(1, 10, {column}, 4));
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(bitmap->pixels[y], GifColour(y)) << y;

    GifImage more = Image(2, 2, 1), fewer = Image(2, 2, 1);
    more.indexes.push_back(1);
    fewer.indexes.pop_back();
    EXPECT_FALSE(Load(Gif(2, 2, {more})));
    EXPECT_FALSE(Load(Gif(2, 2, {fewer})));
}

TEST(GifDecoder, TransparencyAndUncoveredScreen)
{
    // No transparent colour: no alpha plane, and the part no image covers is black.
    std::unique_ptr<Bitmap> bitmap = Load(Gif(3, 1, {Image(1, 1, 2)}));
    ASSERT_TRUE(bitmap);
    EXPECT_FALSE(bitmap->alpha);
    EXPECT_EQ(bitmap->pixels[0], GifColour(2));
    EXPECT_EQ(bitmap->pixels[1], 0);

    GifImage clear = Image(3, 1, 1);
    clear.indexes = {1, 3, 1};
    clear.transparent = true;
    clear.transparentIndex = 3;
    bitmap = Load(Gif(3, 1, {clear}));
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(bitmap->alpha);
    EXPECT_EQ(bitmap->alpha[0], 16);
    EXPECT_EQ(bitmap->alpha[1], 0);
    EXPECT_EQ(bitmap->pixels[1], 0);

    // An opaque image drawn over the hole fills it, alpha and all.
    clear.delay = 10;
    GifImage over = Image(1, 1, 2);
    over.left = 1;
    bitmap = Load(Gif(3, 1, {clear, over}));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->frameCount, 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap->alpha.get(), bitmap->alpha.get() + 6),
              (std::vector<std::uint8_t>{16, 0, 16, 16, 16, 16}));
    EXPECT_EQ(bitmap->pixels[4], GifColour(2));
}

TEST(GifDecoder, DisposalMethods)
{
    // Frame 0 fills the 3 x 2 screen with 1 (kept); frame 1 paints 2 over the left column and is
    // restored to the previous canvas; frame 2 paints 3 at the top left corner only.
    GifImage base = Image(3, 2, 1, 10);
    GifImage previous = Image(1, 2, 2, 10);
    previous.disposalMethod = 3;
    GifImage corner = Image(1, 1, 3, 10);
    corner.left = 2;
    corner.disposalMethod = 2; // restore to background: cleared for the next frame
    GifImage last = Image(1, 1, 0, 10);
    last.top = 1;
    std::unique_ptr<Bitmap> bitmap = Load(Gif(3, 2, {base, previous, corner, last}));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->frameCount, 4u);
    const auto frame = [&](int f)
    { return std::vector<std::uint16_t>(bitmap->pixels.get() + 6 * f, bitmap->pixels.get() + 6 * f + 6); };
    const std::uint16_t c0 = GifColour(0), c1 = GifColour(1), c2 = GifColour(2), c3 = GifColour(3);
    EXPECT_EQ(frame(1), (std::vector<std::uint16_t>{c2, c1, c1, c2, c1, c1}));
    EXPECT_EQ(frame(2), (std::vector<std::uint16_t>{c1, c1, c3, c1, c1, c1}));
    EXPECT_EQ(frame(3), (std::vector<std::uint16_t>{c1, c1, 0, c0, c1, c1}));

    // Parts of an image beyond the screen are dropped; one wholly right of it clears nothing.
    GifImage wide = Image(4, 2, 2, 10);
    wide.left = 1;
    GifImage outside = Image(2, 1, 3, 10);
    outside.left = 5;
    outside.disposalMethod = 2;
    bitmap = Load(Gif(3, 2, {wide, outside, Image(1, 1, 1)}));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(frame(0), (std::vector<std::uint16_t>{0, c2, c2, 0, c2, c2}));
    EXPECT_EQ(frame(1), frame(0));
    EXPECT_EQ(frame(2), (std::vector<std::uint16_t>{c1, c2, c2, 0, c2, c2}));
}

TEST(GifDecoder, LimitsAndManyFrames)
{
    EXPECT_FALSE(Load(Gif(65535, 65535, {Image(1, 1, 1)})));
    std::vector<GifImage> images(300, Image(2, 2, 1, 1));
    const std::unique_ptr<Bitmap> bitmap = Load(Gif(2, 2, images));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->frameCount, 300u);

    // A file without any image gives no bitmap.
    EXPECT_FALSE(Load(Gif(1, 1, {})));
}

TEST(GifDecoder, AllocatesNoMoreThanItsDataFills)
{
    // Each file asks for 4096 x 4096 pixels (16 MiB of indexes, 48 MiB of image) that its data cannot
    // fill; each is refused having allocated little more than the few bytes it holds.
    GifImage short1 = Image(4096, 4096, 1);
    short1.indexes = {1};
    GifImage shortMany = Image(4096, 4096, 2);
    shortMany.indexes.assign(1000, 2);
    GifImage full = Image(4096, 4096, 1);
    full.indexes.resize(0);
    const struct
    {
        const char* what;
        Bytes gif;
    } cases[] = {
        {"an image whose data holds one index", Gif(4096, 4096, {short1})},
        {"an image whose data holds 1000 indexes", Gif(4096, 4096, {shortMany})},
        {"an image whose data is empty", Gif(4096, 4096, {full})},
        {"a large screen whose file ends after a small image",
         []
         {
             Bytes gif = Gif(4096, 4096, {Image(1, 1, 1)});
             gif.pop_back();
             return gif;
         }()},
    };
    for (const auto& c : cases)
    {
        tv::test::AllocationMeter meter;
        GifDecoder decoder;
        EXPECT_FALSE(decoder.LoadFromMemory(c.gif.data(), c.gif.size())) << c.what;
        EXPECT_EQ(decoder.GetLastError(), kErrorBadImageData) << c.what;
        EXPECT_LT(meter.Bytes(), 1u << 20)
            << c.what << ": " << meter.Bytes() << " bytes, largest " << meter.Largest();
    }
}

} // namespace
} // namespace graphics
