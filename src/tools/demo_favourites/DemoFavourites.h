#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::demo_favourites
{

// One point of a demo category, in degrees.
struct DemoPoint
{
    const char* name;
    double longitude;
    double latitude;
    const char* address;
};

// One demo category: the file name (its name as well), its points and the colour of its icon
// (0xRRGGBB; 0 for none, which leaves the default icon).
struct DemoCategory
{
    std::string name;
    std::vector<DemoPoint> points;
    std::uint32_t iconColour = 0;
};

// The categories the demo puts on its targets: a few routes' worth of points for a rider in the Alps.
const std::vector<DemoCategory>& DemoCategories();

// Writes each category as a category file of the favourites library into the folder (created when
// missing), replacing files of the same names; a category with an icon colour stores a round 32 x 32
// ".api" icon of that colour and shows it. False when a file cannot be written.
bool WriteCategories(const std::string& folder, const std::vector<DemoCategory>& categories);

} // namespace tools::demo_favourites
