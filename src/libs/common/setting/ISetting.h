#pragma once

#include "libs/common/string/BasicStringRef.h"
#include "libs/common/string/NoCase.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace common::setting
{

// A setting's value and whether it came from the settings (false: the caller's default).
template <class T> struct SettingValue
{
    T value;
    bool found;
};

// One row of an enumeration's name table: the value, its name and the name's byte length.
using EnumName = common::util::NamedValue;

// The system's settings: text values addressed by section and key (ASCII case ignored), with typed
// views of them, and the base folders from which the parts derive where their files live.
// Implementations are safe to use from any thread.
class ISetting
{
public:
    ISetting() = default;
    ISetting(const ISetting&) = delete;
    ISetting& operator=(const ISetting&) = delete;
    virtual ~ISetting() = default;

    virtual common::string::BasicStringRef GetBasePath() const = 0;
    virtual common::string::BasicStringRef GetDownloadBasePath() const = 0;
    virtual common::string::BasicStringRef GetUserDataPath() const = 0;
    // Where the settings file lies.
    virtual common::string::BasicStringRef GetConfigPath() const = 0;
    virtual std::string GetMandatoryPath() const = 0;

    // The stored text, or the default with found false.
    virtual SettingValue<std::string> GetValue(common::string::BasicStringRef section,
                                               common::string::BasicStringRef key,
                                               common::string::BasicStringRef defaultValue) = 0;
    virtual bool SetValue(common::string::BasicStringRef section, common::string::BasicStringRef key,
                          common::string::BasicStringRef value) = 0;

    // True when the text begins with "YES", "ON", "TRUE" or "1" in any letter case.
    SettingValue<bool> GetBool(common::string::BasicStringRef section, common::string::BasicStringRef key,
                               bool defaultValue);
    // Stored as "1" or "0".
    bool SetBool(common::string::BasicStringRef section, common::string::BasicStringRef key, bool value);

    // A text that is no number of the type gives the default with found false, and a logged warning.
    SettingValue<std::int32_t> GetInt(common::string::BasicStringRef section,
                                      common::string::BasicStringRef key, std::int32_t defaultValue);
    bool SetInt(common::string::BasicStringRef section, common::string::BasicStringRef key,
                std::int32_t value);
    SettingValue<double> GetDouble(common::string::BasicStringRef section, common::string::BasicStringRef key,
                                   double defaultValue);
    // Written with 17 significant digits, so that the value reads back exactly.
    bool SetDouble(common::string::BasicStringRef section, common::string::BasicStringRef key, double value);

    // The value of the row whose name equals the text (ASCII case ignored), 0 when none does; a missing
    // key gives the first row's value with found false.
    SettingValue<std::int32_t> GetEnum(common::string::BasicStringRef section,
                                       common::string::BasicStringRef key, const EnumName* table,
                                       std::size_t rows);
    // Stores the name of the first row with the value, "undefined" when no row has it.
    bool SetEnum(common::string::BasicStringRef section, common::string::BasicStringRef key,
                 std::int32_t value, const EnumName* table, std::size_t rows);

    // The user-data folder joined with "Favorites".
    std::string GetFavoritesPath() const;
    // The download folder joined with "updates".
    std::string GetUpdatesPath() const;
};

} // namespace common::setting
