#include "EngineFixture.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/WalkDepth.h"
#include "libs/platform/Tick.h"
#include "support/LogCapture.h"
#include "tools/map_writer/ResourceArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gui::engine::test
{
namespace
{

using gui::widget::WidgetBase;

std::uint32_t g_now = 1000;
std::uint32_t g_step = 0;
std::uint32_t FakeTick()
{
    const std::uint32_t now = g_now;
    g_now += g_step;
    return now;
}

// A screen with a button that runs a command on press and another with an argument on release, a
// label, a dialog that runs a command when opened, a macro and a page.
class EngineTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        platform::SetTickFunctionForTesting(&FakeTick);
        g_step = 0;
        gui.Add("Screen", Record()
                              .Type(8)
                              .Size(kWidth, kHeight)
                              .Children({Id("Button"), Id("Label")})
                              .BackgroundColour(0xFF202020));
        gui.Add("Button",
                Record()
                    .Type(12)
                    .Size(60, 20)
                    .Placement(10, 10)
                    .BackgroundColour(0xFF0000FF)
                    .Actions(
                        {{Id("CmdPress"), 1, {}}, {Id("CmdRelease"), 2, {Id("Arg")}}, {Id("Macro"), 2, {}}}));
        gui.Add("Label", Record().Type(7).Size(50, 20).Placement(100, 60).BackgroundColour(0xFF00FF00));
        for (const char* command :
             {"CmdPress", "CmdRelease", "Arg", "CmdOpened", "CmdInMacro", "CmdA", "CmdB", "CmdC"})
            gui.Add(command, Record().Type(1));
        gui.Add("Macro", Record().Type(2).Actions({{Id("CmdInMacro"), 0, {}}}));
        gui.Add("Dlg", Record()
                           .Type(11)
                           .Size(100, 50)
                           .Placement(0x80000000, 0x80000000)
                           .BackgroundColour(0xFFFF0000)
                           .Actions({{Id("CmdOpened"), 3, {}}}));
        gui.Add("Slide", Record()
                             .Type(11)
                             .Size(kWidth, kHeight)
                             .BackgroundColour(0xFFFFFF00)
                             .Field(0x400000, Record::U32(1)));
        gui.Add("Page", Record().Type(20).Size(40, 40));
        gui.Add("Three",
                Record().Type(7).Actions({{Id("CmdA"), 0, {}}, {Id("CmdB"), 0, {}}, {Id("CmdC"), 0, {}}}));
        Start("Screen");
    }
    void TearDown() override { platform::SetTickFunctionForTesting(nullptr); }
};

TEST_F(EngineTest, PressAndReleaseRunTheirActions)
{
    engine->accepted = {Id("CmdPress"), Id("CmdRelease"), Id("CmdInMacro")};
    engine->OnMouse(Engine::kButtonDown, 20, 15);
    EXPECT_EQ(engine->GetPressedWidget(), &Widget("Button"));
    EXPECT_TRUE(Widget("Button").m_flags & gui::widget::behaviour::kPressed);
    ASSERT_EQ(Commands(), std::vector<std::uint32_t>{Id("CmdPress")});
    EXPECT_EQ(engine->commands[0].source, Id("Button"));
    engine->OnMouse(Engine::kButtonUp, 20, 15);
    EXPECT_FALSE(Widget("Button").m_flags & gui::widget::behaviour::kPressed);
    // The argument is offered as a command of its own first; refused, it stays as it was.
    EXPECT_EQ(Commands(),
              (std::vector<std::uint32_t>{Id("CmdPress"), Id("Arg"), Id("CmdRelease"), Id("CmdInMacro")}));
    EXPECT_EQ(engine->commands[1].source, Id("CmdRelease"));
    EXPECT_EQ(engine->commands[2].arguments, std::vector<std::uint32_t>{Id("Arg")});
    EXPECT_EQ(engine->GetArgumentStackCount(), 0u);
    // The macro, the release's last action, gave back the layer it saved.
    EXPECT_EQ(engine->GetLayerDepth(), 0u);
    // A press beside the button reaches nothing.
    engine->commands.clear();
    engine->OnMouse(Engine::kButtonDown, 150, 15);
    EXPECT_TRUE(engine->commands.empty());
}

