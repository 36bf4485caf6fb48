#include "velmarlib/favorites/FavImportTSV.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmarlib::favorites
{

namespace
{

constexpr std::string_view kDegreeSign = "\xC2\xB0";
// The acute accent stands for the minute or the second sign; as one Latin-1 byte or in UTF-8.
constexpr std::string_view kAcuteSigns[] = {"\xC2\xB4", "\xB4"};
// Coordinates beyond a full turn either way are no coordinates.
constexpr double kMaxDegrees = 360.0;

// The number at the start of the text as strtod reads it in the C locale: leading blanks and a '+'
// are skipped, and reading stops at the first character that does not belong to it; 0 without one.
double LeadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0;
    const std::from_chars_result parsed = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (parsed.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    return parsed.ec == std::errc() ? value : 0.0;
}

// The first of the signs found at or after `from`: its position and length; npos when none.
std::pair<size_t, size_t> FindSign(std::string_view text, size_t from,
                                   std::initializer_list<std::string_view> signs)
{
    for (const std::string_view sign : signs)
    {
        const size_t at = text.find(sign, from);
        if (at != std::string_view::npos)
            return {at, sign.size()};
    }
    return {std::string_view::npos, 0};
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

FavImportTSV::FavImportTSV(const common::string::Utf8String& path) : m_file(path.ToStringRef())
{
    m_file.SetLogErrors(false);
    if (!m_file.privOpen(common::file::File::kModeRead))
        return;
    bool tab = false;
    bool semicolon = false;
    char c = 0;
    while (m_file.ReadChar(c))
    {
        // The header's bytes, its line end included, count as progress with the first record.
        ++m_headerLength;
        if (c == '\n')
            break;
        tab = tab || c == '\t';
        semicolon = semicolon || c == ';';
    }
    m_separator = !tab && semicolon ? ';' : '\t';
}

double FavImportTSV::ParseCoordinate(std::string_view text)
{
    if (text.empty())
        return 0;
    double value = 0;
    const size_t degreeSign = text.find(kDegreeSign);
    if (degreeSign != std::string_view::npos)
    {
        value = LeadingNumber(text.substr(0, degreeSign));
        const size_t minutesStart = degreeSign + kDegreeSign.size();
        const auto [minuteSign, minuteLength] =
            FindSign(text, minutesStart, {kAcuteSigns[0], kAcuteSigns[1], "'"});
        if (minuteSign != std::string_view::npos)
        {
            // A minus sign belongs to the degrees only: minutes and seconds are always added.
            value += LeadingNumber(text.substr(minutesStart, minuteSign - minutesStart)) / 60;
            const size_t secondsStart = minuteSign + minuteLength;
            const auto [secondSign, secondLength] =
                FindSign(text, secondsStart, {kAcuteSigns[0], kAcuteSigns[1], "'", "\""});
            if (secondSign != std::string_view::npos)
                value += LeadingNumber(text.substr(secondsStart, secondSign - secondsStart)) / 3600;
        }
    }
    else if (text.find('.') != std::string_view::npos)
    {
        value = LeadingNumber(text);
    }
    else
    {
        value = LeadingNumber(text) / 10000000.0;
    }
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

void FavImportTSV::_StoreField(std::string& field, int column, FavPoint& point)
{
    // Enclosing double quotes go; nothing else is unescaped.
    if (field.size() > 1 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    const common::string::Utf8String text(field.c_str());
    const auto setCoordinate = [this, &text](auto setter)
    {
        const double degrees = ParseCoordinate(std::string_view(text.c_str(), text.ByteLength()));
        if (std::isfinite(degrees) && std::fabs(degrees) <= kMaxDegrees)
            setter(degrees);
        else
            m_validPosition = false;
    };
    switch (column)
    {
    case 0:
        point.name = text;
        break;
    case 1:
        point.address = text;
        break;
    case 2:
        point.phone = text;
        break;
    case 3:
        point.mail = text;
        break;
    case 4:
        point.web = text;
        break;
    case 5:
        if (!field.empty())
            setCoordinate([&point](double degrees) { point.position.SetLongitude(degrees); });
        break;
    case 6:
        if (!field.empty())
            setCoordinate([&point](double degrees) { point.position.SetLatitude(degrees); });
        break;
    case 7:
        point.comments = text;
        break;
    default:
        break;
    }
}

bool FavImportTSV::ReadPoint(FavPoint& point, std::uint64_t& bytes)
{
    if (!m_file.IsOpen())
        return false;
    point = FavPoint();
    m_validPosition = true;
    bytes += m_headerLength;
    m_headerLength = 0;
    int column = 0;
    std::string field;
    for (;;)
    {
        char c = 0;
        const bool got = m_file.ReadChar(c);
        if (got)
            ++bytes;
        if (got && c != m_separator && !IsLineEnd(c))
        {
            if (field.size() < kMaxFieldBytes)
                field.push_back(c);
            continue;
        }
        // Blank lines, the LF of a CR LF pair and the end of a line without any separator vanish
        // before the first field: such a line runs on into the next record's name.
        if (column == 0 && got && IsLineEnd(c))
            continue;
        _StoreField(field, column, point);
        // A ninth field is read and dropped; it ends the record, and the rest of its line starts
        // the next one.
        const bool ended = column > 7;
        ++column;
        field.clear();
        if (!got)
        {
            m_file.Close();
            return column > 7;
        }
        if (IsLineEnd(c) || ended)
            return column > 7;
    }
}

} // namespace velmarlib::favorites
