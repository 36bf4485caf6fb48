#pragma once

#include <optional>
#include <string>
#include <string_view>

// Read-only access to the current user's registry values, kept in an INI-form file of the user's
// configuration folder: the key "Software\<Vendor>\<Name>" is the file
// "$XDG_CONFIG_HOME/<Vendor>/<Name>.ini" (default "~/.config"), its values stand in the section
// [Settings] as "Name=value". A missing file, section or value is an absent value.
namespace platform
{

// The file that holds a key's values; empty when the key path does not start with "Software\" or
// has no name below it, or when neither $XDG_CONFIG_HOME nor $HOME is set.
std::string RegistryKeyFile(std::string_view keyPath);

// The string value `name` of the key; names are compared without regard to ASCII case, as the
// registry does. Nothing when the file, the section or the value is missing.
std::optional<std::string> ReadRegistryString(std::string_view keyPath, std::string_view name);

} // namespace platform
