// The engine in our wxWidgets host under Xvfb, running an 800 x 480 screen written by our writer.
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/Slider.h"
#include "libs/ui/WxTestEnvironment.h"
#include "support/EngineScreen.h"
#include "support/PictureFile.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>

namespace
{

using gui::widget::NameId;

// Copies the back buffer's pixels into a standalone picture, so what is written out no longer
// changes when later frames redraw the buffer.
tv::test::Picture Frame(const gui::engine::BackBuffer& buffer)
{
    return {buffer.Width(), buffer.Height(),
            std::vector<std::uint16_t>(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount())};
}

void Save(const std::string& name, const gui::engine::BackBuffer& buffer)
{
    // Writes the picture as a PNG under the build tree's test-pictures/engine folder, named after
    // the test's scene, for a person to inspect; no test compares these files.
    tv::test::WritePicture(std::string(TV_BINARY_DIR) + "/test-pictures/engine/" + name + ".png",
                           Frame(buffer));
}

// Collapses a rectangle to a zero-sized one at its midpoint, used as a click position through left
// and top; for example left 100 and right 200 give 150.
graphics::ClipRect Centre(const graphics::ClipRect& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0};
}

// Every test gets a new screen, and the test is stopped in SetUp if the screen fails to start.
class EngineWindowTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(screen.Start()); }

    tv::test::EngineScreen screen;
};

TEST_F(EngineWindowTest, TheScreenIsDrawnAndPresentedOneToOne)
{
    ASSERT_TRUE(screen.host->Frame());
    // Lets the toolkit deliver the events the frame raised before the window's pixels are read
    // back.
    platform::ui::testing::ProcessPendingEvents();
    Save("screen", screen.host->Buffer());
    EXPECT_EQ(screen.host->PresentedFrames(), 1u);
    std::int32_t w = 0, h = 0;
    // Reads back what the window shows and reports its size through w and h, so the 1:1 check can
    // compare it with the back buffer.
    const std::vector<std::uint16_t> shown = screen.host->WindowPixels(w, h);
    ASSERT_EQ(w, tv::test::EngineScreen::kWidth);
    ASSERT_EQ(h, tv::test::EngineScreen::kHeight);
    const gui::engine::BackBuffer& buffer = screen.host->Buffer();
    // Only as many pixels as the window returned are compared, so the size checks above must pass
    // first.
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), buffer.Pixels()));
    // The list shows the ten favourites, nearest first; the progress bar is 40 % filled.
    auto& list = dynamic_cast<gui::widget::ListBox&>(screen.Widget("List"));
    EXPECT_EQ(list.ItemCount(), 10);
    // A first bound item of 0 means the list is scrolled to its top, where the nearest favourite
    // is.
    EXPECT_EQ(list.m_firstBound, 0);
    const graphics::ClipRect progress = screen.Rect("Progress");
    // Row top + 12 runs through the bar; at column 60 it is in the filled colour, at column 200 in
    // the empty colour, so the fill edge lies between the two.
    EXPECT_EQ(buffer.Pixels()[(progress.top + 12) * buffer.Width() + progress.left + 60],
              graphics::Rgb888ToRgb565(0x20C040));
    EXPECT_EQ(buffer.Pixels()[(progress.top + 12) * buffer.Width() + progress.left + 200],
              graphics::Rgb888ToRgb565(0x303030));
}