TEST_F(EngineTest, AnAcceptedArgumentBecomesTheTarget)
{
    engine->OnMouse(Engine::kButtonDown, 20, 15);
    engine->commands.clear();
    engine->accepted = {Id("Arg"), Id("CmdRelease")};
    engine->OnMouse(Engine::kButtonUp, 20, 15);
    ASSERT_GE(engine->commands.size(), 2u);
    EXPECT_EQ(engine->commands[1].arguments, std::vector<std::uint32_t>{Id("CmdRelease")});
}

TEST_F(EngineTest, ARefusedCommandStopsTheRun)
{
    engine->refused = {Id("CmdA")};

    engine->ExecuteActions(false, &Widget("Three"), true, true, false);
    EXPECT_EQ(Commands(), std::vector<std::uint32_t>{Id("CmdA")});
    EXPECT_EQ(engine->GetArgumentStackCount(), 0u);
    EXPECT_EQ(engine->GetCurrentLayer().count, 0u);
}

TEST_F(EngineTest, DialogsOpenAtOnceWithoutATransition)
{
    engine->InsertDialog(gui.registry->Get(Id("Dlg"), 0, false));
    EXPECT_EQ(gui.registry->GetTail()->widget->m_id, Id("Dlg"));
    EXPECT_EQ(Commands(), std::vector<std::uint32_t>{Id("CmdOpened")});
    EXPECT_EQ(engine->GetLayerDepth(), 1u);
    EXPECT_EQ(window.flushes, 1);
    // The saved layer belongs to the screen below; with the dialog on top it stays saved.
    EXPECT_FALSE(engine->PopActionLayer());
    EXPECT_EQ(engine->GetLayerDepth(), 1u);
}

// A dialog slides in over the screen: every step is presented, the last one is the new screen.
TEST_F(EngineTest, DialogsSlideInWithATransition)
{
    ASSERT_TRUE(engine->Redraw(false));
    const std::vector<std::uint16_t> before(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount());
    engine->SetTransitionTime(100);
    g_step = 7;
    const int presented = window.presented;
    engine->InsertDialog(gui.registry->Get(Id("Slide"), 0, false));
    EXPECT_GT(window.presented - presented, 5);
    EXPECT_FALSE(engine->IsTransitionRunning());
    EXPECT_EQ(buffer.Pixels()[10 * kWidth + 10], graphics::Rgb888ToRgb565(0xFFFF00));
    EXPECT_NE(before[10 * kWidth + 10], buffer.Pixels()[10 * kWidth + 10]);

    // A dialog of the default kind (0xFFFF) does not slide.
    const int now = window.presented;
    engine->InsertDialog(gui.registry->Get(Id("Dlg"), 0, false));
    EXPECT_LE(window.presented - now, 1);
}

