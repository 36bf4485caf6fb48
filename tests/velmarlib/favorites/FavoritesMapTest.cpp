#include "FavoritesTestSupport.h"
#include "libs/data/map/MapArchive.h"
#include "libs/data/map/MapList.h"
#include "libs/graphics/Bitmap.h"
#include "libs/gui/engine/Engine.h"
#include "libs/platform/Tick.h"
#include "support/GuiArchive.h"
#include "support/LogCapture.h"
#include "support/MapStorage.h"
#include "support/RecordingMapLink.h"
#include "tools/map_writer/MapArchiveWriter.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/favorites/MapMarks.h"
#include "libs/data/elements/ARelement.h"
#include "libs/data/elements/ElementData.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <zlib.h>

namespace
{

using favorites_test::PointAt;
using velmarlib::favorites::FavCat;
using velmarlib::favorites::FavMark;
using velmarlib::favorites::Favorites;
using velmarlib::favorites::FavPoint;
using velmarlib::favorites::NearbyPoint;
using velmarlib::geomath::GeoPoint;
using Record = tv::test::GuiArchive::Record;

class FavoritesMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_unique<Favorites>(settings.Get(), settings.Temp().File("fav"));
        model->Load();
        model->SetMapLink(&link);
    }

    FavCat& Category(const char* name) { return *model->Add(name); }

    favorites_test::TestSettings settings;
    std::unique_ptr<Favorites> model;
    tv::test::RecordingMapLink link;
};

// What the map hears: every mark announced to it, in order.
struct Announced : common::ui::IMapModelListener
{
    void OnItemChanged(std::shared_ptr<common::ui::IMapItem> item) override { changed.push_back(item); }
    std::vector<std::shared_ptr<common::ui::IMapItem>> changed;
};

graphics::Bitmap* Bitmap(std::uint32_t w, std::int32_t h)
{
    auto* bitmap = new graphics::Bitmap();
    bitmap->Create(w, h, 1);
    return bitmap;
}

TEST(FavMarks, NewMarkAndHotSpots)
{
    FavMark mark(nullptr, 5);
    EXPECT_EQ(mark.GetObjectSize(), 168);
    EXPECT_EQ(mark.GetLabel(), "");
    EXPECT_EQ(mark.m_flags, 0x2801);
    EXPECT_EQ(mark.m_kind, 82);
    EXPECT_EQ(mark.GetUid(), -1);
    // Without a bitmap nothing is hit and the bounds are empty at the anchor.
    mark.m_x = 100;
    mark.m_y = 100;
    EXPECT_FALSE(mark.HitTest(100, 100));
    graphics::ClipRect bounds;
    mark.GetBounds(bounds);
    EXPECT_EQ(bounds, (graphics::ClipRect{100, 100, 100, 100}));

    BitmapCache cache;
    BitmapCache::SetInstance(&cache);
    std::unique_ptr<graphics::Bitmap> owned(Bitmap(20, 10));
    mark.SetBitmap(owned.get());
    struct Case
    {
        int code;
        std::int16_t x, y;
    };
    for (const Case& c : {Case{4, 10, 5}, Case{0, 1, 1}, Case{8, 19, 9}})
    {
        mark.SetAlignment(c.code);
        EXPECT_EQ(mark.m_hotX, c.x) << c.code;
        EXPECT_EQ(mark.m_hotY, c.y) << c.code;
    }
    mark.SetAlignment(4);
    mark.GetBounds(bounds);
    EXPECT_EQ(bounds, (graphics::ClipRect{90, 95, 110, 105}));
    EXPECT_TRUE(mark.HitTest(109, 104));
    EXPECT_FALSE(mark.HitTest(110, 104));
    EXPECT_TRUE(mark.IsVisibleIn({90, 95, 110, 105}, {0, 0, 200, 200}));
    EXPECT_FALSE(mark.IsVisibleIn({91, 95, 110, 105}, {0, 0, 200, 200}));
    // The mark does not hold this bitmap through the cache: it is let go without the cache's help.
    mark.SetBitmap(owned.get());
    mark.SetBitmap(nullptr);
    BitmapCache::SetInstance(nullptr);
}

