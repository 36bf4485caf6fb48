// Decoding the same images with our decoders and with libpng (png_read_image to 8-bit RGBA), libspng
// (to 8-bit RGBA) and giflib (DGifSlurp, its colour indexes then composed into frames by a plain loop
// here, as our decoder composes them), ours and one baseline at a time, interleaved round by round with
// the order swapped every round. Each side is timed from the file's bytes in memory to its decoded
// result in a buffer of its own (RGBA for PNG; for GIF every frame of the screen in RGB565, the alpha
// plane when the file has a transparent colour, and the delays); after every round the two results of
// every file are compared and the run fails loudly when they differ. The images are written at start-up:
// a 2048 x 1536 photo-like RGBA PNG, a 1024 x 768 palette PNG, a 1024 x 768 interlaced RGB PNG, 200
// icons of 32 x 32 RGBA, a 100-frame animated GIF of full 320 x 240 frames, and a 100-frame GIF of a
// moving sprite with transparent corners and every disposal method. Prints min and median of both
// sides per input and baseline, the ratio ours/baseline of the medians (and of the minimums), and
// megapixels of output per second.
#include "../support/Interleaved.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/GifDecoder.h"
#include "libs/graphics/PngDecoder.h"
#include "support/LibpngRgba.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;
using tv::bench::Interleaved;

// Rounds per input and baseline: every decode here takes well under a second.
constexpr int kRounds = 25;

// ---------------------------------------------------------------- writing the inputs

struct Rng
{
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next()
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return static_cast<std::uint32_t>(x >> 16);
    }
};

void AppendToBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