// Mid-slide from the right edge: the new screen's columns form a growing band at the right, the old
// screen is pushed left. A clock that stands still does not hold the window: the slide still ends.
TEST_F(EngineTest, SlideStepsPushTheOldScreenAside)
{
    ASSERT_TRUE(engine->Redraw(false));
    const std::uint16_t yellow = graphics::Rgb888ToRgb565(0xFFFF00);
    std::vector<int> bands;
    const std::uint16_t grey = graphics::Rgb888ToRgb565(0x202020);
    window.onPresent = [&]
    {
        // The band starts at the first yellow column; the old screen's grey lies left of it only.
        const std::uint16_t* row = buffer.Pixels() + 50 * kWidth;
        const std::uint16_t* first = std::find(row, row + kWidth, yellow);
        EXPECT_EQ(std::count(first, row + kWidth, grey), 0);
        bands.push_back(static_cast<int>(row + kWidth - first));
    };
    engine->SetTransitionTime(100);
    g_step = 7;
    engine->InsertDialog(gui.registry->Get(Id("Slide"), 0, false));
    ASSERT_GT(bands.size(), 3u);
    EXPECT_EQ(bands.front(), 0);
    EXPECT_GE(bands.back(), kWidth - 1); // the screens' first column is their black border
    EXPECT_TRUE(std::is_sorted(bands.begin(), bands.end()));

    window.onPresent = nullptr;
    g_step = 0;
    engine->SlideDialog(nullptr, 1, Id("Screen"));
    EXPECT_FALSE(engine->IsTransitionRunning());
    EXPECT_EQ(gui.registry->GetTail()->widget->m_id, Id("Screen"));
    EXPECT_EQ(buffer.Pixels()[50 * kWidth + 100], grey);
}