TEST(FavMarks, SettingTheSameCachedBitmapKeepsItsUse)
{
    tv::test::GuiArchive gui(Favorites::kIconContainerTag);
    graphics::Bitmap picture;
    picture.Create(4, 4, 1);
    ASSERT_TRUE(gui.writer.AddBitmap("pin.api", picture));
    ASSERT_TRUE(gui.Open());
    graphics::Bitmap* cached = gui.cache.Load("pin.api", 7, Favorites::kIconContainerTag, &gui.archive, 0, 0);
    ASSERT_NE(cached, nullptr);
    {
        FavMark mark(nullptr, 1);
        mark.SetBitmap(cached);
        mark.SetBitmap(cached);
        EXPECT_EQ(cached->useCount, 1);
    }
    // The mark gave its bitmap back: the cache let go of it.
    EXPECT_EQ(gui.cache.GetCachedCount(), 0u);
}

// A mark on a map element is labelled with the country code of the element's map.
class ElementMark : public BitmapMark
{
public:
    ElementMark() : element(ElementData{}) {}
    const ARelement* GetElement() override { return &element; }
    ARelement element;
};

TEST(FavMarks, ElementMarksNameTheirMapsCountry)
{
    tv::test::TempFolder folder;
    tools::map_writer::MapArchiveWriter writer;
    writer.SetAreaCode("DEU");
    ASSERT_TRUE(writer.Write(folder.File("map.vel")));
    test_support::MapStorage storage;
    MapArchive map;
    ASSERT_TRUE(map.Open(folder.File("map.vel"), storage.Get()));
    data::map::MapList list;
    list.Add(&map);
    data::map::SetMapList(&list);
    ElementMark mark;
    EXPECT_EQ(mark.GetLabel(), "DEU");
    mark.element.mapNumber = 1;
    EXPECT_EQ(mark.GetLabel(), "");
    mark.m_flags = MarkBase::kNicknameLabel;
    EXPECT_EQ(mark.GetLabel(), "nickname");
    data::map::SetMapList(nullptr);
}

TEST_F(FavoritesMapTest, MarksAreKeptWhenTheMapTakesThem)
{
    FavCat& cafes = Category("Cafés");
    FavPoint point = PointAt("Café", 13.4, 52.5);
    ASSERT_TRUE(cafes.GetLastInsertId(point));
    FavPoint stored;
    ASSERT_TRUE(model->GetPoint(cafes.GetIndex(), point.id, stored));
    std::shared_ptr<FavMark> mark = model->_CreateMark(stored, false);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(mark->GetUid()),
              velmarlib::favorites::MakeUid(cafes.GetIndex(), point.id));
    EXPECT_STREQ(mark->GetText(nullptr), "Café");
    EXPECT_EQ(model->GetMarkCount(), 1u);
    model->_RemoveCategoryMarks(cafes.GetIndex());
    EXPECT_EQ(model->GetMarkCount(), 0u);
    link.takes = false;
    EXPECT_EQ(model->_CreateMark(stored, true), nullptr);
    EXPECT_EQ(model->GetMarkCount(), 0u);
}

// Showing a category empties the marks' area, so that its points get marks; hiding one takes its marks.
TEST_F(FavoritesMapTest, ShowingACategoryLetsItsMarksBeMadeAgain)
{
    FavCat& cafes = Category("Cafés");
    FavPoint point = PointAt("Café", 13.4, 52.5);
    ASSERT_TRUE(cafes.GetLastInsertId(point));
    const velmarlib::geomath::BoundingBox area{1, 2, 3, 4};
    model->SetMarksArea(area);
    ASSERT_NE(model->_CreateMark(point, false), nullptr);
    model->SetCategoryVisible(cafes.GetIndex(), false);
    EXPECT_EQ(model->GetMarkCount(), 0u);
    EXPECT_EQ(model->GetMarksArea(), area) << "hiding keeps the area";
    model->SetCategoryVisible(cafes.GetIndex(), true);
    EXPECT_EQ(model->GetMarksArea(), velmarlib::geomath::BoundingBox{});
}

