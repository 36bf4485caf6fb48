#pragma once

#include <cstdint>
#include <string>

namespace PageLogic
{

// A page's progress in whole per cent.
struct Percent
{
    int value = 0;
    // The done counter was above its total and was taken as the total.
    bool clamped = false;
};

// done / total x 100 in double precision, truncated; a total of 0 gives 0, a done counter above its
// total counts as the total.
Percent ComputePercent(std::uint64_t done, std::uint64_t total);

// The status line of a page: its text, a blank and "(<percent>%)".
std::string ProgressLine(const std::string& text, int percent);

} // namespace PageLogic
