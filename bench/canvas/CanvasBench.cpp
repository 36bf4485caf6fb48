// Full-screen 800 x 480 redraws through the canvas (a bitmap background, alpha-blended icons and 40
// text objects, some outlined, in several scripts) beside a plain memcpy of the same frame (the first
// redraw, kept), interleaved run by run on one core, the order swapping every round. After every round
// the redrawn frame and the copy must hold the same pixels, else the benchmark fails. Prints min and
// median of each, the frame rate and the ratio.
#include "../support/SameResult.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/TextObjects.h"
#include "support/TestFonts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One frame is 800 x 480 = 384,000 sixteen-bit pixels, 768,000 bytes, which is the amount each
// memcpy of the baseline moves.
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr int kIcons = 24;
constexpr int kTexts = 40;

// The 15 labels are reused by index i % 15, so the 40 texts repeat them; right-to-left and
// non-Latin scripts are mixed in.
const char16_t* const kLabels[] = {
    u"Hauptstraße 12",  u"Next turn in 300 m", u"Rue de la Paix",   u"Москва 45 км",     u"Αθήνα",
    u"שדרות רוטשילד",   u"شارع الملك فهد",     u"Fuel: 42 km left", u"ETA 14:35",        u"Speed limit 80",
    u"Via Appia Nuova", u"Exit 12 A9",         u"Tunnel ahead",     u"Ferry 2 h 15 min", u"Brücke gesperrt"};

// Per-round times in milliseconds, filled once the benchmark loop ends and read by main.
std::vector<double> g_frames;
std::vector<double> g_copies;

// Members initialise in declaration order, so fonts exist before canvas takes their library and
// stroker, and backBuffer exists before surface is pointed at it.
struct Scene
{
    tv::test::TestFonts fonts{{tv::test::kDejaVuSans, tv::test::kLohitDevanagari}};
    std::vector<uint16_t> backBuffer = std::vector<uint16_t>(kWidth * kHeight);
    graphics::SurfaceRecord surface{kWidth, kHeight, nullptr, 1};
    graphics::Canvas canvas{fonts.Library(), fonts.Stroker()};
    graphics::Bitmap background;
    std::vector<std::unique_ptr<graphics::Bitmap>> icons;
    std::vector<graphics::SingleLineText> texts;

    Scene()
    {
        // The surface is built with no pixels and must point at the back buffer before it is
        // attached.
        surface.pixels = backBuffer.data();
        canvas.AttachSurface(&surface);
        graphics::CanvasStyle plain;
        plain.fontSet = &fonts.Set();
        plain.pixelSize = 20;
        plain.text.textColour = 0xFFFFFF;
        plain.text.highlightColour = 0xFFD000;
        graphics::CanvasStyle outlined = plain;
        outlined.pixelSize = 24;
        outlined.text.outlineWidth = 2;
        outlined.text.outlineColour = 0x000000;
        // Style ids 1 and 2 are the values SingleLineText::style refers to below.
        canvas.SetStyle(1, plain);
        canvas.SetStyle(2, outlined);

        background.Create(kWidth, kHeight, 1);
        // A gradient with the top five bits from x, the next six from y and the low five fixed at
        // 8; at x = 400, 400 * 31 / 800 = 15.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                background.currentPixels[y * kWidth + x] =
                    static_cast<uint16_t>(((x * 31 / kWidth) << 11) | ((y * 63 / kHeight) << 5) | 8);

        for (int i = 0; i < kIcons; ++i)
        {
            auto icon = std::make_unique<graphics::Bitmap>();
            icon->Create(32, 32, 1);
            icon->CreateAlpha(0);
            for (int y = 0; y < 32; ++y)
            {
                for (int x = 0; x < 32; ++x)
                {
                    // Alpha falls with the distance from the icon centre and is capped at 16: d =
                    // 12 gives (16 - 12) * 2 = 8, and d > 16 gives 0.
                    const double d = std::hypot(x - 15.5, y - 15.5);
                    // The shift binds tighter than the or, so icon 23 adds (46) << 5 = 1472 to
                    // 0xF800; the icons differ only in this field.
                    icon->currentPixels[y * 32 + x] = static_cast<uint16_t>(0xF800 | (i * 2) << 5);
                    icon->currentAlpha[y * 32 + x] =
                        static_cast<uint8_t>(d > 16 ? 0 : std::min(16.0, (16 - d) * 2));
                }
            }
            icons.push_back(std::move(icon));
        }

        for (int i = 0; i < kTexts; ++i)
        {
            graphics::SingleLineText text;
            text.text = kLabels[i % std::size(kLabels)];
            text.length = static_cast<int32_t>(std::char_traits<char16_t>::length(text.text));
            // Four columns 195 apart and rows 46 apart; text 39 lands at x = 595, y = 424.
            text.x = 10 + (i % 4) * 195;
            text.y = 10 + (i / 4) * 46;
            // Every third text (0, 3, 6 and so on) gets the larger outlined style.
            text.style = i % 3 == 0 ? 2 : 1;
            text.alignment = i % 2 ? 0x11 : 0x33;
            // Texts 0, 5, 10 and so on highlight their first four characters.
            if (i % 5 == 0)
            {
                text.highlightStart = 0;
                text.highlightEnd = 4;
            }
            texts.push_back(text);
        }
    }