// Marks belong to their point's category, whatever number the category had when they were made: adding
// a category whose name sorts first renumbers the others, and hiding, removing, deleting a point and
// marking a point again still reach only the marks of their own category.
class RenumberedMarksTest : public FavoritesMapTest
{
protected:
    void SetUp() override
    {
        FavoritesMapTest::SetUp();
        model->AddListener(announced);
        for (FavCat* category : {&Category("Lakes"), &Category("Mountains")})
        {
            FavPoint point = PointAt(category->GetCatName().c_str(), 13.4, 52.5);
            ASSERT_TRUE(category->GetLastInsertId(point));
            marks.push_back(model->_CreateMark(point, false));
            ASSERT_NE(marks.back(), nullptr);
        }
        ASSERT_EQ(model->GetCategoryIndex("Lakes"), 0);
        ASSERT_EQ(model->GetCategoryIndex("Mountains"), 1);
        // The new category takes number 0 and gets a point of the same id as the others' points.
        FavCat& first = Category("Aardvarks");
        ASSERT_EQ(first.GetIndex(), 0);
        ASSERT_EQ(model->GetCategoryIndex("Lakes"), 1);
        ASSERT_EQ(model->GetCategoryIndex("Mountains"), 2);
        FavPoint point = PointAt("Aardvark", 13.4, 52.5);
        ASSERT_TRUE(first.GetLastInsertId(point));
        ASSERT_EQ(point.id, marks[0]->GetPointId());
        aardvark = point;
    }
    void TearDown() override { model->RemoveListener(announced); }

    using Marks = std::vector<std::shared_ptr<common::ui::IMapItem>>;
    Marks Lakes() const { return {marks[0]}; }
    Marks Mountains() const { return {marks[1]}; }

    Announced announced;
    std::vector<std::shared_ptr<FavMark>> marks;
    FavPoint aardvark;
};

TEST_F(RenumberedMarksTest, HidingAndRemovingTakeTheCategorysOwnMarks)
{
    // The new category has no marks: hiding it takes none.
    model->SetCategoryVisible(model->GetCategoryIndex("Aardvarks"), false);
    EXPECT_EQ(announced.changed, Marks{});
    EXPECT_EQ(model->GetMarkCount(), 2u);

    model->SetCategoryVisible(model->GetCategoryIndex("Lakes"), false);
    EXPECT_EQ(announced.changed, Lakes());
    EXPECT_EQ(model->GetMarkCount(), 1u);

    announced.changed.clear();
    ASSERT_TRUE(model->RemoveCategory(model->GetCategoryIndex("Mountains")));
    EXPECT_EQ(announced.changed, Mountains());
    EXPECT_EQ(model->GetMarkCount(), 0u);
}

TEST_F(RenumberedMarksTest, PointsAndMarksOfTheNewCategoryLeaveTheOthersAlone)
{
    // Marked again with the replace flag, the new category's point replaces no other category's mark.
    const std::shared_ptr<FavMark> mark = model->_CreateMark(aardvark, true);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(announced.changed, Marks{});
    EXPECT_EQ(model->GetMarkCount(), 3u);
    // Its point deleted, only its own mark goes.
    model->DeletePoint(model->GetCategoryIndex("Aardvarks"), aardvark.id);
    EXPECT_EQ(announced.changed, (Marks{mark}));
    EXPECT_EQ(model->GetMarkCount(), 2u);

    // A renumbered category's point deleted takes its mark along.
    announced.changed.clear();
    model->DeletePoint(model->GetCategoryIndex("Lakes"), marks[0]->GetPointId());
    EXPECT_EQ(announced.changed, Lakes());
    // Marked again, a renumbered category's point replaces its own mark.
    FavPoint mountain;
    ASSERT_TRUE(model->GetPoint(model->GetCategoryIndex("Mountains"), marks[1]->GetPointId(), mountain));
    announced.changed.clear();
    ASSERT_NE(model->_CreateMark(mountain, true), nullptr);
    EXPECT_EQ(announced.changed, Mountains());
    EXPECT_EQ(model->GetMarkCount(), 1u);
}

