/*
 * Takes paths apart purely by scanning bytes. StripTrailingSeparators trims trailing separators
 * down to the root that RootLength finds; SplitFileName cuts the stripped text at its last
 * separator; SplitPath then cuts the name at its last dot; GetExtension and RemoveExtension take
 * pieces of SplitPath's result. Their results point into the caller's text, or at the static "."
 * when there is no directory. MakePath goes the other way, copying the parts into a new string.
 */
#include "libs/common/file/Path.h"

namespace common::file
{

namespace
{

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The byte length of the path's root (see StripTrailingSeparators); the path is not empty.
std::size_t RootLength(BasicStringRef path)
{
    // Two leading separators make a root of 2, so "//a/" becomes "//a" and "///" becomes "//".
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
    {
        return 2;
    }
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]))
    {
        return 3;
    }
    return 1;
}

bool IsAbsoluteName(BasicStringRef name)
{
    if (name.empty())
    {
        return false;
    }
    // This test is broader than RootLength's: a single leading separator already makes a name
    // absolute. A drive needs a separator after the colon, so "C:x" counts as relative.
    return IsSeparator(name[0]) || (name.size() > 2 && IsAsciiLetter(name[0]) && name[1] == ':' && IsSeparator(name[2]));
}

// A static "." for the directory of a bare name.
const BasicStringRef kCurrentDir(".", 1);

} // namespace

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

BasicStringRef StripTrailingSeparators(BasicStringRef path)
{
    if (path.empty() || !IsSeparator(path.back()))
    {
        return path;
    }
    const std::size_t root = RootLength(path);
    std::size_t length = path.size();
    while (length > root && IsSeparator(path[length - 1]))
    {
        --length;
    }
    return BasicStringRef(path.data(), length);
}

DirAndName SplitFileName(BasicStringRef path)
{
    const BasicStringRef stripped = StripTrailingSeparators(path);
    std::size_t i = stripped.size();
    // The scan walks back to just past the last separator. For "a/b/": stripped gives "a/b", i
    // stops at 2, and the name is "b".
    while (i > 0 && !IsSeparator(stripped[i - 1]))
    {
        --i;
    }
    if (i == 0)
    {
        return {kCurrentDir, stripped};
    }
    // Stripping again removes the separators that sit before the name, while a root keeps its own:
    // "a//b" gives the directory "a", and "/file" gives "/".
    const BasicStringRef directory = StripTrailingSeparators(BasicStringRef(stripped.data(), i));
    return {directory, BasicStringRef(stripped.data() + i, stripped.size() - i)};
}

PathParts SplitPath(BasicStringRef path)
{
    const DirAndName split = SplitFileName(path);
    const BasicStringRef name = split.name;
    const std::size_t dot = name.rfind('.');
    if (dot == BasicStringRef::npos || dot == 0 || dot + 1 == name.size())
    {
        // The empty extension is placed at the end of the name, so its position still marks where
        // the name stops.
        return {split.directory, name, BasicStringRef(name.data() + name.size(), 0)};
    }
    return {split.directory, BasicStringRef(name.data(), dot),
            BasicStringRef(name.data() + dot + 1, name.size() - dot - 1)};
}

BasicStringRef GetExtension(BasicStringRef path)
{
    return SplitPath(path).extension;
}

BasicStringRef RemoveExtension(BasicStringRef path)
{
    const PathParts parts = SplitPath(path);
    // An empty path is returned as it is, with no pointer arithmetic on its data.
    if (path.empty())
    {
        return path;
    }
    // The result runs from the start of the path to the end of the name, so trailing separators go
    // with the extension: "a/b.txt/" gives "a/b".
    return BasicStringRef(path.data(), static_cast<std::size_t>(parts.name.data() + parts.name.size() - path.data()));
}

std::string MakePath(const PathParts& parts)
{
    std::string result;
    if (IsAbsoluteName(parts.name))
    {
        result.assign(parts.name.view());
    }
    else
    {
        result.reserve(parts.directory.size() + 1 + parts.name.size() + 1 + parts.extension.size());
        result.assign(parts.directory.view());
        // A separator is added only when one is needed: the directory "/" and the name "file" give
        // "/file", not "//file". An empty directory leaves the name on its own.
        if (!parts.directory.empty() && !IsSeparator(parts.directory.back()))
        {
            result += '/';
        }
        result.append(parts.name.view());
    }
    // The extension is added even to an absolute name.
    if (!parts.extension.empty())
    {
        result += '.';
        result.append(parts.extension.view());
    }
    return result;
}

} // namespace common::file
