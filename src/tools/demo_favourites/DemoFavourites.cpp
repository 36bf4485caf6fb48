/*
 * Writes a fixed set of demo favourite categories into a folder. Each category becomes a store
 * created from its path, filled with its points, given a generated round icon when its colour is
 * not zero, and closed. DiscIcon draws that icon into a 32 x 32 bitmap with alpha and serialises
 * it through a memory stream into the bytes the store keeps.
 */
#include "tools/demo_favourites/DemoFavourites.h"

#include "libs/common/file/Astream.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/graphics/Bitmap.h"
#include "velmarlib/favorites/FavCat.h"

#include <cstdint>
#include <vector>

namespace tools::demo_favourites
{

namespace
{

constexpr int kIconSize = 32;

// A disc of the colour with a white rim on a transparent square, in the ".api" format.
std::vector<std::uint8_t> DiscIcon(std::uint32_t colour)
{
    graphics::Bitmap bitmap;
    // Alpha starts at 0, so every pixel outside the disc stays transparent.
    if (!bitmap.Create(kIconSize, kIconSize, 1) || !bitmap.CreateAlpha(0))
        return {};
    const double centre = (kIconSize - 1) / 2.0;
    for (int y = 0; y < kIconSize; ++y)
    {
        for (int x = 0; x < kIconSize; ++x)
        {
            // With the centre at 15.5, pixel 15, 15 has r2 0.5 and takes the colour; pixel 16, 1
            // has r2 210.5, at least 13 squared, and becomes rim; pixel 15, 0 has r2 240.5, just
            // over 15.5 squared, and stays transparent.
            const double r2 = (x - centre) * (x - centre) + (y - centre) * (y - centre);
            const size_t i = static_cast<size_t>(y * kIconSize + x);
            if (r2 <= 15.5 * 15.5)
            {
                bitmap.pixels[i] = r2 >= 13.0 * 13.0 ? 0xFFFF : graphics::Rgb888ToRgb565(colour);
                bitmap.alpha[i] = graphics::kAlphaOpaque;
            }
        }
    }
    common::file::legacy::Astream stream;
    if (!graphics::Bitmap::Save(stream, bitmap))
        return {};
    // The stream is read back whole, and the vector is then cut to count as Read left it.
    std::vector<std::uint8_t> bytes(stream.m_byteCount);
    std::uint64_t count = bytes.size();
    if (!stream.Read(bytes.data(), count))
        return {};
    bytes.resize(count);
    return bytes;
}

} // namespace

const std::vector<DemoCategory>& DemoCategories()
{
    // A function-local static built once on the first call; callers get a reference that stays
    // valid for the rest of the program.
    static const std::vector<DemoCategory> categories = {
        {"Alpine passes",
         {{"Stilfser Joch", 10.4530, 46.5286, "SS38, Stelvio"},
          {"Großglockner Hochalpenstraße", 12.8420, 47.0740, "Hochtor, Heiligenblut"},
          {"Furkapass", 8.4150, 46.5727, "Furkastrasse, Realp"},
          {"Col de l'Iseran", 7.0307, 45.4170, "D902, Val-d'Isère"},
          {"Timmelsjoch", 11.0960, 46.9060, "Timmelsjoch Hochalpenstraße"}},
         0x2E7D32},
        {"Biker cafés",
         {{"Café Edelweiß", 11.3940, 47.2690, "Maria-Theresien-Straße 12, Innsbruck"},
          {"Rider's Rest", 9.5370, 47.1410, "Landstrasse 5, Vaduz"},
          {"Bikertreff Kesselberg", 11.3480, 47.6100, "Kesselbergstraße, Kochel am See"}},
         0x8D4E24},
        {"Fuel stops",
         {{"Tankstelle Brenner", 11.5080, 47.0030, "Brennerstraße 1"},
          {"Stazione di servizio Bormio", 10.3700, 46.4670, "Via Roma 40, Bormio"},
          {"Station Chamonix", 6.8690, 45.9230, "Route Blanche, Chamonix"},
          {"Tankstelle Andermatt", 8.5920, 46.6350, "Gotthardstrasse 2, Andermatt"}},
         0xC62828},
    };
    return categories;
}

bool WriteCategories(const std::string& folder, const std::vector<DemoCategory>& categories)
{
    using velmarlib::favorites::FavCat;
    using velmarlib::favorites::FavPoint;
    if (!common::file::CreateDirPath(folder))
        return false;
    // The first failure returns false at once, leaving the categories already written in the
    // folder.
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
        // A zero colour means the category gets no icon.
        if (demo.iconColour != 0)
        {
            const std::vector<std::uint8_t> icon = DiscIcon(demo.iconColour);
            // The icon is stored under the category name plus .api, and the category's icon ident
            // is derived from the key the store returns.
            const common::string::Utf8String key =
                category.StoreIcon((demo.name + ".api").c_str(), icon.data(), icon.size());
            if (icon.empty() || key.IsEmpty() ||
                !category.SetIconIdent(velmarlib::favorites::IconIdentOf(key.c_str())))
                return false;
        }
        if (!category.Close())
            return false;
    }
    return true;
}

} // namespace tools::demo_favourites
