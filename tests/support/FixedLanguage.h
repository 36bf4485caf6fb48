#pragma once

#include "updaterlib/LocalizationConfig.h"

namespace test_support
{

// The language the update service asks the catalogue for in tests: always US English.
class FixedLanguage : public localization::LocalizationConfig
{
public:
    common::string::BasicStringRef GetLanguageCode() const override { return "1033"; }
    const char* GetLanguageName() const override { return ""; }
};

} // namespace test_support
