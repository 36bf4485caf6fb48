#include "updaterlib/CataloguePath.h"

#include "libs/platform/Ascii.h"

#include <array>

namespace updaterlib
{

namespace
{

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Calls `visit` with each of the path's components, leaving out empty and "." ones, while it returns
// true; false when it stopped.
template <typename Visit> bool VisitComponents(std::string_view path, Visit&& visit)
{
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != "." && !visit(component))
            return false;
        start = end + 1;
    }
    return true;
}

enum class ByteKind : unsigned char
{
    Plain,
    Separator,
    Refused, // NUL, or ':' of a drive or stream
};

constexpr std::array<ByteKind, 256> kByteKinds = []
{
    std::array<ByteKind, 256> kinds{};
    kinds['/'] = ByteKind::Separator;
    kinds['\\'] = ByteKind::Separator;
    kinds[0] = ByteKind::Refused;
    kinds[':'] = ByteKind::Refused;
    return kinds;
}();

// "." and "..": a file path made of them names a folder (the work folder, the install folder or one
// above), never a file of its own.
bool IsDotComponent(std::string_view component)
{
    return (component.size() == 1 && component[0] == '.') ||
           (component.size() == 2 && component[0] == '.' && component[1] == '.');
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
    // One pass over the bytes, most of them told apart by one look-up: every file of the catalogue is
    // checked by the parser and again by each merge.
    std::size_t componentStart = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const ByteKind kind = kByteKinds[static_cast<unsigned char>(path[i])];
        if (kind == ByteKind::Plain)
            continue;
        if (kind == ByteKind::Refused || IsDotComponent(path.substr(componentStart, i - componentStart)))
            return false;
        componentStart = i + 1;
    }
    return !IsDotComponent(path.substr(componentStart));
}

bool NamesPackageDatabase(std::string_view targetDir, std::string_view filePath)
{
    // Only a single component in all can name the database; counted without collecting them.
    std::string_view name;
    int count = 0;
    const auto take = [&name, &count](std::string_view component)
    {
        name = component;
        return ++count == 1;
    };
    if (!VisitComponents(targetDir, take) || !VisitComponents(filePath, take) || count != 1)
        return false;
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

std::string FilePlaceKey(std::string_view targetDir, std::string_view filePath, bool ignoreCase)
{
    std::string key;
    for (const std::string_view part : {targetDir, filePath})
    {
        for (const char c : part)
        {
            if (c == '/' || c == '\\')
            {
                if (!key.empty() && key.back() != '/')
                    key += '/';
                continue;
            }
            key += ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (!key.empty() && key.back() != '/')
            key += '/';
    }
    if (!key.empty())
        key.pop_back();
    return key;
}

} // namespace updaterlib
