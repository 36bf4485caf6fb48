#include "tools/rovenna_wizard/pages/logic/ProgressPercent.h"

#include <boost/format.hpp>

namespace PageLogic
{

Percent ComputePercent(std::uint64_t done, std::uint64_t total)
{
    Percent percent;
    if (done > total)
    {
        done = total;
        percent.clamped = true;
    }
    if (total == 0)
    {
        return percent;
    }
    const double value = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    // The division of two rounded values can come out a hair above 100.
    percent.value = value >= 100.0 ? 100 : static_cast<int>(value);
    return percent;
}

std::string ProgressLine(const std::string& text, int percent)
{
    return text + " " + (boost::format("(%d%%)") % percent).str();
}

} // namespace PageLogic
