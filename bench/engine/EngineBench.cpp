// Frames of the engine over the written 800 x 480 screen (a title, a list of ten favourites with two
// texts per row, a slider, a progress bar, a map scale, a button), presented to an X window: a small
// dirty region (the progress bar's value changes) beside a full frame (every widget drawn again, the
// screen's colour changing so that every pixel reaches the window), interleaved frame by frame. Run
// it under Xvfb. Goal: at least 60 full frames per second, a dirty frame at most a tenth of a full one.
#include "../support/Interleaved.h"
#include "libs/gui/widget/ActrlSez.h"
#include "support/EngineScreen.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

tv::test::EngineScreen* g_screen = nullptr;
tv::bench::Interleaved g_figures;

void BM_EngineFrames(benchmark::State& state)
{
    tv::test::EngineScreen& screen = *g_screen;
    gui::widget::WidgetBase& progress = screen.Widget("Progress");
    gui::widget::WidgetBase& background = screen.Widget("Screen");
    int round = 0;
    auto dirty = [&]
    {
        progress.SetValue(progress.GetValue() == 40 ? 60 : 40, false);
        return tv::bench::Interleaved::Time([&] { screen.engine->Redraw(false); });
    };
    auto full = [&]
    {
        background.SetBackgroundColor(++round % 2 ? 0xFF102040 : 0xFF142444);
        screen.gui.registry->RequestFullRedraw();
        return tv::bench::Interleaved::Time([&] { screen.engine->Redraw(false); });
    };
    tv::bench::RunInterleaved(state, g_figures, dirty, full);
}

BENCHMARK(BM_EngineFrames)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tv::test::WxSession wx;
    if (!wx.Started())
    {
        std::fprintf(stderr, "bench_engine needs a display: run it under xvfb-run\n");
        return 1;
    }
    tv::test::EngineScreen screen;
    if (!screen.Start())
        return 1;
    g_screen = &screen;
    benchmark::Initialize(&argc, argv);
    if (!tv::bench::RunBenchmarks())
        return 1;
    benchmark::Shutdown();
    g_figures.Print("Engine frames 800x480 presented: dirty region", "full frame", "ms", 1e3, 0.1);
    const double fullMedian = tv::bench::Interleaved::Median(g_figures.Baseline());
    if (fullMedian > 0)
        std::printf("full frames: %.0f per second at the median, %.0f at the best (goal >= 60)\n",
                    1 / fullMedian, 1 / tv::bench::Interleaved::Min(g_figures.Baseline()));
    return 0;
}
