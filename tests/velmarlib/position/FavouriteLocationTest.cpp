// Locations made from favourites as the favourites library hands them over as navigation targets:
// the uid and the ten texts become the location's record.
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
using velmarlib::favorites::NavigationTarget;
using velmarlib::position::Location;
using velmarlib::position::PoiRecord;

class FavouriteLocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_unique<Favorites>(settings.Get(), settings.Temp().File("fav"));
        model->Load();
        model->SetTargetHolder(&holder);
    }

    // The location of the current navigation target, as a favourite's record.
    Location TargetLocation()
    {
        std::array<std::string_view, PoiRecord::kTextCount> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = holder.target.texts[i];
        Location location;
        location.SetPoi(holder.target.position,
                        PoiRecord(static_cast<std::int32_t>(holder.target.uid), texts));
        return location;
    }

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
    ASSERT_TRUE(cafes->GetLastInsertId(point));
    model->PointAsTarget(cafes->GetIndex(), point.id);
    ASSERT_TRUE(holder.has);

    Location location = TargetLocation();
    const PoiRecord& record = location.GetPoiRecord();
    EXPECT_EQ(record.favourite, 1);
    EXPECT_EQ(record.Category(), static_cast<std::uint32_t>(cafes->GetIndex()));
    EXPECT_EQ(location.GetName(), "Café Müller");
    const std::string path = cafes->GetPath().c_str();
    EXPECT_EQ(Printed(location), "Favorite((13.400000;52.500000), id=" + std::to_string(holder.target.uid) +
                                     ", n=Café Müller, cat=" + path + ", a=\"Hauptstraße 1\")[]");
}

TEST_F(FavouriteLocation, HomeAndWorkShowTheirAddress)
{
    ASSERT_TRUE(model->SetHome("Home", "Elm Road 5", favorites_test::PointAt("", 2.35, 48.85).position));
    ASSERT_TRUE(model->SetWork("Work", "", favorites_test::PointAt("", 2.3, 48.8).position));

    model->FirstPointAsTarget(velmarlib::favorites::kHomeIndex);
    ASSERT_TRUE(holder.has);
    Location home = TargetLocation();
    EXPECT_EQ(home.GetPoiRecord().Category(), 253u);
    EXPECT_EQ(home.GetName(), "Home, Elm Road 5");
    const std::string homeText = Printed(home);
    EXPECT_EQ(homeText.rfind("Favorite((2.350000;48.850000), id=-50331", 0), 0u) << homeText;
    EXPECT_NE(homeText.find(", n=Home, cat="), std::string::npos) << homeText;
    EXPECT_NE(homeText.find(", a=\"Elm Road 5\")[]"), std::string::npos) << homeText;

    model->FirstPointAsTarget(velmarlib::favorites::kWorkIndex);
    Location work = TargetLocation();
    EXPECT_EQ(work.GetPoiRecord().Category(), 254u);
    EXPECT_EQ(work.GetName(), "Work");
}

} // namespace
