#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/graphics/canvas/ClipRect.h"
#include "libs/gui/engine/Display.h"
#include "libs/gui/engine/VoiceRegistryHost.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

class AcsBlok;
class ActrlSez;
class BitmapCache;

namespace common::setting
{
class ISetting;
}

namespace graphics
{
class Canvas;
}

namespace gui::widget
{
class WidgetBase;
}

namespace gui::engine
{

// One level of running actions: which actions of which words are left to run for which trigger.
struct ActionLayer
{
    virtual ~ActionLayer() = default;

    std::uint32_t count = 0;
    std::uint32_t trigger = 0;
    std::uint32_t cursor = 0;
    std::uint32_t words = 0;
    std::uint32_t base = 0;
    std::uint32_t owner = 0;
};

// Reports a frame: posted to the owner's loop (message 1027) when the draw signal has an owner.
class DrawEvent : public common::eventloop::Event
{
public:
    DrawEvent(bool drawnFrame, bool withoutSurface) : drawn(drawnFrame), noSurface(withoutSurface) {}

    bool drawn;
    bool noSurface;
};

struct MessageLine
{
    std::uint32_t arrival = 0;
    std::int32_t kind = 0;
    std::u16string text;
};

// Runs a screen of widgets: opens dialogs over the screen registry's current screen (sliding when a
// transition time is set), runs the actions widgets carry on their triggers, updates and redraws the
// dirty part of the screen once per frame into the 16-bit back buffer, presents it and reports each
// frame by a draw event. The host provides the canvas (drawing into the back buffer), the display's
// window and back buffer, the command handler (HandleCommand) and the frame timer. Everything runs on
// the window's thread.
class Engine : public VoiceRegistryHost
{
public:
    // An action carries at most this many arguments; more are cut off (logged).
    static constexpr std::size_t kMaxArguments = 128;
    static constexpr std::uint32_t kMessageStyle = 0x5C448299;
    static constexpr std::uint32_t kDebugStyle = 0xFF837700;
    // Pointer flags: redraw the edited widget at the next update; the caret is shown.
    static constexpr std::uint32_t kRedrawEdited = 0x10000;
    static constexpr std::uint32_t kCaretShown = 0x20000;
    // The mouse messages the host turns pointer events into.
    static constexpr std::uint32_t kMouseMove = 0x200;
    static constexpr std::uint32_t kButtonDown = 0x201;
    static constexpr std::uint32_t kButtonUp = 0x202;

    Engine(graphics::Canvas* canvas, ActrlSez* screen, common::setting::ISetting* settings);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The host's command handler: false stops the running actions. The base accepts nothing.
    virtual bool HandleCommand(std::uint32_t command, std::uint32_t argumentCount,
                               const std::uint32_t* arguments, std::uint32_t source);

    void InsertDialog(AcsBlok* block);
    bool SlideDialog(AcsBlok* block, int direction, std::uint32_t parentId);
    void ExecuteActions(bool useSecond, gui::widget::WidgetBase* widget, bool load, bool run, bool keep);
    void PushActionLayer();
    bool PopActionLayer();
    gui::widget::WidgetBase* FindWidget(std::uint32_t id) const;
    bool Redraw(bool force);
    void ResetVoiceRegistry() override;
    void _FlushMouseInput();

    // Pointer input from the host: the mouse messages 0x200 (move), 0x201 (press), 0x202 (release) at
    // screen coordinates. A press finds the topmost shown widget under the pointer that reacts to the
    // pointer, presses it, tells it and runs its press actions; moves go to the pressed widget; a
    // release tells it, runs its release actions and clears the press.
    void OnMouse(std::uint32_t message, std::int32_t x, std::int32_t y);

    // Set-up by the host.
    Display& GetDisplay() { return m_display; }
    void SetBitmapCache(BitmapCache* cache) { m_cache = cache; }
    void SetTransitionTime(std::int32_t ms) { m_transitionTime = ms; }
    void SetSkipInterval(std::int32_t frames) { m_skipInterval = frames; }
    void SetDebugText(const std::string& text, bool shown)
    {
        m_debugText = text;
        m_showDebugText = shown;
    }
    void SetDebugFrame(const graphics::ClipRect& rect, bool on)
    {
        m_debugRect = rect;
        m_debugFrame = on;
    }
    // Message lines: where, how large, how long they stay and how many always stay.
    void SetMessageLines(std::int32_t x, std::int32_t y, std::int32_t width, float scale,
                         std::uint32_t lifetime, std::size_t kept);
    void AddMessageLine(std::int32_t kind, const std::u16string& text);
    common::eventloop::Signal& GetDrawSignal() { return m_drawSignal; }