// Home and work hand back the mark of their point when they are shown and the marks' area holds it.
TEST_F(FavoritesMapTest, HomeAndWorkMarkTheirPointInsideTheMarksArea)
{
    Announced listener;
    model->AddListener(listener);
    const GeoPoint inside = PointAt("", 13.4, 52.5).position;
    const GeoPoint outside = PointAt("", 2.35, 48.85).position;
    velmarlib::geomath::BoundingBox area;
    area.Extend(GeoPoint{inside.x - 100, inside.y - 100});
    area.Extend(GeoPoint{inside.x + 100, inside.y + 100});
    model->SetMarksArea(area);
    using SetPlace = bool (Favorites::*)(const common::string::Utf8String&, const common::string::Utf8String&,
                                         GeoPoint, std::shared_ptr<FavMark>&);
    struct Case
    {
        const char* name;
        SetPlace set;
        int index;
    };
    for (const Case& c : {Case{"home", &Favorites::SetHome, 253}, Case{"work", &Favorites::SetWork, 254}})
    {
        SCOPED_TRACE(c.name);
        listener.changed.clear();
        std::shared_ptr<FavMark> first;
        ASSERT_TRUE((model.get()->*c.set)("Place", "", inside, first));
        ASSERT_NE(first, nullptr);
        FavPoint stored;
        ASSERT_TRUE(model->GetCategoryAt(c.index)->GetFirstPoint(stored));
        EXPECT_EQ(static_cast<std::uint32_t>(first->GetUid()),
                  velmarlib::favorites::MakeUid(c.index, stored.id));
        // Stored again, the point's mark is made anew and the old one announced.
        std::shared_ptr<FavMark> second;
        ASSERT_TRUE((model.get()->*c.set)("Place", "", inside, second));
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(listener.changed, (std::vector<std::shared_ptr<common::ui::IMapItem>>{first}));
        // Outside the area, hidden, or not taken by the map: no mark.
        std::shared_ptr<FavMark> none = first;
        ASSERT_TRUE((model.get()->*c.set)("Place", "", outside, none));
        EXPECT_EQ(none, nullptr);
        model->GetCategoryAt(c.index)->SetVisible(false);
        ASSERT_TRUE((model.get()->*c.set)("Place", "", inside, none));
        EXPECT_EQ(none, nullptr);
        model->GetCategoryAt(c.index)->SetVisible(true);
        link.takes = false;
        ASSERT_TRUE((model.get()->*c.set)("Place", "", inside, none));
        EXPECT_EQ(none, nullptr);
        link.takes = true;
    }
    model->RemoveListener(listener);
}

// The detail dialog of a mark runs the actions of its control through the engine.
TEST_F(FavoritesMapTest, MarkDetailsRunTheirControl)
{
    tv::test::GuiArchive gui;
    const std::uint32_t command = gui.Add("Shown", Record().Type(1));
    gui.writer.AddRecord(static_cast<std::int32_t>(FavMark::kDetailControl), -1, -1,
                         Record().Id(FavMark::kDetailControl).Type(2).Actions({{command, 0, {}}}).Bytes());
    ASSERT_TRUE(gui.Open());
    struct Recorder : gui::engine::Engine
    {
        using Engine::Engine;
        bool HandleCommand(std::uint32_t id, std::uint32_t, const std::uint32_t*, std::uint32_t) override
        {
            handled.push_back(id);
            return true;
        }
        std::vector<std::uint32_t> handled;
    } engine(nullptr, gui.registry.get(), nullptr);
    FavCat& cafes = Category("Cafés");
    FavMark mark(&cafes, 1);
    mark.ShowDetails(&engine);
    EXPECT_EQ(engine.handled, std::vector<std::uint32_t>{command});
}

// Points of a category in a 3000-unit square, and near a route, against a search over every point.
class NearbyTest : public FavoritesMapTest
{
protected:
    void SetUp() override
    {
        FavoritesMapTest::SetUp();
        std::mt19937 random(7);
        std::uniform_int_distribution<std::int32_t> spread(-20000, 20000);
        for (const char* name : {"Near", "Far"})
        {
            FavCat& category = Category(name);
            for (int i = 0; i < 150; ++i)
            {
                FavPoint point;
                point.name = (std::string(name) + std::to_string(i)).c_str();
                point.position = {kCentre.x + spread(random),
                                  kCentre.y + static_cast<std::uint32_t>(spread(random))};
                ASSERT_TRUE(category.GetLastInsertId(point));
                points.push_back({&category, point});
            }
        }
    }