// Pressing and releasing the button runs its release action: the dialog slides in from the right and
// runs its opening command; then only what changes is drawn again.
TEST_F(EngineWindowTest, AButtonOpensADialogThatSlidesIn)
{
    // This first frame draws the whole screen, so the later frames only draw what the press and
    // the release change.
    screen.host->Frame();
    screen.engine->SetTransitionTime(120);
    const graphics::ClipRect open = Centre(screen.Rect("Open"));
    // 0x201 is the left-button-down message and 0x202 the left-button-up, as the table in
    // PointerEventsBecomeMouseMessages maps them.
    screen.host->PostMouse(0x201, open.left, open.top);
    screen.host->Frame();
    EXPECT_TRUE(screen.Widget("Open").m_flags & gui::widget::behaviour::kPressed);
    const std::size_t before = screen.host->PresentedFrames();
    screen.host->PostMouse(0x202, open.left, open.top);
    screen.host->Frame();
    // The slide is presented frame by frame within this one Frame call, so more than two presents
    // are counted for it.
    EXPECT_GT(screen.host->PresentedFrames() - before, 2u);
    // The dialog ends up last in the registry, after the widgets that were there before it.
    EXPECT_EQ(screen.gui.registry->GetTail()->widget->m_id, NameId("Details"));
    EXPECT_EQ(screen.engine->commands, std::vector<std::uint32_t>{NameId("CmdDialogOpened")});
    Save("dialog", screen.host->Buffer());
    const graphics::ClipRect dialog = screen.Rect("Details");
    EXPECT_EQ(screen.host->Buffer()
                  .Pixels()[(dialog.top + 100) * tv::test::EngineScreen::kWidth + dialog.left + 10],
              graphics::Rgb888ToRgb565(0x603060));
}

TEST_F(EngineWindowTest, DraggingTheSliderRedrawsOnlyTheSlider)
{
    screen.host->Frame();
    const gui::engine::BackBuffer& buffer = screen.host->Buffer();
    // A copy is needed because the buffer is a reference to the live back buffer, which the next
    // frame overwrites.
    const std::vector<std::uint16_t> before(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount());
    const graphics::ClipRect slider = screen.Rect("Slider");
    // The press, the move 150 pixels to the right and the release are all queued before one frame
    // processes them.
    screen.host->PostMouse(0x201, slider.left + 5, slider.top + 10);
    screen.host->PostMouse(0x200, slider.left + 155, slider.top + 10);
    screen.host->PostMouse(0x202, slider.left + 155, slider.top + 10);
    ASSERT_TRUE(screen.host->Frame());
    auto& widget = dynamic_cast<gui::widget::Slider&>(screen.Widget("Slider"));
    EXPECT_EQ(widget.m_currentStep, 5);
    std::size_t changed = 0;
    // Each pixel that differs from the snapshot must lie inside the slider's rectangle, which
    // shows that the redraw stayed within the slider.
    for (std::int32_t y = 0; y < buffer.Height(); ++y)
        for (std::int32_t x = 0; x < buffer.Width(); ++x)
        {
            const std::size_t i = static_cast<std::size_t>(y) * buffer.Width() + x;
            if (before[i] == buffer.Pixels()[i])
                continue;
            ++changed;
            EXPECT_TRUE(slider.Contains(x, y)) << x << "," << y;
        }
    // Makes sure the loop above was not vacuous: something did change.
    EXPECT_GT(changed, 0u);
    Save("slider", buffer);
}

TEST_F(EngineWindowTest, AStretchedWindowShowsTheWholeFrame)
{
    // In mode 1 the 800 × 480 frame is scaled to the window, here to exactly half its size in each
    // direction.
    screen.engine->GetDisplay().presentMode = 1;
    screen.host->Window()->SetClientSize(400, 240);
    platform::ui::testing::ProcessPendingEvents();
    ASSERT_TRUE(screen.host->Frame());
    platform::ui::testing::ProcessPendingEvents();
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint16_t> shown = screen.host->WindowPixels(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 240);
    // The progress bar's filled part, at half the size.
    const graphics::ClipRect progress = screen.Rect("Progress");
    // Halving the back-buffer coordinates locates the same pixel in the 400 × 240 window: a column
    // of left + 60 becomes (left + 60) / 2.
    EXPECT_EQ(shown[static_cast<std::size_t>((progress.top + 12) / 2) * 400 + (progress.left + 60) / 2],
              graphics::Rgb888ToRgb565(0x20C040));
    // A mode that is neither 1:1 nor stretched shows nothing.
    screen.engine->GetDisplay().presentMode = 2;
    const std::size_t presented = screen.host->PresentedFrames();
    // Forces something to draw, so an unchanged present count can only come from mode 2.
    screen.gui.registry->RequestFullRedraw();
    screen.host->Frame();
    EXPECT_EQ(screen.host->PresentedFrames(), presented);
}

