#include "velmarlib/favorites/FavImportTSV.h"

#include "velmarlib/favorites/ImportedCoordinate.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace velmarlib::favorites
{

namespace
{

constexpr std::string_view kDegreeSign = "\xC2\xB0";
// Minutes end at an acute accent (in UTF-8 or as one Latin-1 byte) or an apostrophe; seconds at one of
// those, two apostrophes or a double quote.
constexpr std::string_view kMinuteSigns[] = {"\xC2\xB4", "\xB4", "'"};
constexpr std::string_view kSecondSigns[] = {"\xC2\xB4", "\xB4", "''", "'", "\""};
constexpr double kNotRead = std::numeric_limits<double>::quiet_NaN();

// The first of the signs found in the text: its position and length; npos when none.
std::pair<size_t, size_t> FindSign(std::string_view text, std::span<const std::string_view> signs)
{
    for (const std::string_view sign : signs)
    {
        const size_t at = text.find(sign);
        if (at != std::string_view::npos)
            return {at, sign.size()};
    }
    return {std::string_view::npos, 0};
}

// Degrees, minutes and seconds: the degrees' minus sign makes the whole angle negative, minutes and
// seconds have no sign of their own; nothing but blanks follows the last sign.
double ParseSexagesimal(std::string_view text, size_t degreeSign)
{
    const std::string_view degreesText = text.substr(0, degreeSign);
    const std::optional<double> degrees = ReadDecimal(degreesText);
    if (!degrees)
        return kNotRead;
    double value = std::fabs(*degrees);
    std::string_view rest = text.substr(degreeSign + kDegreeSign.size());
    for (const auto& [signs, unit] : {std::pair{std::span<const std::string_view>(kMinuteSigns), 60.0},
                                      std::pair{std::span<const std::string_view>(kSecondSigns), 3600.0}})
    {
        const auto [sign, length] = FindSign(rest, signs);
        if (sign == std::string_view::npos)
            break;
        const std::string_view partText = rest.substr(0, sign);
        const std::optional<double> part = ReadDecimal(partText);
        if (!part || partText.find_first_of("+-") != std::string_view::npos)
            return kNotRead;
        value += *part / unit;
        rest = rest.substr(sign + length);
    }
    if (rest.find_first_not_of(" \t") != std::string_view::npos)
        return kNotRead;
    return degreesText.find('-') != std::string_view::npos ? -value : value;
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
    const size_t degreeSign = text.find(kDegreeSign);
    if (degreeSign != std::string_view::npos)
        return ParseSexagesimal(text, degreeSign);
    const std::optional<double> value = ReadDecimal(text);
    if (!value)
        return kNotRead;
    return text.find('.') != std::string_view::npos ? *value : *value / 10000000.0;
}

void FavImportTSV::_StoreField(std::string& field, bool cut, int column, FavPoint& point)
{
    // A field cut at its limit loses a character the limit cut, rather than turning into Latin-1.
    if (cut)
        field.resize(common::string::Utf8CutLength(field.data(), field.size()));
    // Enclosing double quotes go; nothing else is unescaped.
    if (field.size() > 1 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    const common::string::Utf8String text(field.c_str());
    const auto setCoordinate = [this, &text](CoordinateAxis axis, auto setter)
    {
        const std::string_view written(text.c_str(), text.ByteLength());
        const double degrees = ParseCoordinate(written);
        std::string problem = CoordinateProblem(axis, written, degrees);
        if (problem.empty())
            setter(degrees);
        else if (m_positionProblem.empty())
            m_positionProblem = std::move(problem);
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
            setCoordinate(CoordinateAxis::Longitude,
                          [&point](double degrees) { point.position.SetLongitude(degrees); });
        break;
    case 6:
        if (!field.empty())
            setCoordinate(CoordinateAxis::Latitude,
                          [&point](double degrees) { point.position.SetLatitude(degrees); });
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
    m_positionProblem.clear();
    bytes += m_headerLength;
    m_headerLength = 0;
    int column = 0;
    std::string field;
    bool cut = false;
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
            else
                cut = true;
            continue;
        }
        // Blank lines, the LF of a CR LF pair and the end of a line without any separator vanish
        // before the first field: such a line runs on into the next record's name.
        if (column == 0 && got && IsLineEnd(c))
            continue;
        _StoreField(field, cut, column, point);
        // A ninth field is read and dropped; it ends the record, and the rest of its line starts
        // the next one.
        const bool ended = column > 7;
        ++column;
        field.clear();
        cut = false;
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
