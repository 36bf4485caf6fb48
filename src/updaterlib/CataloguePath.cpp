#include "updaterlib/CataloguePath.h"

#include "libs/common/string/Ascii.h"

#include <vector>

namespace updaterlib
{

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The path's components, without empty and "." ones.
void AppendComponents(std::string_view path, std::vector<std::string_view>& out)
{
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".")
            out.push_back(component);
        start = end + 1;
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           common::string::EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool IsSafeCataloguePath(std::string_view path, bool allowEmpty)
{
    if (path.empty())
        return allowEmpty;
    if (IsSeparator(path.front()))
        return false;
    if (path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool NamesPackageDatabase(std::string_view targetDir, std::string_view filePath)
{
    std::vector<std::string_view> components;
    AppendComponents(targetDir, components);
    AppendComponents(filePath, components);
    if (components.size() != 1)
        return false;
    const std::string_view name = components.front();
    return common::string::EqualsNoCaseAscii(name, "packages") || StartsWithNoCase(name, "packages-") ||
           common::string::EqualsNoCaseAscii(name, "packages.new");
}

bool IsSafeFilePlace(std::string_view targetDir, std::string_view filePath, std::string* reason)
{
    const auto refuse = [reason](const char* what, std::string_view path)
    {
        if (reason != nullptr)
            *reason = std::string(what) + " '" + std::string(path) + "'";
        return false;
    };
    if (!IsSafeCataloguePath(filePath, false) || IsSeparator(filePath.back()))
        return refuse("unsafe file path", filePath);
    if (!IsSafeCataloguePath(targetDir, true))
        return refuse("unsafe target folder", targetDir);
    if (NamesPackageDatabase(targetDir, filePath))
        return refuse("file path names the package database:", filePath);
    return true;
}

bool HasSafeFilePaths(const Package& package, std::string& reason)
{
    for (const PackageFile& file : package.files)
    {
        if (!IsSafeFilePlace(file.targetDir, file.filePath, &reason))
            return false;
    }
    return true;
}

} // namespace updaterlib