    // The uids of the points inside the box, by brute force.
    std::set<std::uint32_t> Inside(std::int64_t minX, std::int64_t minY, std::int64_t maxX, std::int64_t maxY,
                                   int index) const
    {
        std::set<std::uint32_t> uids;
        for (const auto& [category, point] : points)
            if ((index == 255 || index == category->GetIndex()) && point.position.x >= minX &&
                point.position.x <= maxX && point.position.Latitude() >= minY &&
                point.position.Latitude() <= maxY)
                uids.insert(velmarlib::favorites::MakeUid(category->GetIndex(), point.id));
        return uids;
    }

    static std::set<std::uint32_t> Uids(const std::vector<NearbyPoint>& results)
    {
        std::set<std::uint32_t> uids;
        for (const NearbyPoint& result : results)
            uids.insert(velmarlib::favorites::MakeUid(result.category->GetIndex(), result.id));
        return uids;
    }

    const GeoPoint kCentre = PointAt("", 13.4, 52.5).position;
    // Each point with its category, whose index changes as categories are added.
    std::vector<std::pair<FavCat*, FavPoint>> points;
};

TEST_F(NearbyTest, PointsAroundAPositionAreTheSquareOf3000Units)
{
    std::vector<NearbyPoint> results;
    std::set<std::uint32_t> seen;
    const GeoPoint centre{kCentre.x + 3000, kCentre.y};
    const int n = model->GetPointsAround(centre, centre, {}, results, "", seen, 1000, 255, -1);
    EXPECT_EQ(n, static_cast<int>(results.size()));
    EXPECT_EQ(Uids(results), Inside(centre.x - 1500, centre.Latitude() - 1500, centre.x + 1500,
                                    centre.Latitude() + 1500, 255));
    EXPECT_FALSE(results.empty());
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_LE(results[i - 1].distance, results[i].distance);
}

TEST_F(NearbyTest, AStaleStartTimeStopsAfterTheFirstCategory)
{
    std::vector<NearbyPoint> results;
    std::set<std::uint32_t> seen;
    const auto stale = static_cast<std::int64_t>(platform::GetTickCount()) - 9000;
    model->GetPointsAround(kCentre, {kCentre.x - 20000, kCentre.y - 20000},
                           {kCentre.x + 20000, kCentre.y + 20000}, results, "", seen, 1000, 255, stale);
    for (const NearbyPoint& result : results)
        EXPECT_EQ(result.category->GetIndex(), 0);
    EXPECT_EQ(results.size(), 150u);
}

