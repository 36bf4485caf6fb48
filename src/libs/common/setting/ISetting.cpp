/*
 * Builds typed settings access on top of the abstract text store. Each getter reads the text with
 * an empty default and lets the found flag decide. A missing key gives the caller's default with
 * found false, and so does text that cannot be parsed. Otherwise the getter returns the converted
 * value. Each setter formats its value as text and writes it through SetValue. The two path
 * helpers join a base folder with a fixed folder name.
 */
#include "libs/common/setting/ISetting.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/Path.h"

#include <boost/lexical_cast.hpp>

namespace common::setting
{

namespace
{

// Only the first length bytes are compared, so a longer text still matches. For example
// "Yesterday" begins with YES. A text shorter than the word fails the size check, so "o" is not
// ON.
bool BeginsWithNoCase(const std::string& text, const char* word, std::size_t length)
{
    return text.size() >= length && common::util::CompareNoCase(text.data(), length, word, length) == 0;
}

} // namespace

SettingValue<bool> ISetting::GetBool(common::string::BasicStringRef section,
                                     common::string::BasicStringRef key, bool defaultValue)
{
    const SettingValue<std::string> text = GetValue(section, key, {});
    if (!text.found)
    {
        return {defaultValue, false};
    }
    // Anything else counts as false, including "no", "" and "2". "10" is true because it begins
    // with "1"; "0" is false.
    const bool value = BeginsWithNoCase(text.value, "YES", 3) || BeginsWithNoCase(text.value, "ON", 2) ||
                       BeginsWithNoCase(text.value, "TRUE", 4) || BeginsWithNoCase(text.value, "1", 1);
    return {value, true};
}

bool ISetting::SetBool(common::string::BasicStringRef section, common::string::BasicStringRef key, bool value)
{
    return SetValue(section, key, value ? "1" : "0");
}

SettingValue<std::int32_t> ISetting::GetInt(common::string::BasicStringRef section,
                                            common::string::BasicStringRef key, std::int32_t defaultValue)
{
    const SettingValue<std::string> text = GetValue(section, key, {});
    if (!text.found)
    {
        return {defaultValue, false};
    }
    std::int32_t value = 0;
    // Conversion fails on trailing characters ("12abc"), on values outside the int32 range
    // ("3000000000") and on an empty text.
    if (!boost::conversion::try_lexical_convert(text.value, value))
    {
        LOG_WARNING(common::debug::channels::File, "Setting [%s] %s='%s' is not a whole number; using %d") %
            section.view() % key.view() % text.value % defaultValue;
        // found is false here although the key exists. Only the logged warning tells a malformed
        // value apart from a missing key.
        return {defaultValue, false};
    }
    return {value, true};
}

bool ISetting::SetInt(common::string::BasicStringRef section, common::string::BasicStringRef key,
                      std::int32_t value)
{
    // An integer is written in plain decimal, so -5 is stored as "-5".
    return SetValue(section, key, boost::lexical_cast<std::string>(value));
}

SettingValue<double> ISetting::GetDouble(common::string::BasicStringRef section,
                                         common::string::BasicStringRef key, double defaultValue)
{
    const SettingValue<std::string> text = GetValue(section, key, {});
    if (!text.found)
    {
        return {defaultValue, false};
    }
    double value = 0;
    if (!boost::conversion::try_lexical_convert(text.value, value))
    {
        LOG_WARNING(common::debug::channels::File, "Setting [%s] %s='%s' is not a number; using %g") %
            section.view() % key.view() % text.value % defaultValue;
        return {defaultValue, false};
    }
    return {value, true};
}

bool ISetting::SetDouble(common::string::BasicStringRef section, common::string::BasicStringRef key,
                         double value)
{
    // For example 0.1 is stored as "0.10000000000000001", which parses back to the same double.
    return SetValue(section, key, boost::lexical_cast<std::string>(value));
}

SettingValue<std::int32_t> ISetting::GetEnum(common::string::BasicStringRef section,
                                             common::string::BasicStringRef key, const EnumName* table,
                                             std::size_t rows)
{
    const SettingValue<std::string> text = GetValue(section, key, {});
    if (!text.found)
    {
        // With an empty table the result is 0, and table[0] is never read.
        return {rows > 0 ? table[0].value : 0, false};
    }
    // found is true even when no row's name matches the stored text.
    return {common::util::FindNameNoCase(table, table + rows, text.value), true};
}

bool ISetting::SetEnum(common::string::BasicStringRef section, common::string::BasicStringRef key,
                       std::int32_t value, const EnumName* table, std::size_t rows)
{
    // The scan is linear. When several rows share a value, the first row's name is stored.
    for (std::size_t i = 0; i < rows; ++i)
    {
        if (table[i].value == value)
        {
            // The name is passed with its length, so it need not end in a NUL.
            return SetValue(section, key, common::string::BasicStringRef(table[i].name, table[i].length));
        }
    }
    return SetValue(section, key, "undefined");
}

std::string ISetting::GetFavoritesPath() const
{
    return common::file::MakePath({GetUserDataPath(), "Favorites", {}});
}

std::string ISetting::GetUpdatesPath() const
{
    return common::file::MakePath({GetDownloadBasePath(), "updates", {}});
}

} // namespace common::setting
