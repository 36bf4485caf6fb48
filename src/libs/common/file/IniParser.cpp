#include "libs/common/file/IniParser.h"

namespace common::file
{

namespace
{

constexpr char kLineFeed = '\n';

// Appends a byte to a field of limited size; a full field keeps its length and takes the byte last.
void Append(std::string& field, char c, std::size_t limit)
{
    if (field.size() < limit)
    {
        field.push_back(c);
    }
    else if (!field.empty())
    {
        field.back() = c;
    }
}

void TrimTrailingBlanks(std::string& text)
{
    while (!text.empty() && IsBlank(text.back()))
    {
        text.pop_back();
    }
}

} // namespace

IniParser::IniParser(IniByteSource& source) : m_source(source) {}

bool IniParser::Get(char& byte)
{
    if (!m_pushedBack.empty())
    {
        byte = m_pushedBack.back();
        m_pushedBack.pop_back();
        return true;
    }
    return m_source.Next(byte);
}

void IniParser::PutBack(char byte)
{
    m_pushedBack.push_back(byte);
}

bool IniParser::SkipByteOrderMark()
{
    // Called after 0xEF: consumes BB BF, or puts back whatever followed.
    char second = 0;
    if (!Get(second))
    {
        return false;
    }
    if (second != '\xBB')
    {
        PutBack(second);
        return false;
    }
    char third = 0;
    if (!Get(third))
    {
        PutBack(second);
        return false;
    }
    if (third != '\xBF')
    {
        PutBack(third);
        PutBack(second);
        return false;
    }
    return true;
}

bool IniParser::Next(IniEntry& entry)
{
    entry = IniEntry{};
    char c = 0;
    for (;;)
    {
        if (!Get(c))
        {
            return false;
        }
        if (IsBlank(c) || c == kLineFeed)
        {
            continue;
        }
        if (c == '\xEF' && SkipByteOrderMark())
        {
            continue;
        }
        break;
    }
    if (c == '[')
    {
        ReadHeader(entry);
    }
    else if (c == ';')
    {
        entry.section = m_currentSection;
        entry.commentLine = 1;
        ReadToLineEnd(entry.comment);
    }
    else
    {
        ReadKeyLine(c, entry);
    }
    return true;
}

void IniParser::ReadHeader(IniEntry& entry)
{
    // The name runs to the first ']', line feeds included; an over-long one stops being read.
    std::string name;
    char c = 0;
    while (name.size() < kMaxSection && Get(c) && c != ']')
    {
        name.push_back(c);
    }
    if (!name.empty())
    {
        entry.section = name;
        m_currentSection = std::move(name);
    }
    ReadTrailingComment(false, 0, entry.comment);
    // "[]" with a comment carries nothing but the comment: it is a comment line.
    if (entry.section.empty() && !entry.comment.empty())
    {
        entry.section = m_currentSection;
        entry.commentLine = 1;
    }
}

void IniParser::ReadKeyLine(char first, IniEntry& entry)
{
    char c = first;
    bool more = true;
    // The key runs to a blank, '=' or the end of the line.
    while (more && !IsBlank(c) && c != '=' && c != kLineFeed)
    {
        Append(entry.key, c, kMaxKey);
        more = Get(c);
    }
    if (!entry.key.empty())
    {
        entry.section = m_currentSection;
    }
    if (!more)
    {
        return;
    }
    while (IsBlank(c))
    {
        if (!Get(c))
        {
            return;
        }
    }
    if (c != '=')
    {
        ReadTrailingComment(true, c, entry.comment);
        return;
    }
    char previous = '=';
    for (;;)
    {
        if (!Get(c))
        {
            return;
        }
        if (!IsBlank(c) && c != '=')
        {
            break;
        }
        previous = c;
    }
    if (c == kLineFeed)
    {
        return;
    }
    if (c == '"' || c == '\'')
    {
        ReadQuotedValue(c, entry);
        return;
    }
    ReadPlainValue(c, previous, entry);
}

void IniParser::ReadPlainValue(char first, char previous, IniEntry& entry)
{
    char c = first;
    // A ';' after a blank starts a comment; after any other byte it belongs to the value.
    while (c != kLineFeed && !(c == ';' && IsBlank(previous)))
    {
        Append(entry.value, c, kMaxValue);
        previous = c;
        if (!Get(c))
        {
            TrimTrailingBlanks(entry.value);
            return;
        }
    }
    TrimTrailingBlanks(entry.value);
    ReadTrailingComment(true, c, entry.comment);
}

void IniParser::ReadQuotedValue(char quote, IniEntry& entry)
{
    // Everything up to the same quote character, line feeds and blanks included.
    char c = 0;
    while (Get(c))
    {
        if (c == quote)
        {
            ReadTrailingComment(false, 0, entry.comment);
            return;
        }
        Append(entry.value, c, kMaxValue);
    }
}

void IniParser::ReadTrailingComment(bool haveFirst, char first, std::string& comment)
{
    char c = first;
    if (!haveFirst && !Get(c))
    {
        return;
    }
    for (;;)
    {
        if (c == kLineFeed)
        {
            return;
        }
        if (c == ';')
        {
            ReadToLineEnd(comment);
            return;
        }
        if (!Get(c))
        {
            return;
        }
    }
}

void IniParser::ReadToLineEnd(std::string& comment)
{
    char c = 0;
    while (Get(c) && c != kLineFeed)
    {
        Append(comment, c, kMaxComment);
    }
    // A CR LF line end leaves its CR behind.
    if (!comment.empty() && comment.back() == '\r')
    {
        comment.pop_back();
    }
}

} // namespace common::file