// Along a short route the search covers the boxes of its stretches (2500 units of walk each) widened
// by 1500; the route crosses few points, so the 32-result cut does not apply.
TEST_F(NearbyTest, PointsAlongARoute)
{
    const std::vector<GeoPoint> route = {{kCentre.x - 9000, kCentre.y},
                                         {kCentre.x - 7000, kCentre.y},
                                         {kCentre.x - 4000, kCentre.y + 500},
                                         {kCentre.x - 3900, kCentre.y + 600}};
    std::vector<NearbyPoint> results;
    model->_CollectNearbyPoints(0, static_cast<std::uint32_t>(route.size()), route.data(), "", 0, results);
    // Stretches: points 0-2 (walk 2000 + 3500 reaches 2500 at point 2), then 2-3 (the last point).
    std::set<std::uint32_t> expected = Inside(kCentre.x - 9000 - 1500, kCentre.Latitude() - 1500,
                                              kCentre.x - 4000 + 1500, kCentre.Latitude() + 500 + 1500, 0);
    const std::set<std::uint32_t> second =
        Inside(kCentre.x - 4000 - 1500, kCentre.Latitude() + 500 - 1500, kCentre.x - 3900 + 1500,
               kCentre.Latitude() + 600 + 1500, 0);
    expected.insert(second.begin(), second.end());
    ASSERT_LT(expected.size(), 32u);
    EXPECT_EQ(Uids(results), expected);

    // From the last-but-one point: one stretch ending at the last point.
    results.clear();
    model->_CollectNearbyPoints(2, static_cast<std::uint32_t>(route.size()), route.data(), "", 0, results);
    EXPECT_EQ(Uids(results), second);
    // From the last point, or from one beyond the route, there is nothing to walk.
    for (const std::uint32_t from : {3u, 4u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        results.clear();
        model->_CollectNearbyPoints(from, static_cast<std::uint32_t>(route.size()), route.data(), "", 0,
                                    results);
        EXPECT_TRUE(results.empty()) << from;
    }
}

// A route through a row of points 250 units apart: the walk ends after the stretch that brings the
// results to 32 or more, holding exactly the points of the stretches walked so far.
TEST_F(NearbyTest, ARouteStopsAtThirtyTwoResults)
{
    FavCat& row = Category("Row");
    for (int i = 0; i <= 80; ++i)
    {
        FavPoint point;
        point.name = ("Row" + std::to_string(i)).c_str();
        point.position = {kCentre.x + 250 * i, kCentre.y};
        ASSERT_TRUE(row.GetLastInsertId(point));
        points.push_back({&row, point});
    }
    std::vector<GeoPoint> route;
    for (int i = 0; i <= 40; ++i)
        route.push_back({kCentre.x + 500 * i, kCentre.y});
    std::vector<NearbyPoint> results;
    model->_CollectNearbyPoints(0, static_cast<std::uint32_t>(route.size()), route.data(), "", row.GetIndex(),
                                results);
    // Stretches end every 2500 units of walk; each box is its stretch widened by 1500.
    std::set<std::uint32_t> expected;
    const std::int64_t y = kCentre.Latitude();
    for (std::int64_t from = 0; expected.size() < 32; from += 2500)
    {
        const std::set<std::uint32_t> box = Inside(kCentre.x + from - 1500, y - 1500,
                                                   kCentre.x + from + 2500 + 1500, y + 1500, row.GetIndex());
        expected.insert(box.begin(), box.end());
    }
    EXPECT_EQ(expected.size(), 37u);
    EXPECT_EQ(Uids(results), expected);
    EXPECT_EQ(results.size(), expected.size());
}

// Each box query reads at most the limit's rows; over all categories the search stops once the
// limit is reached.
TEST_F(NearbyTest, TheRowLimitCutsTheSearch)
{
    const GeoPoint from{kCentre.x - 20000, kCentre.y - 20000};
    const GeoPoint to{kCentre.x + 20000, kCentre.y + 20000};
    const int near = points.front().first->GetIndex();
    const int far = points.back().first->GetIndex();
    ASSERT_NE(near, far);
    for (const int index : {near, far, 255})
    {
        std::vector<NearbyPoint> results;
        std::set<std::uint32_t> seen;
        EXPECT_EQ(model->GetPointsAround(kCentre, from, to, results, "", seen, 5, index, -1), 5) << index;
        ASSERT_EQ(results.size(), 5u);
        for (const NearbyPoint& result : results)
            EXPECT_EQ(result.category->GetIndex(), index == 255 ? 0 : index); // 255: the list's first
    }
    // Rows already seen count against the limit but are not reported again.
    std::vector<NearbyPoint> results;
    std::set<std::uint32_t> seen;
    model->GetPointsAround(kCentre, from, to, results, "", seen, 1000, near, -1);
    EXPECT_EQ(model->GetPointsAround(kCentre, from, to, results, "", seen, 1000, near, -1), 0);
    EXPECT_EQ(results.size(), 150u);
}

// Boxes across the 180th meridian (longitude 0 of the stored points) are taken the short way round.
TEST_F(FavoritesMapTest, NearbyBoxesAcrossTheMeridian)
{
    using velmarlib::geomath::kFullTurn;
    using velmarlib::geomath::kHalfTurn;
    FavCat& category = Category("Pacific");
    const std::uint32_t y = PointAt("", 0, 10).position.y;
    std::map<std::string, std::int32_t> ids;
    for (const auto& [name, x] : std::vector<std::pair<const char*, std::int32_t>>{
             {"West", kFullTurn - 1000}, {"East", 1000}, {"Away", kHalfTurn}})
    {
        FavPoint point;
        point.name = name;
        point.position = {x, y};
        ASSERT_TRUE(category.GetLastInsertId(point));
        ids[name] = point.id;
    }
    const auto names = [&](const std::vector<NearbyPoint>& results)
    {
        std::set<std::string> found;
        for (const NearbyPoint& result : results)
            for (const auto& [name, id] : ids)
                if (id == result.id)
                    found.insert(name);
        return found;
    };
    const std::set<std::string> both = {"East", "West"};
    // A stretch from just west of the meridian to just east of it, either way.
    for (const auto& [a, b] :
         {std::pair<std::int32_t, std::int32_t>{kFullTurn - 500, 500}, {500, kFullTurn - 500}})
    {
        std::vector<NearbyPoint> results;
        std::set<std::uint32_t> seen;
        model->GetPointsAround({a, y}, {a, y}, {b, y}, results, "", seen, 32, category.GetIndex(), -1);
        EXPECT_EQ(names(results), both);
    }
    // Around one position on either side.
    for (const std::int32_t x : {200, kFullTurn - 200})
    {
        std::vector<NearbyPoint> results;
        std::set<std::uint32_t> seen;
        model->GetPointsAround({x, y}, {x, y}, {}, results, "", seen, 32, category.GetIndex(), -1);
        EXPECT_EQ(names(results), both) << x;
    }
    // A route crossing it: a step of 2000 units, not of nearly a turn, so one stretch.
    const std::vector<GeoPoint> route = {{kFullTurn - 1000, y}, {1000, y}};
    std::vector<NearbyPoint> results;
    model->_CollectNearbyPoints(0, 2, route.data(), "", category.GetIndex(), results);
    EXPECT_EQ(names(results), both);
}

TEST_F(FavoritesMapTest, LabelsGiveTheDistanceInItsUnit)
{
    FavPoint point;
    point.address = "Hauptstraße 1";
    EXPECT_STREQ(model->_FormatPointLabel(point, 1499, nullptr).c_str(), "[1499 m] Hauptstraße 1");
    point.address = "";
    point.comments = "nice";
    FavCat& cafes = Category("Cafés");
    EXPECT_STREQ(model->_FormatPointLabel(point, 1500, &cafes).c_str(), "[1.50 km] Cafés nice");
    Favorites::SetDistanceUnits(2);
    EXPECT_STREQ(model->_FormatPointLabel(point, 5280, nullptr).c_str(), "[1.00 mi] nice");
    Favorites::SetDistanceUnits(0);
}

// The icons of the GUI container: the set's root widget, the icon widgets below it with their bitmaps.
TEST_F(FavoritesMapTest, ContainerIconsAndTheIconList)
{
    tv::test::GuiArchive gui(Favorites::kIconContainerTag);
    const auto root = static_cast<std::uint32_t>(
        crc32(Favorites::kIconSetRootSeed, reinterpret_cast<const Bytef*>("all"), 3));
    gui.writer.AddRecord(static_cast<std::int32_t>(root), -1, -1,
                         Record().Id(root).Type(8).Children({0x35598525, 0x1111}).Bytes());
    gui.writer.AddRecord(
        0x35598525, -1, -1,
        Record().Id(0x35598525).Type(7).Text("Default").Bitmap(0, "default.api").Size(24, 24).Bytes());
    gui.writer.AddRecord(0x1111, -1, -1,
                         Record().Id(0x1111).Type(7).Text("Star").Bitmap(0, "star.api").Bytes());
    ASSERT_TRUE(gui.Open());
    auto* log = new test_support::LogCapture("Favorites", 1);
    model->Unload();
    model->Load();
    std::vector<std::string> logged = log->Take();
    delete log;
    // The default icon came from the container; the layer icon is still missing.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("13AF4025"), std::string::npos);
    EXPECT_STREQ(model->GetIconName(0x1111).c_str(), "star.api");
    EXPECT_EQ(model->GetDefaultIcon().iconWidth, 24u);
    ASSERT_NE(model->GetLayer(), nullptr);
    EXPECT_STREQ(model->GetLayer()->displayName.c_str(), "Favorites");
    EXPECT_TRUE(model->GetLayer()->items.empty());

    std::vector<velmarlib::favorites::FavIcon> icons;
    model->GetIconList(icons);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_STREQ(icons[0].imageName.c_str(), "default.api");
    EXPECT_STREQ(icons[1].imageName.c_str(), "star.api");
}

TEST_F(FavoritesMapTest, ImagesNoCategoryHoldsLoadAsFiles)
{
    const std::string path = settings.Temp().Write("photo.png", favorites_test::PngBytes(3, 2, 0xFF0000));
    std::unique_ptr<graphics::Bitmap> image = model->LoadImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(model->LoadImage(settings.Temp().File("missing.png")), nullptr);
}

} // namespace
