/*
 * Helpers shared by the Ini tests. TextSource feeds a string to Ini::Parse one byte at a time,
 * Describe flattens the entries so they can be compared as strings, and WriteText captures what
 * Write produces.
 */
#pragma once

#include "libs/common/file/Ini.h"
#include "libs/common/file/IniParser.h"

#include <sstream>
#include <string>
#include <vector>

namespace initest
{

// A byte source over a text held in memory.
class TextSource : public common::file::IniByteSource
{
public:
    // Only a view is kept, so the text must outlive the source.
    explicit TextSource(std::string_view text) : m_text(text) {}
    // Returns false once every byte has been handed out, which is how parsing learns the input has
    // ended.
    bool Next(char& byte) override
    {
        if (m_position >= m_text.size())
        {
            return false;
        }
        byte = m_text[m_position++];
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

inline void ParseText(common::file::Ini& ini, std::string_view text)
{
    TextSource source(text);
    ini.Parse(source);
}

// The entries in a compact form: "#comment" for comment lines, "section|key|value|comment" otherwise.
inline std::vector<std::string> Describe(const common::file::Ini& ini)
{
    std::vector<std::string> lines;
    for (const common::file::IniEntry& entry : ini.GetEntries())
    {
        // A comment line shows only its comment. Other entries keep their empty fields, so a
        // header appears as "S|||".
        if (entry.IsComment())
        {
            lines.push_back("#" + entry.comment);
        }
        else
        {
            lines.push_back(entry.section + "|" + entry.key + "|" + entry.value + "|" + entry.comment);
        }
    }
    return lines;
}

inline std::string WriteText(const common::file::Ini& ini)
{
    std::ostringstream out;
    ini.Write(out);
    return out.str();
}

} // namespace initest
