#pragma once

#include "libs/common/file/IniEntry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace common::file
{

// The bytes an INI line treats as blanks around names and values: space, tab and the CR of a CR LF
// line end.
inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Where the INI parser takes its bytes from.
class IniByteSource
{
public:
    virtual ~IniByteSource() = default;
    // The next byte; false at the end of the input or on a read error.
    virtual bool Next(char& byte) = 0;
};

// Splits INI text into entries, byte by byte. The text is not decoded: UTF-8 passes through. Parsing
// never fails; any byte sequence gives some list of entries. Over-long names, values and comments are
// cut (the last stored byte is overwritten by each further one).
class IniParser
{
public:
    static constexpr std::size_t kMaxSection = 510;
    static constexpr std::size_t kMaxKey = 510;
    static constexpr std::size_t kMaxValue = 2044;
    static constexpr std::size_t kMaxComment = 1020;

    explicit IniParser(IniByteSource& source);

    // Reads the next entry; false when the input has no further entry.
    bool Next(IniEntry& entry);

private:
    bool Get(char& byte);
    void PutBack(char byte);
    bool SkipByteOrderMark();
    void ReadHeader(IniEntry& entry);
    void ReadKeyLine(char first, IniEntry& entry);
    void ReadPlainValue(char first, char previous, IniEntry& entry);
    void ReadQuotedValue(char quote, IniEntry& entry);
    // From `first` (when `haveFirst`) to the end of the line: what follows the first ';' is the comment.
    void ReadTrailingComment(bool haveFirst, char first, std::string& comment);
    void ReadToLineEnd(std::string& comment);

    IniByteSource& m_source;
    std::vector<char> m_pushedBack;
    std::string m_currentSection;
};

} // namespace common::file
