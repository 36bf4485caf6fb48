#pragma once

#include "libs/common/string/BasicStringRef.h"

namespace localization
{

// How the update library learns the user-interface language: its code (the Windows locale identifier in
// decimal, sent to the update server) and its name (the locale of the package database's collation).
// The wizard's locale manager implements it; the update library only reads it.
class LocalizationConfig
{
public:
    LocalizationConfig() = default;
    LocalizationConfig(const LocalizationConfig&) = delete;
    LocalizationConfig& operator=(const LocalizationConfig&) = delete;
    virtual ~LocalizationConfig() = default;

    virtual common::string::BasicStringRef GetLanguageCode() const = 0;
    // NUL-terminated; empty when no language is selected.
    virtual const char* GetLanguageName() const = 0;
};

} // namespace localization
