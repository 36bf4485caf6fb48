#include "tools/demo_favourites/DemoFavourites.h"

#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "velmarlib/favorites/FavCat.h"

namespace tools::demo_favourites
{

const std::vector<DemoCategory>& DemoCategories()
{
    static const std::vector<DemoCategory> categories = {
        {"Alpine passes",
         {{"Stilfser Joch", 10.4530, 46.5286, "SS38, Stelvio"},
          {"Großglockner Hochalpenstraße", 12.8420, 47.0740, "Hochtor, Heiligenblut"},
          {"Furkapass", 8.4150, 46.5727, "Furkastrasse, Realp"},
          {"Col de l'Iseran", 7.0307, 45.4170, "D902, Val-d'Isère"},
          {"Timmelsjoch", 11.0960, 46.9060, "Timmelsjoch Hochalpenstraße"}}},
        {"Biker cafés",
         {{"Café Edelweiß", 11.3940, 47.2690, "Maria-Theresien-Straße 12, Innsbruck"},
          {"Rider's Rest", 9.5370, 47.1410, "Landstrasse 5, Vaduz"},
          {"Bikertreff Kesselberg", 11.3480, 47.6100, "Kesselbergstraße, Kochel am See"}}},
        {"Fuel stops",
         {{"Tankstelle Brenner", 11.5080, 47.0030, "Brennerstraße 1"},
          {"Stazione di servizio Bormio", 10.3700, 46.4670, "Via Roma 40, Bormio"},
          {"Station Chamonix", 6.8690, 45.9230, "Route Blanche, Chamonix"},
          {"Tankstelle Andermatt", 8.5920, 46.6350, "Gotthardstrasse 2, Andermatt"}}},
    };
    return categories;
}

bool WriteCategories(const std::string& folder, const std::vector<DemoCategory>& categories)
{
    using velmarlib::favorites::FavCat;
    using velmarlib::favorites::FavPoint;
    if (!common::file::CreateDirPath(folder))
        return false;
    for (const DemoCategory& demo : categories)
    {
        const std::string path = common::file::MakePath({folder, demo.name, {}});
        FavCat category;
        category.SetPath(path.c_str());
        if (!category._CreateTables())
            return false;
        for (const DemoPoint& demoPoint : demo.points)
        {
            FavPoint point;
            point.name = demoPoint.name;
            point.address = demoPoint.address;
            point.position.SetLongitude(demoPoint.longitude);
            point.position.SetLatitude(demoPoint.latitude);
            if (!category.InsertPoint(point))
                return false;
        }
        if (!category.Close())
            return false;
    }
    return true;
}

} // namespace tools::demo_favourites
