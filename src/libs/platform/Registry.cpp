/*
 * Maps a registry key path to an INI file in the user's configuration folder and reads one string
 * value from it. RegistryKeyFile builds the file name and ReadRegistryString scans that file line
 * by line for the value in its [Settings] section.
 */
#include "libs/platform/Registry.h"

#include "libs/platform/Ascii.h"

#include <cstdlib>
#include <fstream>

namespace platform
{

namespace
{

std::string_view Trim(std::string_view text)
{
    return common::string::TrimBlanks(text, " \t\r");
}

std::string ConfigFolder()
{
    // A $XDG_CONFIG_HOME that is not an absolute path is passed over in favour of $HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    {
        return std::string(home) + "/.config";
    }
    return {};
}

} // namespace

std::string RegistryKeyFile(std::string_view keyPath)
{
    constexpr std::string_view prefix = "Software\\";
    // The prefix is matched without regard to ASCII case, and the key needs something after it:
    // "software\Vendor\Name" gives "<config>/Vendor/Name.ini".
    if (keyPath.size() <= prefix.size() ||
        !common::string::EqualsNoCaseAscii(keyPath.substr(0, prefix.size()), prefix))
    {
        return {};
    }
    std::string relative(keyPath.substr(prefix.size()));
    for (char& c : relative)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    // A path ending in a separator would leave no name for the file, and any ".." gives no file at
    // all.
    if (relative.empty() || relative.back() == '/' || relative.find("..") != std::string::npos)
    {
        return {};
    }
    const std::string folder = ConfigFolder();
    if (folder.empty())
    {
        return {};
    }
    return folder + "/" + relative + ".ini";
}

std::optional<std::string> ReadRegistryString(std::string_view keyPath, std::string_view name)
{
    const std::string file = RegistryKeyFile(keyPath);
    if (file.empty())
    {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    bool inSettings = false;
    std::string line;
    // Only lines inside a [Settings] section count: lines before any header are skipped, and a
    // header of another name ends the section.
    while (std::getline(in, line))
    {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';' || text.front() == '#')
        {
            continue;
        }
        if (text.front() == '[')
        {
            const auto close = text.find(']');
            // A header without ']' also ends the section; "[ settings ]" matches because the name
            // is trimmed and compared without case.
            inSettings = close != std::string_view::npos &&
                         common::string::EqualsNoCaseAscii(Trim(text.substr(1, close - 1)), "Settings");
            continue;
        }
        const auto equals = text.find('=');
        if (inSettings && equals != std::string_view::npos &&
            common::string::EqualsNoCaseAscii(Trim(text.substr(0, equals)), name))
        {
            // The first matching line wins, with the value's outer blanks trimmed; "Name=" gives
            // an empty string, not an absent value.
            return std::string(Trim(text.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

} // namespace platform