// A PNG of the rows (already in the colour type's layout) written by libpng with its defaults.
Bytes WritePng(std::uint32_t width, std::uint32_t height, int colorType, const Bytes& pixels, int interlace,
               const std::vector<png_color>& palette = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng could not write the image");
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, width, height, 8, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    const std::size_t rowBytes = pixels.size() / height;
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Smooth gradients with waves and a little noise: compresses like a photograph, not like noise.
std::uint8_t Photo(std::uint32_t x, std::uint32_t y, int channel, Rng& rng)
{
    const double v =
        128 + 60 * std::sin(x * 0.013 + channel) * std::cos(y * 0.011 - channel) + (x + y * 2) % 97 * 0.4;
    return static_cast<std::uint8_t>(std::clamp(v + static_cast<int>(rng.Next() % 9) - 4, 0.0, 255.0));
}

Bytes PhotoRgba(std::uint32_t width, std::uint32_t height, std::uint32_t seed)
{
    Rng rng;
    rng.x += seed;
    Bytes pixels(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = Photo(x + seed, y, c, rng);
            p[3] = static_cast<std::uint8_t>(x < width / 4 ? x * 255 / (width / 4) : 255);
        }
    return pixels;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A GIF of a 320 x 240 screen with 128 colours written by giflib, image by image.
class GifWriter
{
public:
    static constexpr int kWidth = 320, kHeight = 240;

    GifWriter()
    {
        int error = 0;
        m_gif = EGifOpen(&m_out, AppendGif, &error);
        ColorMapObject* map = GifMakeMapObject(128, nullptr);
        for (int i = 0; i < 128; ++i)
            map->Colors[i] = {static_cast<GifByteType>(i * 2), static_cast<GifByteType>(255 - i * 2),
                              static_cast<GifByteType>((i * 37) & 255)};
        EGifSetGifVersion(m_gif, true);
        EGifPutScreenDesc(m_gif, kWidth, kHeight, 7, 0, map);
        GifFreeMapObject(map);
    }

    // One image with its graphic control; index(x, y) gives its pixels, rows in file order when
    // interlaced (passes starting at rows 0, 4, 2, 1).
    template <typename Index>
    void Put(int left, int top, int width, int height, bool interlaced, GraphicsControlBlock control,
             Index index)
    {
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(m_gif, left, top, width, height, interlaced, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(width));
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
            for (int y = interlaced ? kStart[pass] : 0; y < height; y += interlaced ? kStep[pass] : 1)
            {
                for (int x = 0; x < width; ++x)
                    line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(index(x, y));
                EGifPutLine(m_gif, line.data(), width);
            }
        m_pixels += std::uint64_t(kWidth) * kHeight;
    }

    Bytes Finish()
    {
        int error = 0;
        EGifCloseFile(m_gif, &error);
        return std::move(m_out);
    }

    // Pixels of the composed frames.
    std::uint64_t Pixels() const { return m_pixels; }

private:
    Bytes m_out;
    GifFileType* m_gif = nullptr;
    std::uint64_t m_pixels = 0;
};

// 100 full frames with a moving pattern, 40 ms each.
Bytes WriteAnimatedGif(std::uint64_t& pixelCount)
{
    GifWriter writer;
    Rng rng;
    for (int f = 0; f < 100; ++f)
        writer.Put(0, 0, GifWriter::kWidth, GifWriter::kHeight, false,
                   {DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR},
                   [&](int x, int y)
                   { return ((x + f * 3) / 6 + (y + f) / 5 + (rng.Next() % 16 == 0 ? 1 : 0)) & 127; });
    pixelCount = writer.Pixels();
    return writer.Finish();
}

// A full first frame, then 99 frames of a 96 x 72 sprite moving over it whose corners are the
// transparent colour 127; the sprites are left in place, restored to the background or to the
// previous canvas in turn, every fifth one interlaced; 40 ms each.
Bytes WriteSpriteGif(std::uint64_t& pixelCount)
{
    GifWriter writer;
    writer.Put(0, 0, GifWriter::kWidth, GifWriter::kHeight, false,
               {DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR},
               [](int x, int y) { return (x / 10 + y / 8) % 127; });
    static constexpr int kDisposals[3] = {DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS};
    const int width = 96, height = 72;
    for (int f = 1; f < 100; ++f)
    {
        const int left = (f * 7) % (GifWriter::kWidth - width);
        const int top = (f * 5) % (GifWriter::kHeight - height);
        writer.Put(left, top, width, height, f % 5 == 0, {kDisposals[f % 3], false, 4, 127},
                   [&](int x, int y)
                   {
                       const int dx = x - width / 2, dy = y - height / 2;
                       return dx * dx + dy * dy > 36 * 36 ? 127 : (x / 4 + y / 3 + f) % 127;
                   });
    }
    pixelCount = writer.Pixels();
    return writer.Finish();
}

// ---------------------------------------------------------------- PNG decoders

// 8-bit RGBA pixels of a decoded PNG.
struct Rgba
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
};

Rgba OursPng(const Bytes& file)
{
    graphics::PngDecoder decoder;
    Rgba out;
    std::uint64_t size = 0;
    if (decoder.Decode(file.data(), file.size(), out.bytes, size) != 0 ||
        size != std::uint64_t(decoder.info.width) * decoder.info.height * 4)
        throw std::runtime_error("our PNG decoder failed");
    out.width = decoder.info.width;
    out.height = decoder.info.height;
    return out;
}

Rgba LibpngPng(const Bytes& file)
{
    Rgba out;
    if (!test_support::LibpngRgba(file, out.width, out.height, out.bytes))
        throw std::runtime_error("libpng failed");
    return out;
}

Rgba SpngPng(const Bytes& file)
{
    spng_ctx* ctx = spng_ctx_new(0);
    std::size_t size = 0;
    spng_ihdr ihdr{};
    Rgba out;
    bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok)
    {
        out.width = ihdr.width;
        out.height = ihdr.height;
        out.bytes.reset(new std::uint8_t[size]);
        ok = spng_decode_image(ctx, out.bytes.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    spng_ctx_free(ctx);
    if (!ok)
        throw std::runtime_error("libspng failed");
    return out;
}

void CheckSame(const Rgba& ours, const Rgba& base, const std::string& what)
{
    if (ours.width != base.width || ours.height != base.height)
        throw std::runtime_error(what + ": sizes differ");
    const std::size_t n = std::size_t(ours.width) * ours.height * 4;
    const auto at = std::mismatch(ours.bytes.get(), ours.bytes.get() + n, base.bytes.get());
    if (at.first != ours.bytes.get() + n)
        throw std::runtime_error(what + ": pixels differ, first at byte " +
                                 std::to_string(at.first - ours.bytes.get()));
}

// ---------------------------------------------------------------- GIF decoders

std::unique_ptr<graphics::Bitmap> OursGif(const Bytes& file)
{
    graphics::GifDecoder decoder;
    if (!decoder.LoadFromMemory(file.data(), file.size()))
        throw std::runtime_error("our GIF decoder failed");
    return decoder.TakeBitmap();
}

// Screen-sized frames as our decoder gives them.
struct Frames
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t count = 0;
    std::unique_ptr<std::uint16_t[]> pixels;
    std::unique_ptr<std::uint8_t[]> alpha; // null without a transparent colour in the file
    std::unique_ptr<std::uint32_t[]> delays;
};

struct GifInput
{
    const Bytes* bytes;
    std::size_t position;
};

int ReadGif(GifFileType* gif, GifByteType* out, int n)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t count = std::min<std::size_t>(n, input->bytes->size() - input->position);
    std::memcpy(out, input->bytes->data() + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

// giflib's images composed into frames the way the GIF format lays them on the screen: frames up to
// the first that stays for good (delay 0), each frame the canvas with the image drawn where its pixels
// are not the transparent colour; the canvas then takes the frame (leave in place), the image's
// rectangle cleared (restore to background) or nothing (restore to previous).
std::uint32_t DelayMs(const GraphicsControlBlock& control)
{
    return control.DelayTime != 0 ? control.DelayTime * 10u : (control.UserInputFlag ? 100u : 0u);
}

void Compose(GifFileType& gif, Frames& out)
{
    std::vector<GraphicsControlBlock> controls(static_cast<std::size_t>(gif.ImageCount));
    bool transparency = false;
    for (int i = 0; i < gif.ImageCount; ++i)
    {
        controls[i] = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(&gif, i, &controls[i]);
        transparency = transparency || controls[i].TransparentColor != NO_TRANSPARENT_COLOR;
    }
    out.count = 0;
    while (out.count < controls.size() && DelayMs(controls[out.count++]) != 0)
    {
    }
    out.width = static_cast<std::uint32_t>(gif.SWidth);
    out.height = static_cast<std::uint32_t>(gif.SHeight);
    const std::size_t screen = std::size_t(out.width) * out.height;
    out.pixels.reset(new std::uint16_t[screen * out.count]);
    out.alpha.reset(transparency ? new std::uint8_t[screen * out.count] : nullptr);
    out.delays.reset(new std::uint32_t[out.count]);
    std::vector<std::uint16_t> canvas(screen, 0);
    std::vector<std::uint8_t> canvasAlpha(transparency ? screen : 0, 0);
    for (std::uint32_t f = 0; f < out.count; ++f)
    {
        const SavedImage& image = gif.SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        const GraphicsControlBlock& control = controls[f];
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif.SColorMap;
        std::uint16_t colours[256] = {};
        for (int i = 0; i < map->ColorCount; ++i)
            colours[i] =
                graphics::Rgb888ToRgb565(std::uint32_t(map->Colors[i].Red) << 16 |
                                         std::uint32_t(map->Colors[i].Green) << 8 | map->Colors[i].Blue);
        std::uint16_t* frame = out.pixels.get() + f * screen;
        std::uint8_t* frameAlpha = transparency ? out.alpha.get() + f * screen : nullptr;
        std::memcpy(frame, canvas.data(), screen * 2);
        if (transparency)
            std::memcpy(frameAlpha, canvasAlpha.data(), screen);
        const int right = std::min(gif.SWidth, d.Left + d.Width);
        const int bottom = std::min(gif.SHeight, d.Top + d.Height);
        for (int y = d.Top; y < bottom; ++y)
        {
            const GifByteType* indexes = image.RasterBits + std::size_t(y - d.Top) * d.Width - d.Left;
            const std::size_t row = std::size_t(y) * out.width;
            for (int x = d.Left; x < right; ++x)
            {
                if (indexes[x] == control.TransparentColor)
                    continue;
                frame[row + x] = colours[indexes[x]];
                if (transparency)
                    frameAlpha[row + x] = graphics::kAlphaOpaque;
            }
            if (control.DisposalMode == DISPOSE_BACKGROUND && d.Left < right)
            {
                std::fill(canvas.begin() + row + d.Left, canvas.begin() + row + right, 0);
                if (transparency)
                    std::fill(canvasAlpha.begin() + row + d.Left, canvasAlpha.begin() + row + right, 0);
            }
        }
        if (control.DisposalMode != DISPOSE_BACKGROUND && control.DisposalMode != DISPOSE_PREVIOUS)
        {
            std::memcpy(canvas.data(), frame, screen * 2);
            if (transparency)
                std::memcpy(canvasAlpha.data(), frameAlpha, screen);
        }
        out.delays[f] = DelayMs(control);
    }
}

Frames GiflibComposed(const Bytes& file)
{
    GifInput input{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadGif, &error);
    Frames out;
    const bool ok = gif != nullptr && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SColorMap;
    if (ok)
        Compose(*gif, out);
    if (gif != nullptr)
        DGifCloseFile(gif, &error);
    if (!ok)
        throw std::runtime_error("giflib failed");
    return out;
}

template <typename T>
void CheckSamePlane(const T* ours, const T* base, std::size_t n, const std::string& what, const char* plane)
{
    const auto at = std::mismatch(ours, ours + n, base);
    if (at.first != ours + n)
        throw std::runtime_error(what + ": " + plane + " differ, first at " +
                                 std::to_string(at.first - ours) + ": ours " + std::to_string(*at.first) +
                                 ", baseline " + std::to_string(*at.second));
}

void CheckSame(const std::unique_ptr<graphics::Bitmap>& ours, const Frames& base, const std::string& what)
{
    if (ours->width != base.width || ours->height != static_cast<std::int32_t>(base.height) ||
        ours->frameCount != base.count)
        throw std::runtime_error(what + ": sizes or frame counts differ");
    if ((ours->alpha != nullptr) != (base.alpha != nullptr))
        throw std::runtime_error(what + ": one side has an alpha plane, the other none");
    const std::size_t n = std::size_t(base.width) * base.height * base.count;
    CheckSamePlane(ours->delays.get(), base.delays.get(), base.count, what, "delays");
    CheckSamePlane(ours->pixels.get(), base.pixels.get(), n, what, "pixels");
    if (base.alpha)
        CheckSamePlane(ours->alpha.get(), base.alpha.get(), n, what, "alpha values");
}

// ---------------------------------------------------------------- measuring

struct Input
{
    std::string name;
    std::vector<Bytes> files;
    std::uint64_t pixels; // output pixels of all files together
};

struct Entry
{
    std::string what;
    const char* baseline;
    double goal; // highest ratio of the medians aimed at; 0: none
    std::uint64_t pixels;
    Interleaved figures;
};

std::deque<Entry> g_entries; // in the order registered

// Decodes every file, keeping the results; the seconds taken. The previous round's results are freed
// before the clock starts.
template <typename Result, typename Decode>
double DecodeAll(const std::vector<Bytes>& files, Decode decode, std::vector<Result>& results)
{
    results.clear();
    results.reserve(files.size());
    return Interleaved::Time(
        [&]
        {
            for (const Bytes& file : files)
                results.push_back(decode(file));
        });
}

template <typename Ours, typename Base>
void RunPair(benchmark::State& state, const Input& input, Entry& entry, Ours ours, Base base)
{
    std::vector<decltype(ours(input.files[0]))> mine;
    std::vector<decltype(base(input.files[0]))> theirs;
    const auto check = [&]
    {
        for (std::size_t i = 0; i < input.files.size(); ++i)
            CheckSame(mine[i], theirs[i],
                      input.name + " file " + std::to_string(i) + ", ours against " + entry.baseline);
    };
    // An unrecorded round first: both sides then meet warm caches and a grown heap.
    DecodeAll(input.files, ours, mine);
    DecodeAll(input.files, base, theirs);
    check();
    for (auto _ : state)
    {
        entry.figures.TimedRound(
            state, [&] { return DecodeAll(input.files, ours, mine); },
            [&] { return DecodeAll(input.files, base, theirs); });
        check();
    }
    entry.figures.Report(state);
    state.counters["Mpixel/s"] =
        static_cast<double>(input.pixels) / 1e6 / Interleaved::Median(entry.figures.Ours());
}

std::vector<Input> PngInputs()
{
    std::vector<Input> inputs;
    inputs.push_back(
        {"photo_rgba_2048x1536",
         {WritePng(2048, 1536, PNG_COLOR_TYPE_RGBA, PhotoRgba(2048, 1536, 0), PNG_INTERLACE_NONE)},
         2048ull * 1536});

    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
    Bytes indexed(1024 * 768);
    Rng rng;
    for (std::size_t i = 0; i < indexed.size(); ++i)
        indexed[i] = static_cast<std::uint8_t>((i % 1024) / 4 + (i / 1024) / 3 + rng.Next() % 3);
    inputs.push_back({"palette_1024x768",
                      {WritePng(1024, 768, PNG_COLOR_TYPE_PALETTE, indexed, PNG_INTERLACE_NONE, palette)},
                      1024ull * 768});

    Bytes rgb(std::size_t(1024) * 768 * 3);
    const Bytes photo = PhotoRgba(1024, 768, 7);
    for (std::size_t i = 0; i < 1024 * 768; ++i)
        std::memcpy(&rgb[3 * i], &photo[4 * i], 3);
    inputs.push_back({"interlaced_rgb_1024x768",
                      {WritePng(1024, 768, PNG_COLOR_TYPE_RGB, rgb, PNG_INTERLACE_ADAM7)},
                      1024ull * 768});

    Input icons{"icons_200x32x32", {}, 200ull * 32 * 32};
    for (std::uint32_t i = 0; i < 200; ++i)
        icons.files.push_back(
            WritePng(32, 32, PNG_COLOR_TYPE_RGBA, PhotoRgba(32, 32, i * 131), PNG_INTERLACE_NONE));
    inputs.push_back(std::move(icons));
    return inputs;
}

std::vector<Input> GifInputs()
{
    std::vector<Input> inputs(2);
    inputs[0].name = "animated_gif_100x320x240";
    inputs[0].files.push_back(WriteAnimatedGif(inputs[0].pixels));
    inputs[1].name = "sprite_gif_100x320x240";
    inputs[1].files.push_back(WriteSpriteGif(inputs[1].pixels));
    return inputs;
}

template <typename Ours, typename Base>
void Register(const Input& input, const char* baseline, double goal, Ours ours, Base base)
{
    const std::string name = input.name + "/" + baseline;
    Entry& entry = g_entries.emplace_back(Entry{input.name, baseline, goal, input.pixels, {}});
    benchmark::RegisterBenchmark(name.c_str(), [&input, &entry, ours, base](benchmark::State& state)
                                 { RunPair(state, input, entry, ours, base); })
        ->Iterations(kRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<Input> pngInputs = PngInputs();
    const std::vector<Input> gifInputs = GifInputs();
    for (const Input& input : pngInputs)
    {
        Register(input, "libpng", 0, OursPng, LibpngPng);
        Register(input, "libspng", 0, OursPng, SpngPng);
    }
    for (const Input& input : gifInputs)
        Register(input, "giflib+compose", 1.5, OursGif, GiflibComposed);
    if (!tv::bench::RunBenchmarks())
        return 1;
    benchmark::Shutdown();

    std::printf("\nEach side timed from the file in memory to its decoded pixels; results compared equal "
                "after every round.\n");
    for (const Entry& entry : g_entries)
    {
        if (entry.figures.Ours().empty())
            continue;
        entry.figures.Print(entry.what, entry.baseline, "ms", 1e3, entry.goal);
        std::printf("    output %.1f Mpixel: ours %.1f Mpixel/s, %s %.1f Mpixel/s at the medians\n",
                    static_cast<double>(entry.pixels) / 1e6,
                    static_cast<double>(entry.pixels) / 1e6 / Interleaved::Median(entry.figures.Ours()),
                    entry.baseline,
                    static_cast<double>(entry.pixels) / 1e6 / Interleaved::Median(entry.figures.Baseline()));
    }
    return 0;
}
