#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <string>

// Taking paths apart and putting them together. Both '/' and '\\' are separators; paths the system
// builds use '/'. Except MakePath, these functions allocate nothing: they return references into the
// caller's text, which must stay alive while they are used. None of them logs.
namespace common::file
{

using common::string::BasicStringRef;

// A path taken apart: the extension is without its dot; an absent extension is an empty reference at
// the end of the name.
struct PathParts
{
    BasicStringRef directory;
    BasicStringRef name;
    BasicStringRef extension;
};

// A path split at its last separator.
struct DirAndName
{
    BasicStringRef directory;
    BasicStringRef name;
};

bool IsSeparator(char c);

// The path without trailing separators, never shorter than its root: two leading separators, a drive
// ("C:/"), or else the first character. So "/" stays "/" and "a//" becomes "a".
BasicStringRef StripTrailingSeparators(BasicStringRef path);

// The directory and the file name, trailing separators ignored. Without a separator the directory is
// "."; a root directory keeps its separator ("/file" gives "/" and "file").
DirAndName SplitFileName(BasicStringRef path);

// Directory, name and extension. A name whose only dot is its first or last byte has no extension
// (".profile", "name."); "archive.tar.gz" gives the name "archive.tar" and the extension "gz".
PathParts SplitPath(BasicStringRef path);

// The extension of SplitPath, without the dot.
BasicStringRef GetExtension(BasicStringRef path);

// The path up to the end of SplitPath's name: "a/b.txt" gives "a/b".
BasicStringRef RemoveExtension(BasicStringRef path);

// Joins directory, name and extension with '/' and '.'. An absolute name (a leading separator or a
// drive) stands alone, without the directory.
std::string MakePath(const PathParts& parts);

} // namespace common::file
