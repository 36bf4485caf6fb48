// Decoding the same images in one run with our decoders and with libpng (png_read_image to 8-bit
// RGBA), libspng (to 8-bit RGBA) and giflib (DGifSlurp), run by run in turn. The images are written at
// start-up: a 2048 x 1536 photo-like RGBA PNG, a 1024 x 768 palette PNG, a 1024 x 768 interlaced RGB
// PNG, 200 icons of 32 x 32 RGBA, and a 100-frame animated GIF. Prints min and median per decoder,
// MB/s of decoded pixels (4 bytes each) and the ratio of our time to each baseline's.
#include "../support/Interleaved.h"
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
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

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

// 100 frames of 320 x 240 with 128 colours, a moving pattern, 40 ms each, written by giflib.
Bytes WriteAnimatedGif(std::uint64_t& pixelCount)
{
    const int width = 320, height = 240, frames = 100;
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    ColorMapObject* map = GifMakeMapObject(128, nullptr);
    for (int i = 0; i < 128; ++i)
        map->Colors[i] = {static_cast<GifByteType>(i * 2), static_cast<GifByteType>(255 - i * 2),
                          static_cast<GifByteType>((i * 37) & 255)};
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 7, 0, map);
    Rng rng;
    std::vector<GifPixelType> line(width);
    pixelCount = 0;
    for (int f = 0; f < frames; ++f)
    {
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                line[x] = static_cast<GifPixelType>(
                    ((x + f * 3) / 6 + (y + f) / 5 + (rng.Next() % 16 == 0 ? 1 : 0)) & 127);
            EGifPutLine(gif, line.data(), width);
        }
        pixelCount += std::uint64_t(width) * height;
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// ---------------------------------------------------------------- decoders

bool OursPng(const Bytes& file)
{
    graphics::PngDecoder decoder;
    std::unique_ptr<std::uint8_t[]> out;
    std::uint64_t size = 0;
    return decoder.Decode(file.data(), file.size(), out, size) == 0;
}

// Into a buffer allocated per image, as our decoder does.
bool LibpngPng(const Bytes& file)
{
    std::uint32_t width = 0, height = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    return test_support::LibpngRgba(file, width, height, pixels);
}

bool SpngPng(const Bytes& file)
{
    spng_ctx* ctx = spng_ctx_new(0);
    std::size_t size = 0;
    bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if (ok)
    {
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
        ok = spng_decode_image(ctx, out.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}

bool OursGif(const Bytes& file)
{
    graphics::GifDecoder decoder;
    return decoder.LoadFromMemory(file.data(), file.size());
}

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

bool GiflibGif(const Bytes& file)
{
    GifInput input{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadGif, &error);
    const bool ok = gif != nullptr && DGifSlurp(gif) == GIF_OK;
    if (gif != nullptr)
        DGifCloseFile(gif, &error);
    return ok;
}

// ---------------------------------------------------------------- measuring

struct Input
{
    std::string name;
    std::vector<Bytes> files;
    std::uint64_t pixels; // decoded pixels of all files together
    std::vector<std::pair<std::string, std::function<bool(const Bytes&)>>> decoders; // ours first
};

std::vector<Input> g_inputs;
std::map<std::string, std::vector<double>> g_times; // "input/decoder" -> seconds per run

void RunInput(benchmark::State& state, const Input& input)
{
    std::size_t turn = 0;
    for (auto _ : state)
    {
        double ours = 0;
        // Each run decodes with every decoder, starting with a different one each time.
        for (std::size_t k = 0; k < input.decoders.size(); ++k)
        {
            const std::string& name = input.decoders[(k + turn) % input.decoders.size()].first;
            const auto& decode = input.decoders[(k + turn) % input.decoders.size()].second;
            const double seconds = tv::bench::Interleaved::Time(
                [&]
                {
                    for (const Bytes& file : input.files)
                        if (!decode(file))
                            throw std::runtime_error(name + " failed on " + input.name);
                });
            g_times[input.name + "/" + name].push_back(seconds);
            if (name == "ours")
                ours = seconds;
        }
        ++turn;
        state.SetIterationTime(ours);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.pixels * 4));
}

void PrepareInputs()
{
    const auto pngDecoders = []
    {
        return std::vector<std::pair<std::string, std::function<bool(const Bytes&)>>>{
            {"ours", OursPng}, {"libpng", LibpngPng}, {"libspng", SpngPng}};
    };
    g_inputs.push_back(
        {"photo_rgba_2048x1536",
         {WritePng(2048, 1536, PNG_COLOR_TYPE_RGBA, PhotoRgba(2048, 1536, 0), PNG_INTERLACE_NONE)},
         2048ull * 1536,
         pngDecoders()});

    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
    Bytes indexed(1024 * 768);
    Rng rng;
    for (std::size_t i = 0; i < indexed.size(); ++i)
        indexed[i] = static_cast<std::uint8_t>((i % 1024) / 4 + (i / 1024) / 3 + rng.Next() % 3);
    g_inputs.push_back({"palette_1024x768",
                        {WritePng(1024, 768, PNG_COLOR_TYPE_PALETTE, indexed, PNG_INTERLACE_NONE, palette)},
                        1024ull * 768,
                        pngDecoders()});

    Bytes rgb(std::size_t(1024) * 768 * 3);
    const Bytes photo = PhotoRgba(1024, 768, 7);
    for (std::size_t i = 0; i < 1024 * 768; ++i)
        std::memcpy(&rgb[3 * i], &photo[4 * i], 3);
    g_inputs.push_back({"interlaced_rgb_1024x768",
                        {WritePng(1024, 768, PNG_COLOR_TYPE_RGB, rgb, PNG_INTERLACE_ADAM7)},
                        1024ull * 768,
                        pngDecoders()});

    Input icons{"icons_200x32x32", {}, 200ull * 32 * 32, pngDecoders()};
    for (std::uint32_t i = 0; i < 200; ++i)
        icons.files.push_back(
            WritePng(32, 32, PNG_COLOR_TYPE_RGBA, PhotoRgba(32, 32, i * 131), PNG_INTERLACE_NONE));
    g_inputs.push_back(std::move(icons));

    std::uint64_t gifPixels = 0;
    Bytes gif = WriteAnimatedGif(gifPixels);
    g_inputs.push_back({"animated_gif_100x320x240",
                        {std::move(gif)},
                        gifPixels,
                        {{"ours", OursGif}, {"giflib", GiflibGif}}});
}

using tv::bench::Interleaved;

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PrepareInputs();
    for (const Input& input : g_inputs)
        benchmark::RegisterBenchmark(input.name.c_str(),
                                     [&input](benchmark::State& state) { RunInput(state, input); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-26s %-8s %10s %10s %10s %14s %14s\n", "input", "decoder", "min ms", "median ms", "MB/s",
                "ours/this min", "ours/this med");
    for (const Input& input : g_inputs)
    {
        const std::vector<double>& ours = g_times[input.name + "/ours"];
        if (ours.empty())
            continue;
        for (const auto& [name, decode] : input.decoders)
        {
            const std::vector<double>& times = g_times[input.name + "/" + name];
            std::printf("%-26s %-8s %10.3f %10.3f %10.1f %14.3f %14.3f\n", input.name.c_str(), name.c_str(),
                        Interleaved::Min(times) * 1e3, Interleaved::Median(times) * 1e3,
                        input.pixels * 4 / Interleaved::Median(times) / 1e6,
                        Interleaved::Min(ours) / Interleaved::Min(times),
                        Interleaved::Median(ours) / Interleaved::Median(times));
        }
    }
    return 0;
}
