// Locations made from favourites as the favourites library hands them over as navigation targets:
// the uid and the ten texts are the location's record.
#include "RoadMap.h"
#include "libs/common/string/Utf8String.h"
#include "support/RecordingMapLink.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/Favorites.h"
#include "velmarlib/favorites/FavoritesTestSupport.h"
#include "velmarlib/position/Location.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using velmarlib::favorites::Favorites;
using velmarlib::favorites::FavPoint;
using velmarlib::position::Location;
using velmarlib::position::PoiRecord;

class FavouriteLocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own temporary favourites file, so no points are left over from
        // earlier tests.
        model = std::make_unique<Favorites>(settings.Get(), settings.Temp().File("fav"));
        model->Load();
        // Every target the model hands over lands in holder; the tests read holder.has and
        // holder.target.
        model->SetTargetHolder(&holder);
    }

    // The current navigation target.
    Location TargetLocation() { return holder.target; }

    // The location is taken by non-const reference because Print may snap it to roads and so
    // change it.
    static std::string Printed(Location& location)
    {
        std::ostringstream text;
        location.Print(text);
        return text.str();
    }

    favorites_test::TestSettings settings;
    std::unique_ptr<Favorites> model;
    tv::test::RecordingTargetHolder holder;
};

TEST_F(FavouriteLocation, APointOfACategory)
{
    velmarlib::favorites::FavCat* cafes = model->Add("Cafés");
    ASSERT_NE(cafes, nullptr);
    FavPoint point = favorites_test::PointAt("Café Müller", 13.4, 52.5);
    point.address = "Hauptstraße 1";
    // The id that PointAsTarget needs below is read from point after this call.
    ASSERT_TRUE(cafes->GetLastInsertId(point));
    model->PointAsTarget(cafes->GetIndex(), point.id);
    ASSERT_TRUE(holder.has);

    Location location = TargetLocation();
    const PoiRecord& record = location.GetPoiRecord();
    // A favourite flag of 1 makes the record a favourite, and its category is the category's
    // index.
    EXPECT_EQ(record.favourite, 1);
    EXPECT_EQ(record.Category(), static_cast<std::uint32_t>(cafes->GetIndex()));
    EXPECT_EQ(location.GetName(), "Café Müller");
    const std::string path = cafes->GetPath().c_str();
    // Favourite texts print unquoted while the address is quoted; the id is read back from the
    // record rather than rebuilt here.
    EXPECT_EQ(Printed(location),
              "Favorite((13.400000;52.500000), id=" + std::to_string(holder.target.GetPoiRecord().id) +
                  ", n=Café Müller, cat=" + path + ", a=\"Hauptstraße 1\")[]");
}

TEST_F(FavouriteLocation, HomeAndWorkShowTheirAddress)
{
    ASSERT_TRUE(model->SetHome("Home", "Elm Road 5", favorites_test::PointAt("", 2.35, 48.85).position));
    ASSERT_TRUE(model->SetWork("Work", "", favorites_test::PointAt("", 2.3, 48.8).position));

    model->FirstPointAsTarget(velmarlib::favorites::kHomeIndex);
    ASSERT_TRUE(holder.has);
    Location home = TargetLocation();
    // Home is category 253 here and work is 254 below.
    EXPECT_EQ(home.GetPoiRecord().Category(), 253u);
    // The name joins the favourite's name and its address with ", ".
    EXPECT_EQ(home.GetName(), "Home, Elm Road 5");
    const std::string homeText = Printed(home);
    // Only the prefix is checked: 253 << 24 is -50331648 as an int32, so ids with category 253 in
    // the top byte and a small point number begin with -50331.
    EXPECT_EQ(homeText.rfind("Favorite((2.350000;48.850000), id=-50331", 0), 0u) << homeText;
    EXPECT_NE(homeText.find(", n=Home, cat="), std::string::npos) << homeText;
    EXPECT_NE(homeText.find(", a=\"Elm Road 5\")[]"), std::string::npos) << homeText;

    model->FirstPointAsTarget(velmarlib::favorites::kWorkIndex);
    Location work = TargetLocation();
    EXPECT_EQ(work.GetPoiRecord().Category(), 254u);
    // With an empty address the name stands alone, with no trailing comma.
    EXPECT_EQ(work.GetName(), "Work");
}

// A target given only as a position on a road is stored as home at the point it resolves to, under
// the road's street name.
TEST_F(FavouriteLocation, AHomeFromARoadTargetTakesItsResolvedPoint)
{
    // One road, element 21, runs 300 units east from the origin; it stays the installed map until
    // roads goes out of scope.
    position_test::RoadMap roads{{{21, {position_test::At(0, 0), position_test::At(300, 0)}}}};
    Location target;
    // Offset 0 on road 21 of map 0 resolves to the road's first point, At(0, 0).
    target.SetRoadPositions({{0, 21, 0, 0, 0, 0}});
    holder.SetTarget(target);
    model->StoreCurrentAsHome();

    FavPoint home;
    ASSERT_TRUE(model->GetCategoryAt(velmarlib::favorites::kHomeIndex)->GetFirstPoint(home));
    EXPECT_EQ(home.position, position_test::At(0, 0));
    // The road's stored name Street21|Alias is cut at the '|'.
    EXPECT_EQ(std::string(home.address.c_str()), "Street21");

    // Without a target nothing is stored.
    holder.has = false;
    // With holder.has false there is no target, so no work category is created and GetCategoryAt
    // returns nullptr.
    model->StoreCurrentAsWork();
    EXPECT_EQ(model->GetCategoryAt(velmarlib::favorites::kWorkIndex), nullptr);
}

} // namespace
