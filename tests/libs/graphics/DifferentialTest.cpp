// Our decoders against libpng and giflib over the generated corpus (tests/data/graphics, written by
// make_images.py there): the same files must give the same pixels.
#include "libs/graphics/BmpDecoder.h"
#include "libs/graphics/GifDecoder.h"
#include "libs/graphics/ImageLoading.h"
#include "libs/graphics/PngDecoder.h"

#include "libs/graphics/ImageBuilders.h"
#include "support/LibpngRgba.h"

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace graphics
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// kind is a corpus subfolder; an empty name yields the folder itself, which Corpus lists.
std::string CorpusPath(const std::string& kind, const std::string& name)
{
    return std::string(TV_TEST_DATA_DIR) + "/graphics/" + kind + "/" + name;
}

// The corpus files of one kind with the extension, without it, sorted.
std::vector<std::string> Corpus(const std::string& kind, const std::string& extension)
{
    // Stems become test names; sorting fixes their order, since directory_iterator gives no fixed
    // order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(kind, "")))
        if (entry.path().extension() == extension)
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// libpng's RGBA pixels of a file as bytes.
bool LibpngRgba(const Bytes& file, std::uint32_t& width, std::uint32_t& height, Bytes& rgba)
{
    std::unique_ptr<std::uint8_t[]> pixels;
    // The copy takes width * height * 4 bytes, multiplied in size_t rather than in 32 bits.
    if (!test_support::LibpngRgba(file, width, height, pixels))
        return false;
    rgba.assign(pixels.get(), pixels.get() + std::size_t(width) * height * 4);
    return true;
}

// Decodes the file with libpng and with ours and expects the same size and pixels; libpng's pixels.
Bytes ExpectSameAsLibpng(const Bytes& file, std::uint32_t& width, std::uint32_t& height)
{
    // Uses EXPECT rather than ASSERT, so a mismatch is recorded and libpng's pixels are still
    // returned for the caller to check.
    Bytes expected;
    EXPECT_TRUE(LibpngRgba(file, width, height, expected));
    PngDecoder decoder;
    std::unique_ptr<std::uint8_t[]> out;
    std::uint64_t size = 0;
    EXPECT_EQ(decoder.Decode(file.data(), file.size(), out, size), 0u);
    EXPECT_EQ(decoder.info.width, width);
    EXPECT_EQ(decoder.info.height, height);
    EXPECT_EQ(size, expected.size());
    // out and size are checked before std::equal reads out, so a failed decode is reported instead
    // of reading a null buffer.
    EXPECT_TRUE(out && size == expected.size() && std::equal(expected.begin(), expected.end(), out.get()));
    return expected;
}

struct NameOnly
{
    // Names each instantiated test after its file stem.
    std::string operator()(const testing::TestParamInfo<std::string>& info) const { return info.param; }
};

class PngAgainstLibpng : public testing::TestWithParam<std::string>
{
};

TEST_P(PngAgainstLibpng, SamePixels)
{
    const Bytes file = ReadFileToBuffer(CorpusPath("png", GetParam() + ".png"));
    ASSERT_FALSE(file.empty());
    std::uint32_t width = 0, height = 0;
    const Bytes expected = ExpectSameAsLibpng(file, width, height);
    // Asserted so that the per-pixel loop below stays inside expected.
    ASSERT_EQ(expected.size(), std::size_t(width) * height * 4);

    // The same file read through the Bitmap path must equal libpng's result after conversion to
    // 565 colour and 0 to 16 alpha.
    const std::unique_ptr<Bitmap> bitmap = Bitmap::LoadBmpFromPng(CorpusPath("png", GetParam() + ".png"));
    ASSERT_TRUE(bitmap);
    for (std::size_t q = 0; q < std::size_t(width) * height; ++q)
    {
        const std::uint8_t* p = &expected[4 * q];
        // libpng gives R, G, B, A bytes, which are packed here as 0xRRGGBB.
        ASSERT_EQ(bitmap->pixels[q], Rgb888ToRgb565(p[0] << 16 | p[1] << 8 | p[2])) << q;
        ASSERT_EQ(bitmap->alpha[q], AlphaFrom8Bit(p[3])) << q;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PngAgainstLibpng, testing::ValuesIn(Corpus("png", ".png")), NameOnly());

// Streams written with a flush after every row stop zlib at block boundaries whose header bits it
// already holds; each flush kind must decode as libpng decodes it, at every colour type.
TEST(PngFlushedAgainstLibpng, SamePixels)
{
    using namespace graphics::test;
    struct Kind
    {
        // PNG colour type, bit depth and bytes per pixel: RGBA and RGB at 8 bits, and grey at 8
        // and 16 bits.
        std::uint8_t colorType, depth, bytesPerPixel;
    };
    const Kind kinds[] = {{6, 8, 4}, {2, 8, 3}, {0, 8, 1}, {0, 16, 2}};
    const std::pair<int, const char*> flushes[] = {{Z_NO_FLUSH, "none"},   {Z_PARTIAL_FLUSH, "partial"},
                                                   {Z_SYNC_FLUSH, "sync"}, {Z_FULL_FLUSH, "full"},
                                                   {Z_BLOCK, "block"}};
    const std::uint32_t width = 16, height = 16;
    for (const Kind& kind : kinds)
    {
        Bytes scanlines;
        for (std::uint32_t y = 0; y < height; ++y)
        {
            // Each scanline opens with a filter byte; y % 5 walks through the five PNG filter
            // types, 0 to 4, down the rows.
            scanlines.push_back(static_cast<std::uint8_t>(y % 5));
            for (std::uint32_t i = 0; i < width * kind.bytesPerPixel; ++i)
                scanlines.push_back(static_cast<std::uint8_t>((y * 31 + i * 7) ^ (i % 3 == 0 ? 0xA5 : y)));
        }
        // Filter byte plus pixel bytes: 1 + 16 * 4 = 65 for RGBA; ZlibFlushed takes this as the
        // row length after which it flushes.
        const std::size_t rowSize = 1 + width * kind.bytesPerPixel;
        for (const auto& [flush, name] : flushes)
        {
            // Level 0 stores data uncompressed; the other levels compress with increasing effort.
            for (int level : {0, 1, 6, 9})
            {
                SCOPED_TRACE(std::string(name) + " level " + std::to_string(level) + " colour type " +
                             std::to_string(kind.colorType) + " depth " + std::to_string(kind.depth));
                const Bytes file = PngSignature() + Ihdr(width, height, kind.depth, kind.colorType) +
                                   PngChunk("IDAT", ZlibFlushed(scanlines, rowSize, flush, level)) +
                                   PngChunk("IEND", {});
                std::uint32_t w = 0, h = 0;
                // Only the expectations inside the call matter; libpng's pixels are not needed
                // here.
                ExpectSameAsLibpng(file, w, h);
            }
        }
    }
}

// A BMP and its PNG twin hold the same colours.
class BmpAgainstTwin : public testing::TestWithParam<std::string>
{
};

TEST_P(BmpAgainstTwin, SamePixels)
{
    std::uint32_t width = 0, height = 0;
    Bytes twin;
    // The PNG twin, read by libpng, serves as the reference.
    ASSERT_TRUE(LibpngRgba(ReadFileToBuffer(CorpusPath("bmp", GetParam() + ".png")), width, height, twin));
    BmpDecoder decoder;
    ASSERT_TRUE(decoder.Load(CorpusPath("bmp", GetParam() + ".bmp")));
    const Bitmap& bitmap = *decoder.GetBitmap();
    ASSERT_EQ(bitmap.width, width);
    // Bitmap keeps height as a signed 32-bit value, hence the cast.
    ASSERT_EQ(bitmap.height, static_cast<std::int32_t>(height));
    // BMP reads here are expected to give no alpha plane.
    EXPECT_FALSE(bitmap.alpha);
    for (std::size_t q = 0; q < std::size_t(width) * height; ++q)
        ASSERT_EQ(bitmap.pixels[q],
                  Rgb888ToRgb565(twin[4 * q] << 16 | twin[4 * q + 1] << 8 | twin[4 * q + 2]))
            << q;
}

INSTANTIATE_TEST_SUITE_P(Corpus, BmpAgainstTwin, testing::ValuesIn(Corpus("bmp", ".bmp")), NameOnly());

// giflib's images composed into frames by the rules of our decoder: screen-sized frames up to the
// first that stays, transparent pixels leaving the canvas, disposal to background or previous.
struct Composed
{
    // Frames stored one after another, each a full screen.
    std::vector<std::uint16_t> pixels;
    std::vector<std::uint8_t> alpha;
    // Milliseconds per frame.
    std::vector<std::uint32_t> delays;
    // Set when any composed image has a transparent index; an alpha plane is expected exactly
    // then.
    bool hasAlpha = false;
};

Composed ComposeGiflib(GifFileType* gif)
{
    Composed result;
    // The canvas starts all zero: black and fully clear.
    const std::size_t screen = std::size_t(gif->SWidth) * gif->SHeight;
    std::vector<std::uint16_t> canvas(screen, 0);
    std::vector<std::uint8_t> canvasAlpha(screen, 0);
    for (int i = 0; i < gif->ImageCount; ++i)
    {
        // Defaults: no disposal, no user input, no delay and no transparent index.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        result.hasAlpha = result.hasAlpha || gcb.TransparentColor != NO_TRANSPARENT_COLOR;
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        // The image's own colour map takes precedence over the screen's.
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        // Each frame starts as a copy of the canvas, so pixels the image does not cover keep what
        // has been composed so far.
        std::vector<std::uint16_t> frame = canvas;
        std::vector<std::uint8_t> frameAlpha = canvasAlpha;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
            {
                const int sx = d.Left + x, sy = d.Top + y;
                // Image pixels past the screen edge are dropped.
                if (sx >= gif->SWidth || sy >= gif->SHeight)
                    continue;
                const std::size_t to = std::size_t(sy) * gif->SWidth + sx;
                const int index = image.RasterBits[std::size_t(y) * d.Width + x];
                // A transparent index leaves the canvas pixel, colour and alpha, showing through.
                if (index != gcb.TransparentColor)
                {
                    const GifColorType c = map->Colors[index];
                    frame[to] = Rgb888ToRgb565(c.Red << 16 | c.Green << 8 | c.Blue);
                    frameAlpha[to] = 16;
                }
                // Background disposal clears the canvas under the image; this frame already has
                // its copy, so only later frames see the change.
                if (gcb.DisposalMode == DISPOSE_BACKGROUND)
                    canvas[to] = canvasAlpha[to] = 0;
            }
        // Only images without background or previous disposal become the new canvas; previous
        // disposal leaves the canvas as it was before this image.
        if (gcb.DisposalMode != DISPOSE_BACKGROUND && gcb.DisposalMode != DISPOSE_PREVIOUS)
        {
            canvas = frame;
            canvasAlpha = frameAlpha;
        }
        result.pixels.insert(result.pixels.end(), frame.begin(), frame.end());
        result.alpha.insert(result.alpha.end(), frameAlpha.begin(), frameAlpha.end());
        // GIF delays count hundredths of a second, so 5 gives 50 ms; a zero delay that waits for
        // user input becomes 100 ms, and otherwise it stays 0.
        const std::uint32_t delay =
            gcb.DelayTime != 0 ? gcb.DelayTime * 10u : (gcb.UserInputFlag ? 100u : 0u);
        result.delays.push_back(delay);
        if (delay == 0)
            break;
    }
    return result;
}

class GifAgainstGiflib : public testing::TestWithParam<std::string>
{
};

TEST_P(GifAgainstGiflib, SameFrames)
{
    const std::string path = CorpusPath("gif", GetParam() + ".gif");
    int error = 0;
    // A deleter that closes the file through giflib and ignores its error code.
    const auto close = [](GifFileType* file)
    {
        int ignored = 0;
        DGifCloseFile(file, &ignored);
    };
    const std::unique_ptr<GifFileType, decltype(close)> gif(DGifOpenFileName(path.c_str(), &error), close);
    ASSERT_NE(gif, nullptr) << error;
    // DGifSlurp reads every image and its extension blocks into SavedImages for ComposeGiflib.
    ASSERT_EQ(DGifSlurp(gif.get()), GIF_OK) << gif->Error;
    const Composed expected = ComposeGiflib(gif.get());

    GifDecoder decoder;
    ASSERT_TRUE(decoder.Load(path));
    const Bitmap& bitmap = *decoder.GetBitmap();
    // The frame counts must match before delays and planes are read over frameCount frames.
    ASSERT_EQ(bitmap.frameCount, expected.delays.size());
    EXPECT_EQ(std::vector<std::uint32_t>(bitmap.delays.get(), bitmap.delays.get() + bitmap.frameCount),
              expected.delays);
    // The pixel count over all frames, which is the length of both planes being compared.
    const std::size_t total = bitmap.FramePixels() * bitmap.frameCount;
    EXPECT_EQ(std::vector<std::uint16_t>(bitmap.pixels.get(), bitmap.pixels.get() + total), expected.pixels);
    ASSERT_EQ(bitmap.alpha != nullptr, expected.hasAlpha);
    if (expected.hasAlpha)
    {
        EXPECT_EQ(std::vector<std::uint8_t>(bitmap.alpha.get(), bitmap.alpha.get() + total), expected.alpha);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, GifAgainstGiflib, testing::ValuesIn(Corpus("gif", ".gif")), NameOnly());

} // namespace
} // namespace graphics
