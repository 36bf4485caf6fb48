/*
 * Turns the coordinate texts of an imported file into degrees and keeps account of the points
 * dropped for their position. ReadDecimal gives the number or none. CoordinateProblem tells why
 * degrees are no place on the earth, taking NaN as a text that did not read. SkippedPoints logs
 * the dropped points, the first few with their reasons and the total when it is destroyed.
 */
#include "velmarlib/favorites/ImportedCoordinate.h"

#include "libs/common/debug/Log.h"
#include "libs/common/string/Utf8String.h"

#include <charconv>
#include <cmath>

namespace velmarlib::favorites
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::optional<double> ReadDecimal(std::string_view text)
{
    // Blanks are trimmed from both ends before parsing, since from_chars stops at the first
    // character it cannot use.
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // A plus sign is allowed where from_chars allows only the minus.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    // A text such as "+-5" keeps its plus and fails here. The general format takes fixed and
    // exponent forms but no hexadecimal prefix.
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // A number must use up the whole text. "1.5x" stops before the x, an empty text fails, and a
    // value beyond a double sets an error. "inf" and "nan", which from_chars does read, are turned
    // away by isfinite. " +45.5 " gives 45.5.
    if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string CoordinateProblem(CoordinateAxis axis, std::string_view text, double degrees)
{
    const bool longitude = axis == CoordinateAxis::Longitude;
    const char* name = longitude ? "longitude" : "latitude";
    // NaN is checked first, since every comparison with it is false and it would otherwise pass
    // the range test.
    if (std::isnan(degrees))
        return std::string(name) + " \"" + std::string(text) + "\" is no number of degrees";
    const double limit = longitude ? 180.0 : 90.0;
    // The limits count as inside: longitude 180 and latitude -90 are accepted, longitude 180.5 is
    // not.
    if (degrees < -limit || degrees > limit)
        return std::string(name) + " \"" + std::string(text) + "\" lies beyond " +
               (longitude ? "180" : "90") + " degrees";
    return {};
}

SkippedPoints::SkippedPoints(common::debug::LogChannel& channel, std::string path)
    : m_channel(channel), m_path(std::move(path))
{
}

SkippedPoints::~SkippedPoints()
{
    // Nothing is logged for a file with no skipped point.
    if (m_count > 0)
        LOG_WARNING(m_channel, "%s: %d points skipped for their position") % m_path % m_count;
}

void SkippedPoints::Skip(std::string_view point, std::string_view reason)
{
    // A name is told by its start: fields may be long.
    constexpr std::size_t kNameBytes = 80;
    // Longer names are cut to the length Utf8CutLength gives for 80 bytes.
    if (point.size() > kNameBytes)
        point = point.substr(0, common::string::Utf8CutLength(point.data(), kNameBytes));
    // Every skip is counted, but only the first kReasonsLogged (ten) are logged one by one; the
    // eleventh and later show only in the destructor's total.
    if (++m_count <= kReasonsLogged)
        LOG_WARNING(m_channel, "%s: point \"%s\" skipped: %s") % m_path % std::string(point) %
            std::string(reason);
}

} // namespace velmarlib::favorites