// Message lines: a half-dark box with one line per message in its kind's colour, drawn again with
// whatever is redrawn (never darkened twice), expired lines erased and the rest cut to the screen.
TEST_F(EngineTest, MessageLines)
{
    graphics::CanvasStyle style;
    style.fontSet = &fonts.Set();
    style.pixelSize = 14;
    canvas.SetStyle(Engine::kMessageStyle, style);
    const std::int32_t pitch = canvas.LinePitch(Engine::kMessageStyle);
    ASSERT_GT(pitch, 0);
    ASSERT_LT(3 * pitch, kHeight);
    engine->SetMessageLines(0, 0, 0, 1.0f, 1000, 1);
    engine->AddMessageLine(1, u"red alert");
    engine->AddMessageLine(2, u"yellow note");
    engine->AddMessageLine(3, u"blue info");
    ASSERT_TRUE(engine->Redraw(false));
    const auto pixel = [&](std::int32_t x, std::int32_t y) { return buffer.Pixels()[y * kWidth + x]; };
    const auto bandHas = [&](int line, std::uint32_t rgb)
    {
        const std::uint16_t wanted = graphics::Rgb888ToRgb565(rgb);
        for (std::int32_t y = line * pitch; y < (line + 1) * pitch; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                if (pixel(x, y) == wanted)
                    return true;
        return false;
    };
    EXPECT_TRUE(bandHas(0, 0xFF0000));
    EXPECT_TRUE(bandHas(1, 0xFFFF00));
    EXPECT_TRUE(bandHas(2, 0x8080FF));
    const std::uint16_t shaded = pixel(kWidth - 10, 2);
    EXPECT_NE(shaded, graphics::Rgb888ToRgb565(0x202020));
    EXPECT_EQ(pixel(kWidth - 10, 3 * pitch), graphics::Rgb888ToRgb565(0x202020));

    // A redraw elsewhere blends the box once more over a fresh background only.
    Widget("Label").MarkRedraw();
    ASSERT_TRUE(engine->Redraw(false));
    EXPECT_EQ(pixel(kWidth - 10, 2), shaded);

    // Two seconds later only the line always kept remains, in the first row.
    g_now += 2000;
    Widget("Label").MarkRedraw();
    ASSERT_TRUE(engine->Redraw(false));
    EXPECT_TRUE(bandHas(0, 0x8080FF));
    EXPECT_FALSE(bandHas(0, 0xFF0000));
    EXPECT_EQ(pixel(kWidth - 10, pitch + 1), graphics::Rgb888ToRgb565(0x202020));

    // More lines than the screen holds: the oldest go.
    for (int i = 0; i < 3 * kHeight / pitch; ++i)
        engine->AddMessageLine(0, u"line");
    ASSERT_TRUE(engine->Redraw(false));
    const std::int32_t fit = kHeight / pitch;
    EXPECT_EQ(pixel(kWidth - 10, fit * pitch - 1), shaded);
    if (fit * pitch < kHeight)
    {
        EXPECT_EQ(pixel(kWidth - 10, fit * pitch), graphics::Rgb888ToRgb565(0x202020));
    }
}

// The debug text sits on a black box at (5, 5), drawn with every presented frame.
TEST_F(EngineTest, DebugText)
{
    graphics::CanvasStyle style;
    style.fontSet = &fonts.Set();
    style.pixelSize = 14;
    style.text.textColour = 0xFFFFFF;
    canvas.SetStyle(Engine::kDebugStyle, style);
    engine->SetDebugText("fps 60", true);
    ASSERT_TRUE(engine->Redraw(false));
    const std::int32_t height = canvas.LineHeight(Engine::kDebugStyle);
    ASSERT_GT(height, 2);
    EXPECT_EQ(buffer.Pixels()[5 * kWidth + 5], 0);
    EXPECT_EQ(buffer.Pixels()[4 * kWidth + 4], graphics::Rgb888ToRgb565(0x202020));
    EXPECT_EQ(buffer.Pixels()[(5 + height) * kWidth + 5], graphics::Rgb888ToRgb565(0x202020));
    const auto lit =
        std::count_if(buffer.Pixels() + 5 * kWidth, buffer.Pixels() + (5 + height) * kWidth,
                      [](std::uint16_t p) { return p != 0 && p != graphics::Rgb888ToRgb565(0x202020); });
    EXPECT_GT(lit, 0);
    engine->SetDebugText("", false);
    gui.registry->RequestFullRedraw();
    ASSERT_TRUE(engine->Redraw(false));
    EXPECT_EQ(buffer.Pixels()[5 * kWidth + 5], graphics::Rgb888ToRgb565(0x202020));
}

// The debug frame is drawn in black, one pixel wide, and presented with the frame it belongs to; the
// inside stays as drawn, and a frame that misses the screen presents nothing more.
TEST_F(EngineTest, TheDebugFrameIsPresentedWithItsFrame)
{
    engine->SetDebugFrame({10, 20, 60, 50}, true);
    ASSERT_TRUE(engine->Redraw(false));
    EXPECT_EQ(window.presented, 2);
    const auto at = [&](int x, int y) { return window.last[static_cast<std::size_t>(y) * kWidth + x]; };
    for (const auto& [x, y] :
         {std::pair{10, 20}, {59, 20}, {10, 49}, {59, 49}, {30, 20}, {10, 35}, {59, 35}, {30, 49}})
        EXPECT_EQ(at(x, y), 0) << x << "," << y;
    EXPECT_EQ(at(30, 35), buffer.Pixels()[35 * kWidth + 30]);
    EXPECT_NE(at(11, 21), 0);
    EXPECT_EQ(at(9, 35), buffer.Pixels()[35 * kWidth + 9]);

    engine->SetDebugFrame({kWidth + 5, 0, kWidth + 10, 5}, true);
    gui.registry->RequestFullRedraw();
    ASSERT_TRUE(engine->Redraw(false));
    EXPECT_EQ(window.presented, 3);
}

TEST_F(EngineTest, SkippedFrames)
{
    engine->SetSkipInterval(2);
    int drawn = 0;
    for (int i = 0; i < 3; ++i)
    {
        Widget("Label").MarkRedraw();
        drawn += engine->Redraw(false) ? 1 : 0;
    }
    EXPECT_EQ(drawn, 1);
}

// Frames of 10 ms each: presenting takes the time.
TEST_F(EngineTest, AverageDrawTimeOverSixteenFrames)
{
    window.onPresent = [] { g_now += 10; };
    for (int i = 0; i < 16; ++i)
    {
        Widget("Label").MarkRedraw();
        ASSERT_TRUE(engine->Redraw(false));
    }
    EXPECT_EQ(engine->GetFramesDrawn(), 16u);
    EXPECT_EQ(engine->GetAverageDrawTime(), 10u);
}

// Only the dirty part of the screen is drawn: after a full frame, marking the label redraws its 50 x 20
// pixels and nothing else.
TEST_F(EngineTest, OnlyTheDirtyPartIsRedrawn)
{
    ASSERT_TRUE(engine->Redraw(false));
    EXPECT_EQ(window.presented, 1);
    std::fill(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount(), 0xABCD);
    EXPECT_FALSE(engine->Redraw(false));
    Widget("Label").MarkRedraw();
    ASSERT_TRUE(engine->Redraw(false));
    const auto written = std::count_if(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount(),
                                       [](std::uint16_t p) { return p != 0xABCD; });
    EXPECT_EQ(written, 50 * 20);
    // Inside its transparent one-pixel border the label is green.
    EXPECT_EQ(buffer.Pixels()[70 * kWidth + 110], graphics::Rgb888ToRgb565(0x00FF00));
    EXPECT_EQ(window.presented, 2);
}

TEST_F(EngineTest, APageOpensOnceAsAChild)
{
    WidgetBase& opener = Widget("Button");
    opener.ClearActions();
    opener.AddAction(Id("Page"), 0, 0);
    engine->ExecuteActions(false, &opener, true, true, false);
    WidgetBase& screen = Widget("Screen");
    EXPECT_GE(screen.IndexOfChild(Id("Page")), 0);
    const std::size_t children = screen.GetChildren().size();
    engine->ExecuteActions(false, &opener, true, true, false);
    EXPECT_EQ(screen.GetChildren().size(), children);
}

// A page whose block must be reloaded for the current screen, and whose record is gone from the
// container by then: the failed reload deletes the block, and the engine must not lay out the widget
// it held, nor leave the page among the screen's children.
TEST_F(EngineTest, APageThatCannotBeReloadedIsNotOpened)
{
    WidgetBase& opener = Widget("Button");
    opener.ClearActions();
    opener.AddAction(Id("Page"), 0, 0);
    AcsBlok* page = gui.registry->Get(Id("Page"), 0, false);
    ASSERT_NE(page, nullptr);
    page->loadedFor = -2;

    tools::map_writer::ResourceArchiveWriter writer;
    writer.AddRecord(static_cast<std::int32_t>(Id("Other")), -1, -1,
                     Record().Type(7).Id(Id("Other")).Bytes());
    const std::string path = gui.folder.File("without-page.vel");
    ASSERT_TRUE(writer.Write(path, common::file::VelFile::kTagI));
    gui::ResourceArchive without;
    ASSERT_TRUE(without.OpenArchive(path, true));
    gui.set.SetContainer(gui.registry->m_kindTag, &without, false);

    engine->ExecuteActions(false, &opener, true, true, false);
    EXPECT_EQ(gui.registry->Find(Id("Page")), nullptr);
    EXPECT_LT(Widget("Screen").IndexOfChild(Id("Page")), 0);
    gui.set.SetContainer(gui.registry->m_kindTag, &gui.archive, false);
    EXPECT_TRUE(engine->Redraw(true));
}

TEST_F(EngineTest, ArgumentsBeyond128AreCut)
{
    auto* log = new test_support::LogCapture("Dialogs", 1);
    WidgetBase& widget = Widget("Label");
    widget.AddAction(Id("CmdA"), 0, 130);
    for (std::uint32_t& argument : widget.MutableActionArguments(0))
        argument = 7;
    engine->ExecuteActions(false, &widget, true, true, false);
    ASSERT_FALSE(engine->commands.empty());
    EXPECT_EQ(engine->commands.back().arguments.size(), Engine::kMaxArguments);
    EXPECT_EQ(log->Take().size(), 1u);
    delete log;
}

// A macro that runs itself (an archive can say so) stops at the walk's depth bound instead of
// exhausting the stack; the layers and the argument stack unwind to where they were.
TEST_F(EngineTest, AMacroRunningItselfEnds)
{
    gui.registry->Get(Id("Macro"), 0, false)->widget->AddAction(Id("Macro"), 0, 1);
    auto* log = new test_support::LogCapture("Dialogs", 1);
    WidgetBase& widget = Widget("Label");
    widget.AddAction(Id("Macro"), 0, 0);
    engine->ExecuteActions(false, &widget, true, true, false);
    delete log;
    EXPECT_EQ(engine->GetLayerDepth(), 0u);
    EXPECT_EQ(engine->GetArgumentStackCount(), 0u);
    EXPECT_GE(Commands().size(), 1u);
    EXPECT_LE(Commands().size(), static_cast<std::size_t>(gui::widget::WalkDepth::kMaxDepth));
}

// With a voice container installed the engine keeps a second registry over it, searched first for
// action targets run with it; resetting without the container drops it.
TEST(EngineVoice, TheSecondRegistryComesFirst)
{
    tv::test::GuiArchive gui(gui::ResourceSet::kGeneralTag);
    gui.Add("Label", Record().Type(7).Actions({{Id("Spoken"), 0, {}}}));
    ASSERT_TRUE(gui.Open());
    RecordingEngine engine(nullptr, gui.registry.get(), nullptr);
    EXPECT_EQ(engine.GetSecondRegistry(), nullptr);
    WidgetBase& widget = *gui.registry->Get(Id("Label"), 0, false)->widget;
    engine.ExecuteActions(true, &widget, true, true, false);
    EXPECT_TRUE(engine.commands.empty());

    tools::map_writer::ResourceArchiveWriter writer;
    writer.AddRecord(static_cast<std::int32_t>(Id("Spoken")), -1, -1,
                     Record().Id(Id("Spoken")).Type(1).Bytes());
    gui::ResourceArchive voice;
    const std::string path = gui.folder.File("voice.vel");
    ASSERT_TRUE(writer.Write(path, common::file::VelFile::kTagI));
    ASSERT_TRUE(voice.OpenArchive(path, true));
    gui.set.SetContainer(gui::ResourceSet::kVoiceTag, &voice, false);
    engine.ResetVoiceRegistry();
    ASSERT_NE(engine.GetSecondRegistry(), nullptr);
    engine.ExecuteActions(true, &widget, true, true, false);
    ASSERT_EQ(engine.commands.size(), 1u);
    EXPECT_EQ(engine.commands[0].id, Id("Spoken"));
    EXPECT_NE(engine.FindWidget(Id("Spoken")), nullptr);
    EXPECT_EQ(gui.registry->FindWidget(Id("Spoken")), nullptr);
    // Run without it, the screen registry alone is asked.
    engine.ExecuteActions(false, &widget, true, true, false);
    EXPECT_EQ(engine.commands.size(), 1u);

    gui.set.SetContainer(gui::ResourceSet::kVoiceTag, nullptr, false);
    engine.ResetVoiceRegistry();
    EXPECT_EQ(engine.GetSecondRegistry(), nullptr);
    EXPECT_EQ(engine.FindWidget(Id("Spoken")), nullptr);
}

class DrawEvents : public common::eventloop::ListenerBase
{
public:
    void OnDraw(DrawEvent* event) { events.emplace_back(event->drawn, event->noSurface); }
    std::vector<std::pair<bool, bool>> events;
};

TEST_F(EngineTest, EveryFrameIsReported)
{
    DrawEvents listener;
    engine->GetDrawSignal().Connect(&listener, &DrawEvents::OnDraw);
    engine->Redraw(false);
    engine->Redraw(false);
    engine->GetDisplay().state = Display::kStateHidden;
    engine->Redraw(true);
    EXPECT_EQ(listener.events,
              (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}}));
}

} // namespace
} // namespace gui::engine::test
