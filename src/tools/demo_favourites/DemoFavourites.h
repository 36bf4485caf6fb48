#pragma once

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

// One demo category: the file name (its name as well) and its points.
struct DemoCategory
{
    std::string name;
    std::vector<DemoPoint> points;
};

// The categories the demo puts on its targets: a few routes' worth of points for a rider in the Alps.
const std::vector<DemoCategory>& DemoCategories();

// Writes each category as a category file of the favourites library into the folder (created when
// missing), replacing files of the same names. False when a file cannot be written.
bool WriteCategories(const std::string& folder, const std::vector<DemoCategory>& categories);

} // namespace tools::demo_favourites
