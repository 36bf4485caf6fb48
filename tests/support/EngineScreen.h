#pragma once

#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/engine/Engine.h"
#include "support/EngineHost.h"
#include "support/GuiArchive.h"
#include "support/RecordingMapLink.h"
#include "support/TestFonts.h"
#include "velmarlib/favorites/Favorites.h"
#include "libs/gui/widget/Map.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velmarlib::core
{
class Settings;
}

namespace tv::test
{

// The navigation application's map as a screen widget: a view rectangle and nothing more.
class ScreenMap : public velmarlib::ui::Map
{
public:
    graphics::ClipRect GetViewRect() const override { return view; }
    graphics::ClipRect view;
};

// The engine with the command handler of the demo screen: records the commands and closes the
// dialog on "CmdClose".
class ScreenEngine : public gui::engine::Engine
{
public:
    using Engine::Engine;
    bool HandleCommand(std::uint32_t command, std::uint32_t count, const std::uint32_t* arguments,
                       std::uint32_t source) override;
    std::vector<std::uint32_t> commands;
};

// An 800 x 480 screen written into a GUI resource archive by our writer: a title, a list box bound to
// the points of a favourites category near the current position, a slider with its thumb, a progress
// bar, a map scale on a map, and a button that opens a dialog sliding in from the right. The engine
// runs it in our wxWidgets host, the texts drawn with DejaVu Sans.
class EngineScreen
{
public:
    static constexpr std::int32_t kWidth = 800;
    static constexpr std::int32_t kHeight = 480;

    EngineScreen();
    ~EngineScreen();
    EngineScreen(const EngineScreen&) = delete;
    EngineScreen& operator=(const EngineScreen&) = delete;

    // Writes, opens and shows the screen; false when something cannot be made.
    bool Start();
    gui::widget::WidgetBase& Widget(const char* name);
    // The widget's rectangle on the screen.
    graphics::ClipRect Rect(const char* name);

    TempFolder folder;
    std::unique_ptr<velmarlib::core::Settings> settings;
    std::unique_ptr<velmarlib::favorites::Favorites> favourites;
    RecordingMapLink mapLink;
    GuiArchive gui;
    TestFonts fonts{{kDejaVuSans}};
    graphics::Canvas canvas;
    std::unique_ptr<ScreenEngine> engine;
    std::unique_ptr<EngineHost> host;
    ScreenMap* map = nullptr;
};

} // namespace tv::test
