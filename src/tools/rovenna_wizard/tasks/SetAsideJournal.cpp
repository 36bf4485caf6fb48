#include "tools/rovenna_wizard/tasks/SetAsideJournal.h"

#include "updaterlib/CataloguePath.h"

#include <charconv>

namespace SetAsideJournal
{

namespace
{

void AppendField(std::string& text, const std::string& field)
{
    text += '\t';
    for (const char c : field)
    {
        switch (c)
        {
        case '\\':
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
        }
    }
}

// The fields of one line, unescaped; false for a line that is not well formed.
bool SplitLine(const std::string& line, std::vector<std::string>& fields)
{
    fields.assign(1, std::string());
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '\t')
        {
            fields.emplace_back();
            continue;
        }
        if (c != '\\')
        {
            fields.back() += c;
            continue;
        }
        if (++i == line.size())
        {
            return false;
        }
        switch (line[i])
        {
        case '\\':
            fields.back() += '\\';
            break;
        case 't':
            fields.back() += '\t';
            break;
        case 'n':
            fields.back() += '\n';
            break;
        case 'r':
            fields.back() += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

std::string Write(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries)
    {
        text += 'P';
        AppendField(text, std::to_string(entry.packageId));
        AppendField(text, entry.name);
        AppendField(text, entry.version);
        text += '\n';
        for (const File& file : entry.files)
        {
            text += 'F';
            AppendField(text, file.folder);
            AppendField(text, file.path);
            text += '\n';
        }
    }
    return text;
}

std::vector<Entry> Parse(const std::string& text)
{
    std::vector<Entry> entries;
    if (text.size() > kMaxBytes)
    {
        return entries;
    }
    // A package whose lines are not all sound is left out whole: putting back only some of its files
    // would not make it whole.
    bool sound = false;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            // A line without its end was cut off: a file line leaves its package short, a package line
            // names a package that has nothing yet.
            if (sound && text[start] != 'P')
            {
                entries.pop_back();
            }
            break;
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const bool split = SplitLine(line, fields);
        if (!line.empty() && line[0] == 'P')
        {
            // A package line that is not sound is left out with its files.
            Entry entry;
            sound = split && fields.size() == 4 && fields[0] == "P" && !fields[2].empty();
            if (sound)
            {
                const std::string& id = fields[1];
                const auto parsed = std::from_chars(id.data(), id.data() + id.size(), entry.packageId);
                sound = parsed.ec == std::errc() && parsed.ptr == id.data() + id.size();
            }
            if (sound)
            {
                entry.name = fields[2];
                entry.version = fields[3];
                entries.push_back(std::move(entry));
            }
            continue;
        }
        if (!sound)
        {
            continue;
        }
        if (split && fields.size() == 3 && fields[0] == "F" &&
            updaterlib::IsSafeFilePlace(fields[1], fields[2]))
        {
            entries.back().files.push_back({fields[1], fields[2]});
            continue;
        }
        entries.pop_back();
        sound = false;
    }
    return entries;
}

} // namespace SetAsideJournal
