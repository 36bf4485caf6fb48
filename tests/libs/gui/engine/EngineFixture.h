#pragma once

#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/engine/Engine.h"
#include "support/GuiArchive.h"
#include "support/TestFonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <string>
#include <vector>

namespace gui::engine::test
{

// An engine whose command handler records what it gets and can refuse commands.
class RecordingEngine : public Engine
{
public:
    struct Command
    {
        std::uint32_t id;
        std::vector<std::uint32_t> arguments;
        std::uint32_t source;
    };

    using Engine::Engine;
    bool HandleCommand(std::uint32_t command, std::uint32_t count, const std::uint32_t* arguments,
                       std::uint32_t source) override
    {
        commands.push_back({command, std::vector<std::uint32_t>(arguments, arguments + count), source});
        return refused.count(command) == 0 && (accepted.empty() || accepted.count(command) != 0);
    }

    std::vector<Command> commands;
    // Commands the handler refuses; when `accepted` is not empty only those are accepted.
    std::set<std::uint32_t> refused;
    std::set<std::uint32_t> accepted;
};

// A window that counts what it is shown.
class CountingWindow : public EngineWindow
{
public:
    void PresentFrame(const BackBuffer& buffer, bool stretched) override
    {
        ++presented;
        if (onPresent)
            onPresent();
        lastStretched = stretched;
        last.assign(buffer.Pixels(), buffer.Pixels() + buffer.PixelCount());
    }
    void FlushMouseInput() override { ++flushes; }
    void KillTimer(int) override {}

    std::function<void()> onPresent;
    int presented = 0;
    int flushes = 0;
    bool lastStretched = false;
    std::vector<std::uint16_t> last;
};

using Record = tv::test::GuiArchive::Record;

inline std::uint32_t Id(const char* name)
{
    return gui::widget::NameId(name);
}

// An engine over a written archive, with a canvas on a back buffer of the screen's size.
class EngineFixture : public testing::Test
{
protected:
    static constexpr std::int32_t kWidth = 200;
    static constexpr std::int32_t kHeight = 100;

    EngineFixture() : canvas(fonts.Library(), fonts.Stroker()), buffer(kWidth, kHeight) {}

    // Opens the archive, makes the engine and opens the screen.
    void Start(const char* screen)
    {
        ASSERT_TRUE(gui.Open());
        gui.registry->m_layoutWidth = kWidth;
        gui.registry->m_layoutHeight = kHeight;
        canvas.AttachSurface(buffer.Surface());
        engine = std::make_unique<RecordingEngine>(&canvas, gui.registry.get(), nullptr);
        engine->GetDisplay().backBuffer = &buffer;
        engine->GetDisplay().window = &window;
        gui.registry->Open(Id(screen), 0);
    }

    // The control, loaded when it is not yet.
    gui::widget::WidgetBase& Widget(const char* name)
    {
        return *gui.registry->Get(Id(name), 0, false)->widget;
    }

    std::vector<std::uint32_t> Commands() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& command : engine->commands)
            ids.push_back(command.id);
        return ids;
    }

    tv::test::GuiArchive gui;
    tv::test::TestFonts fonts{{tv::test::kDejaVuSans}};
    graphics::Canvas canvas;
    BackBuffer buffer;
    CountingWindow window;
    std::unique_ptr<RecordingEngine> engine;
};

} // namespace gui::engine::test
