/*
 * Builds a demo screen for engine tests. WriteScreen adds the widget records to the resource
 * archive; Start then fills a favourites category, opens the archive, sets two canvas text styles,
 * creates the engine and its host, registers a map widget and opens the screen with its list bound
 * to nearby favourites. Order matters in Start: the canvas is made current and the registry's
 * layout size set before the engine is built, and the map block is registered before the scale is
 * pointed at it. Widget and Rect look widgets up by name in the opened registry, and the
 * destructor tears down the host before the engine it refers to.
 */
#include "support/EngineScreen.h"

#include "libs/common/ui/StringTable.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/CurrentCanvas.h"
#include "libs/gui/widget/ListBox.h"
#include "velmarlib/core/Settings.h"
#include "libs/geomath/GeoPoint.h"

namespace tv::test
{

namespace
{
using Record = GuiArchive::Record;
using gui::widget::NameId;

// Style numbers shared by the records' Colour fields and canvas.SetStyle in Start, so text records
// pick up the title or the small text style.
constexpr std::uint32_t kTitleStyle = 7;
constexpr std::uint32_t kSmallStyle = 8;
constexpr std::uint32_t kMapId = 0x4D415021;

// Shifts longitude and latitude to non-negative ranges before scaling to engine units: At(13.4,
// 52.5) gives 193.4 and 142.5 degrees times kUnitsPerDegree.
velmarlib::geomath::GeoPoint At(double longitude, double latitude)
{
    return {static_cast<std::int32_t>((longitude + 180) * velmarlib::geomath::kUnitsPerDegree),
            static_cast<std::uint32_t>((latitude + 90) * velmarlib::geomath::kUnitsPerDegree)};
}

void WriteScreen(GuiArchive& gui)
{
    // Only the six widgets listed here are children of the screen; Bar and Row are reached through
    // the list's neighbour fields, and Details only through the Open button's action.
    gui.Add("Screen", Record()
                          .Type(8)
                          .Size(EngineScreen::kWidth, EngineScreen::kHeight)
                          .BackgroundColour(0xFF102040)
                          .Children({NameId("Title"), NameId("List"), NameId("Slider"), NameId("Progress"),
                                     NameId("Scale"), NameId("Open")}));
    gui.Add("Title", Record()
                         .Type(4)
                         .Text("Favourites near you")
                         .Size(500, 36)
                         .Placement(20, 10)
                         .Colour(kTitleStyle)
                         .Field(0x1000000, Record::U32(1)));
    gui.Add("List", Record()
                        .Type(19)
                        .Size(360, 400)
                        .Placement(20, 60)
                        .Vertical(true)
                        .BackgroundColour(0xFF203050)
                        .Neighbour1(NameId("Bar"))
                        .Neighbour2(NameId("Row")));
    gui.Add("Bar", Record()
                       .Type(7)
                       .Size(6, 40)
                       .Placement(0x40000000, 0)
                       .BackgroundColour(0xFFE0E0E0)
                       .LimitByContent(true));
    gui.Add("Row", Record()
                       .Type(8)
                       .Size(350, 44)
                       .BackgroundColour(0xFF304060)
                       .BackgroundColour2(0xFF101820)
                       .Children({NameId("RowName"), NameId("RowLabel")}));
    // RowName and RowLabel carry the texts "name" and "label", the same names Start gives to the
    // table's first two columns.
    gui.Add("RowName", Record()
                           .Type(4)
                           .Text("name")
                           .Binding(0x1)
                           .Size(330, 22)
                           .Placement(10, 2)
                           .Colour(kTitleStyle)
                           .Field(0x1000000, Record::U32(1)));
    gui.Add("RowLabel", Record()
                            .Type(4)
                            .Text("label")
                            .Binding(0x1)
                            .Size(330, 18)
                            .Placement(10, 24)
                            .Colour(kSmallStyle)
                            .Field(0x1000000, Record::U32(1)));
    gui.Add("Slider", Record()
                          .Type(17)
                          .Size(300, 30)
                          .Placement(440, 80)
                          .Maximum(10)
                          .BackgroundColour(0xFF606060)
                          .Children({NameId("Thumb")}));
    gui.Add("Thumb", Record().Type(18).Size(20, 30).BackgroundColour(0xFFFF9000));
    gui.Add("Progress", Record()
                            .Type(22)
                            .Size(300, 24)
                            .Placement(440, 140)
                            .BackgroundColour(0xFF20C040)
                            .BackgroundColour2(0xFF303030)
                            .Value(40));
    gui.Add("Scale", Record()
                         .Type(26)
                         .Size(300, 40)
                         .Placement(440, 420)
                         .Colour(kSmallStyle)
                         .BackgroundColour(0xFFFFFFFF)
                         .BackgroundColour2(0xFF000000));
    gui.Add("Open", Record()
                        .Type(12)
                        .Size(180, 44)
                        .Placement(440, 200)
                        .BackgroundColour(0xFF4060C0)
                        .Children({NameId("OpenText")})
                        .Actions({{NameId("Details"), 2, {}}}));
    gui.Add("OpenText", Record()
                            .Type(4)
                            .Text("Details")
                            .Size(160, 30)
                            .Placement(10, 7)
                            .Colour(kTitleStyle)
                            .Field(0x1000000, Record::U32(1)));
    gui.Add("Details", Record()
                           .Type(11)
                           .Size(400, 240)
                           .Placement(0x80000000, 0x80000000)
                           .BackgroundColour(0xFF603060)
                           .Field(0x400000, Record::U32(1))
                           .Children({NameId("DetailsText"), NameId("Close")})
                           .Actions({{NameId("CmdDialogOpened"), 3, {}}}));
    gui.Add("DetailsText", Record()
                               .Type(4)
                               .Text("A dialog")
                               .Size(360, 30)
                               .Placement(20, 20)
                               .Colour(kTitleStyle)
                               .Field(0x1000000, Record::U32(1)));
    gui.Add("Close", Record()
                         .Type(12)
                         .Size(120, 40)
                         .Placement(140, 180)
                         .BackgroundColour(0xFFC04040)
                         .Actions({{NameId("CmdClose"), 2, {}}}));
    // Each command named in an action above gets a record of its own in the archive.
    for (const char* command : {"CmdDialogOpened", "CmdClose"})
        gui.Add(command, Record().Type(1));
}
} // namespace

bool ScreenEngine::HandleCommand(std::uint32_t command, std::uint32_t, const std::uint32_t*, std::uint32_t)
{
    // Every command is recorded and reported as handled, whatever its arguments.
    commands.push_back(command);
    return true;
}

EngineScreen::EngineScreen() : canvas(fonts.Library(), fonts.Stroker()) {}

EngineScreen::~EngineScreen()
{
    // The canvas stops being current first, and the host goes before the engine because the host's
    // destructor clears fields of the engine's display.
    gui::widget::SetCurrentCanvas(nullptr);
    host.reset();
    engine.reset();
}

bool EngineScreen::Start()
{
    // The one temporary folder serves for all four paths Settings takes.
    settings = std::make_unique<velmarlib::core::Settings>(folder.Path(), folder.Path(), folder.Path(),
                                                           folder.Path());
    favourites = std::make_unique<velmarlib::favorites::Favorites>(*settings, folder.File("favourites"));
    favourites->Load();
    velmarlib::favorites::FavCat* cafes = favourites->Add("Cafés");
    // Start fails when the category cannot be added.
    if (cafes == nullptr)
        return false;
    const char* names[] = {"Café Central", "Kaffeehaus Ost", "Rösterei",   "Bohne & Blatt", "Espresso Bar",
                           "Teehaus",      "Milchbar",       "Konditorei", "Frühstück",     "Zur Mühle"};
    for (int i = 0; i < 10; ++i)
    {
        velmarlib::favorites::FavPoint point;
        point.name = names[i];
        point.address = ("Hauptstraße " + std::to_string(i + 1)).c_str();
        // Example: point 9 lies at At(13.4045, 52.5027), so the ten points spread over a few
        // hundred metres from the map link's position.
        point.position = At(13.4 + 0.0005 * i, 52.5 + 0.0003 * i);
        cafes->InsertPoint(point);
    }
    mapLink.position = At(13.4, 52.5);
    favourites->SetMapLink(&mapLink);

    WriteScreen(gui);
    // Start fails when the written archive cannot be opened.
    if (!gui.Open())
        return false;
    graphics::CanvasStyle title;
    title.fontSet = &fonts.Set();
    title.pixelSize = 20;
    title.text.textColour = 0xFFFFFF;
    title.selectionColour = 0x4080FF;
    canvas.SetStyle(kTitleStyle, title);
    // The small style copies the title style, so only size and colour differ.
    graphics::CanvasStyle small = title;
    small.pixelSize = 14;
    small.text.textColour = 0xC0C8D0;
    canvas.SetStyle(kSmallStyle, small);
    canvas.SetBackground(0x000000);
    gui::widget::SetCurrentCanvas(&canvas);

    ActrlSez& registry = *gui.registry;
    // The layout size is set on the registry before the engine is built from it.
    registry.m_layoutWidth = kWidth;
    registry.m_layoutHeight = kHeight;
    engine = std::make_unique<ScreenEngine>(&canvas, &registry, settings.get());
    // The host attaches the canvas to its back buffer and registers itself in the engine's
    // display.
    host = std::make_unique<EngineHost>(*engine, canvas, kWidth, kHeight);

    // The map under the scale, a view of about 2 km across.
    auto* block = new AcsBlok(std::make_unique<ScreenMap>());
    // The block goes into the registry and into its index under kMapId; map keeps a non-owning
    // pointer to the widget the block owns.
    registry.Append(block);
    registry.IndexInsert(kMapId, block);
    map = static_cast<ScreenMap*>(block->widget.get());
    map->m_id = kMapId;
    map->view = {0, 0, kWidth, kHeight};
    canvas.SetScreenToGeo([](std::int32_t x, std::int32_t y)
                          { return At(13.4 + 0.03 * x / kWidth, 52.5 - 0.02 * y / kHeight); });

    registry.Open(NameId("Screen"), 0);
    // Done after Open, when the scale widget exists: its parent id becomes the map block's id.
    Widget("Scale").m_parentId = kMapId;
    auto& list = dynamic_cast<gui::widget::ListBox&>(Widget("List"));
    // The column names set next match the texts of the row's two labels.
    std::shared_ptr<common::util::StringTable> table = favourites->GetNearbyPoints("255", "");
    table->SetColumnName("name", 0);
    table->SetColumnName("label", 1);
    list.m_useItemTable = 0;
    list.BindTable(table);
    list.Update();
    return true;
}

gui::widget::WidgetBase& EngineScreen::Widget(const char* name)
{
    // The name must belong to an opened widget, as Get's result is dereferenced without a check.
    return *gui.registry->Get(NameId(name), 0, false)->widget;
}

graphics::ClipRect EngineScreen::Rect(const char* name)
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    gui.registry->GetScreenRect(Widget(name), x, y, w, h, kWidth, kHeight);
    // Turns origin and size into corners: a widget at 20, 60 sized 360 x 400 gives 20, 60, 380,
    // 460.
    return {x, y, x + w, y + h};
}

} // namespace tv::test
