#pragma once

#include "libs/common/debug/LogChannel.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmarlib::favorites
{

// The two coordinates of an imported point.
enum class CoordinateAxis
{
    Longitude,
    Latitude,
};

// The number a coordinate text holds when it holds nothing else: a decimal number with an optional sign
// and blanks around it. None for "45,5", "abc", "1.5x", "inf", a hexadecimal number or a number beyond a
// double.
std::optional<double> ReadDecimal(std::string_view text);

// Why the degrees read from `text` are no place on the earth (longitude -180 to 180, latitude -90 to 90;
// NaN: the text did not read); empty when they are one.
std::string CoordinateProblem(CoordinateAxis axis, std::string_view text, double degrees);

// The points of one imported file skipped for their position, told in the log: the first ones one by
// one with their reasons, and how many in all when the file is done. One reader, one thread.
class SkippedPoints
{
public:
    static constexpr int kReasonsLogged = 10;

    SkippedPoints(common::debug::LogChannel& channel, std::string path);
    // Logs the count when points were skipped.
    ~SkippedPoints();
    SkippedPoints(const SkippedPoints&) = delete;
    SkippedPoints& operator=(const SkippedPoints&) = delete;

    void Skip(std::string_view point, std::string_view reason);
    int GetCount() const { return m_count; }

private:
    common::debug::LogChannel& m_channel;
    std::string m_path;
    int m_count = 0;
};

} // namespace velmarlib::favorites