    // State the tests and the host look at.
    ActrlSez* GetScreenRegistry() const { return m_screen; }
    ActrlSez* GetSecondRegistry() const { return m_second.get(); }
    const ActionLayer& GetCurrentLayer() const { return m_layer; }
    std::size_t GetLayerDepth() const { return m_layers.size(); }
    std::size_t GetArgumentStackCount() const { return m_argumentCount; }
    std::uint32_t GetFramesDrawn() const { return m_framesDrawn; }
    std::uint32_t GetAverageDrawTime() const { return m_averageDrawTime; }
    bool IsTransitionRunning() const { return m_transitionRunning; }
    gui::widget::WidgetBase* GetPressedWidget() const;

private:
    void _LoadLayer(const gui::widget::WidgetBase& widget);
    bool _NextAction(std::uint32_t& target, std::vector<std::uint32_t>& arguments);
    void _EndLayer();
    AcsBlok* _TargetBlock(bool useSecond, std::uint32_t target, std::uint32_t source, ActrlSez*& from);
    void _OpenPage(AcsBlok* page);
    void _RunDialogActions(AcsBlok* block);
    void _CancelPress();
    void _CancelScroll();
    void _UpdateControls();
    void _UpdateWidget(gui::widget::WidgetBase& widget);
    void _DrawControls(const graphics::ClipRect& dirty);
    void _DrawWidget(gui::widget::WidgetBase& widget, const graphics::ClipRect& parentPlace,
                     const graphics::ClipRect& parentRect, const graphics::ClipRect& clip,
                     const graphics::ClipRect& dirty, std::int32_t dx, std::int32_t dy);
    void _DrawPicture(gui::widget::WidgetBase& widget);
    graphics::ClipRect _MessageBox() const;
    void _DrawMessageLines();
    void _DrawDebugText();
    void _HighlightRect(const graphics::ClipRect& rect);
    gui::widget::WidgetBase* _HitTest(gui::widget::WidgetBase& widget, const graphics::ClipRect& parentPlace,
                                      std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y);
    void _PublishDraw(bool drawn, bool noSurface);

    graphics::Canvas* m_canvas;
    ActrlSez* m_screen;
    Display m_display;
    BitmapCache* m_cache = nullptr;
    common::setting::ISetting* m_settings;
    std::unique_ptr<ActrlSez> m_second;
    std::vector<ActionLayer> m_layers;
    ActionLayer m_layer;
    // Message lines overlay.
    std::int32_t m_linesX = 0;
    std::int32_t m_linesY = 0;
    std::int32_t m_linesWidth = 0;
    float m_linesScale = 1.0f;
    std::uint32_t m_linesLifetime = 5000;
    std::size_t m_linesKept = 0;
    std::deque<MessageLine> m_lines;
    bool m_linesChanged = false;
    std::int32_t m_transitionTime = 0;
    bool m_transitionRunning = false;
    // Pointer state: the pressed widget's id and where the pointer was last.
    std::uint32_t m_pressedId = 0;
    std::int32_t m_pointerX = 0;
    std::int32_t m_pointerY = 0;
    std::uint32_t m_scrollingListId = 0;
    std::uint32_t m_editedId = 0;
    std::uint32_t m_pointerFlags = 0;
    graphics::ClipRect m_debugRect;
    bool m_debugFrame = false;
    std::uint32_t m_framesDrawn = 0;
    std::uint32_t m_averageDrawTime = 0;
    std::uint32_t m_drawTimeSum = 0;
    std::int32_t m_skipCountdown = 0;
    std::int32_t m_skipInterval = 0;
    common::eventloop::Signal m_drawSignal;
    std::string m_debugText;
    bool m_showDebugText = false;
    // The argument stack shared by the layers: words [0, count) are in use.
    std::vector<std::uint32_t> m_arguments;
    std::size_t m_argumentCount = 0;
};

} // namespace gui::engine