// The window's pointer events reach the engine as mouse messages; in a stretched window their
// positions are scaled back to back-buffer pixels.
TEST_F(EngineWindowTest, PointerEventsBecomeMouseMessages)
{
    // Each toolkit mouse event and the message number it must be queued as, in the order they are
    // sent.
    const std::pair<wxEventType, std::uint32_t> kinds[] = {
        {wxEVT_MOTION, 0x200},        {wxEVT_LEFT_DOWN, 0x201},   {wxEVT_LEFT_UP, 0x202},
        {wxEVT_LEFT_DCLICK, 0x203},   {wxEVT_RIGHT_DOWN, 0x204},  {wxEVT_RIGHT_UP, 0x205},
        {wxEVT_RIGHT_DCLICK, 0x206},  {wxEVT_MIDDLE_DOWN, 0x207}, {wxEVT_MIDDLE_UP, 0x208},
        {wxEVT_MIDDLE_DCLICK, 0x209}, {wxEVT_MOUSEWHEEL, 0x20A},  {wxEVT_AUX1_DOWN, 0x20B},
        {wxEVT_AUX2_UP, 0x20C},       {wxEVT_AUX1_DCLICK, 0x20D}};
    wxFrame* window = screen.host->Window();
    const auto send = [window](wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.SetEventObject(window);
        event.SetPosition({x, y});
        // The handler runs at once, so every event is queued before the checks that follow.
        window->GetEventHandler()->ProcessEvent(event);
    };
    for (const auto& [type, message] : kinds)
        send(type, 30, 40);
    auto queued = screen.host->QueuedMouse();
    // One queued message per event sent, kept in the order they were sent.
    ASSERT_EQ(queued.size(), std::size(kinds));
    for (std::size_t i = 0; i < queued.size(); ++i)
    {
        EXPECT_EQ(queued[i].message, kinds[i].second) << i;
        EXPECT_EQ(queued[i].x, 30);
        EXPECT_EQ(queued[i].y, 40);
    }
    // The frame hands the queue to the engine.
    screen.host->Frame();
    EXPECT_TRUE(screen.host->QueuedMouse().empty());

    screen.engine->GetDisplay().presentMode = 1;
    window->SetClientSize(400, 240);
    platform::ui::testing::ProcessPendingEvents();
    screen.gui.registry->RequestFullRedraw();
    screen.host->Frame();
    // In the half-sized stretched window (100, 60) is doubled back to (200, 120) in back-buffer
    // pixels.
    send(wxEVT_LEFT_DOWN, 100, 60);
    queued = screen.host->QueuedMouse();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].x, 200);
    EXPECT_EQ(queued[0].y, 120);
}

// Counts how often the engine's draw signal fires, one call per frame run, whether or not that
// frame presents anything.
class FrameCounter : public common::eventloop::ListenerBase
{
public:
    void OnDraw(gui::engine::DrawEvent*) { ++frames; }
    int frames = 0;
};

// The frame timer runs the engine's frames from the toolkit's event loop until it is stopped.
TEST_F(EngineWindowTest, TheFrameTimerRunsFrames)
{
    FrameCounter counter;
    screen.engine->GetDrawSignal().Connect(&counter, &FrameCounter::OnDraw);
    // An active toolkit event loop is needed for the frame timer's events to be dispatched.
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    screen.host->StartFrameTimer(5);
    // Caps the wait at 30 seconds, so a timer that never fires makes the test fail instead of
    // hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counter.frames < 3 && std::chrono::steady_clock::now() < giveUp)
        loop.DispatchTimeout(100);
    screen.host->StopFrameTimer();
    ASSERT_GE(counter.frames, 3);
    EXPECT_EQ(screen.host->PresentedFrames(), 1u); // only the first frame had something to draw
    const int seen = counter.frames;
    // After StopFrameTimer, about 100 ms of further dispatching must add no frames.
    for (int i = 0; i < 5; ++i)
        loop.DispatchTimeout(20);
    EXPECT_EQ(counter.frames, seen);
}

} // namespace