    // The background covers the whole screen first, so no pixel of an earlier frame survives;
    // icons sit 8 per row, 96 apart, with icon 23 at x = 692, y = 330.
    void Frame()
    {
        const graphics::ClipRect screen{0, 0, kWidth, kHeight};
        canvas.BeginDraw(0, 0, kWidth, kHeight);
        canvas.DrawBitmap(0, 0, &background, &screen);
        for (int i = 0; i < kIcons; ++i)
            canvas.DrawBitmap(20 + (i % 8) * 96, 30 + (i / 8) * 150, icons[i].get(), &screen);
        for (graphics::SingleLineText& text : texts)
            canvas.DrawText(text, &screen, 190, 40);
    }
};

Scene* g_scene = nullptr;

double Median(const std::vector<double>& v)
{
    return tv::bench::Interleaved::Median(v);
}

void BM_Redraw(benchmark::State& state)
{
    // The redraw before the loop supplies the reference frame that the copy side reproduces and
    // every later redraw is checked against.
    g_scene->Frame();
    const std::vector<uint16_t> reference = g_scene->backBuffer;
    std::vector<uint16_t> copy(reference.size());
    tv::bench::Interleaved figures;
    for (auto _ : state)
    {
        // Both buffers are zeroed, so a side that skipped writing its pixels would fail the
        // comparison instead of passing on stale data.
        std::fill(g_scene->backBuffer.begin(), g_scene->backBuffer.end(), uint16_t{0});
        std::fill(copy.begin(), copy.end(), uint16_t{0});
        figures.Round(
            state, [] { g_scene->Frame(); },
            [&]
            {
                std::memcpy(copy.data(), reference.data(), reference.size() * sizeof(uint16_t));
                // ClobberMemory keeps the compiler from dropping the memcpy whose result is only
                // read later.
                benchmark::ClobberMemory();
            });
        tv::bench::ExpectSame(g_scene->backBuffer == reference && copy == reference,
                              "a redraw or the copy does not give the frame of the first redraw");
    }
    // Ours holds the redraw times and Baseline the copy times, both in seconds and indexed in
    // step.
    for (size_t i = 0; i < figures.Ours().size(); ++i)
    {
        g_frames.push_back(figures.Ours()[i] * 1e3);
        g_copies.push_back(figures.Baseline()[i] * 1e3);
    }
}

// With UseManualTime the library reports the times set through the state rather than the loop's
// own wall time.
BENCHMARK(BM_Redraw)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The scene is built once, before any benchmark runs, so font loading and bitmap set-up stay
    // out of the figures.
    Scene scene;
    g_scene = &scene;
    benchmark::Initialize(&argc, argv);
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    if (!ran)
        return 1;
    // The vectors are empty when BM_Redraw did not run, and min_element would then give an end
    // iterator.
    if (g_frames.empty())
        return 0;
    const double frameMin = *std::min_element(g_frames.begin(), g_frames.end());
    const double frameMedian = Median(g_frames);
    const double copyMin = *std::min_element(g_copies.begin(), g_copies.end());
    const double copyMedian = Median(g_copies);
    std::printf("\nFull redraw 800x480 (background, %d icons, %d texts) vs memcpy of the frame (ms), %zu rounds, "
                "the same pixels every round\n",
                kIcons, kTexts, g_frames.size());
    // The frame rate is 1000 divided by the median in milliseconds: a median of 8 ms gives 125
    // frames/s.
    std::printf("redraw: min %.3f median %.3f -> %.0f frames/s at the median (goal >= 60)\n", frameMin,
                frameMedian, 1000 / frameMedian);
    std::printf("memcpy: min %.3f median %.3f\nredraw/memcpy (medians): %.1f\n", copyMin, copyMedian,
                frameMedian / copyMedian);
    return 0;
}
