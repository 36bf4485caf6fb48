#pragma once

#include <cstdint>
#include <string>

namespace common::file
{

// One line of an INI file. The kind follows from the fields:
// - section header: section set, key empty;
// - key line: key set, section the one it stands under (empty above the first header);
// - comment line: commentLine not 0; section is the one it stands under, key and value empty.
// Comment lines are marked explicitly so that a bare ";" stays a comment line, and numbered so
// that every one of them keeps its own place in the unique (section, key) index.
struct IniEntry
{
    std::string section;
    std::string key;
    std::string value;
    std::string comment; // without its ';'
    std::uint64_t commentLine = 0;

    bool IsComment() const { return commentLine != 0; }
    bool IsHeader() const { return !IsComment() && !section.empty() && key.empty(); }
};

} // namespace common::file
