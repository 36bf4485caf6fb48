#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PageLogic
{

// The LCID of a POSIX locale name such as "de_DE.UTF-8", by its language (and, for Portuguese, its
// territory); English (1033) for "C", "POSIX", an empty name and languages the wizard has no table for.
std::int32_t LcidFromLocaleName(std::string_view localeName);

// The user's default LCID: from LC_ALL, else LC_MESSAGES, else LANG.
std::int32_t UserDefaultLcid();

// The wizard's language at start-up: the registry value "Language" when it holds an LCID, a positive
// decimal number with blanks around it allowed; else (missing, empty or no such number, which would
// select no language at all) the user's default LCID.
std::int32_t ChooseLcid(const std::optional<std::string>& registryLanguage, std::int32_t userLcid);

} // namespace PageLogic
