/*
 * Names the run's files on the target from a random hex token and turns the journal into
 * tab-separated text and back. Write emits each run as a T line, then its installs with their E
 * lines, then its old versions with their F lines, and closes with a Z line holding the line
 * count. Parse splits and unescapes each line and attaches places to the last package of the right
 * list. Parse rejects the whole text at the first line it cannot place. A text whose first line
 * starts with 'P' is handed to the earlier wizard's reader instead.
 */
#include "tools/rovenna_wizard/tasks/TargetJournal.h"

#include "libs/common/string/HexToken.h"
#include "updaterlib/CataloguePath.h"

#include <charconv>

namespace TargetJournal
{

namespace
{

// Both suffixes begin with '~', which ParseMadeName strips to find the token before them.
constexpr std::string_view kPartialSuffix = "~part";
constexpr std::string_view kAsideSuffix = "~old";

void AppendField(std::string& text, const std::string& field)
{
    // Every field, even the first, is preceded by a tab, so SplitLine's field 0 is the kind letter
    // alone.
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

void AppendLine(std::string& text, char kind, std::initializer_list<std::string> fields)
{
    text += kind;
    for (const std::string& field : fields)
    {
        AppendField(text, field);
    }
    text += '\n';
}

// The fields of one line, unescaped (the first is the kind); false for a line that is not well formed.
bool SplitLine(std::string_view line, std::vector<std::string>& fields)
{
    // Starts with one empty field for the kind; each tab opens the next field, so "T\tab" gives
    // {"T", "ab"} and a trailing tab gives an empty last field.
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
        // A backslash must be followed by one of the four escape letters; a lone one at the end or
        // an unknown one makes the line malformed.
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

bool ParseNumber(const std::string& text, std::int32_t& number)
{
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be consumed: "12x" or "" fails, and a value beyond int32 fails with
    // result_out_of_range.
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

// A package line: kind, row id, a name that is not empty, version.
std::optional<Package> ParsePackage(const std::vector<std::string>& fields)
{
    Package package;
    // The row id must parse; the version may be empty.
    if (fields.size() != 4 || fields[2].empty() || !ParseNumber(fields[1], package.id))
    {
        return std::nullopt;
    }
    package.name = fields[2];
    package.version = fields[3];
    return package;
}

std::optional<Place> ParsePlace(const std::vector<std::string>& fields)
{
    // The place is accepted only if updaterlib::IsSafeFilePlace accepts its folder and path.
    if (fields.size() != 3 || !updaterlib::IsSafeFilePlace(fields[1], fields[2]))
    {
        return std::nullopt;
    }
    return Place{fields[1], fields[2]};
}

// The lines of the text, each without its end; nothing when the last line has no end (cut off).
std::optional<std::vector<std::string_view>> Lines(std::string_view text)
{
    // An empty text gives no lines, which Parse rejects.
    std::vector<std::string_view> lines;
    while (!text.empty())
    {
        // Any trailing bytes without a line end mean the file was cut off mid-write.
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
        {
            return std::nullopt;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A journal of an earlier wizard: "P" lines, each followed by the "F" lines of its files.
std::optional<std::vector<Run>> ParseEarlier(const std::vector<std::string_view>& lines)
{
    // All P lines go into one tokenless run, because the earlier format names no runs.
    Run run;
    std::vector<std::string> fields;
    for (const std::string_view line : lines)
    {
        if (!SplitLine(line, fields))
        {
            return std::nullopt;
        }
        if (fields[0] == "P")
        {
            std::optional<Package> package = ParsePackage(fields);
            if (!package)
            {
                return std::nullopt;
            }
            run.replaced.push_back(std::move(*package));
            continue;
        }
        // Anything but P or F, or an F before any P, makes the journal unreadable.
        std::optional<Place> place = fields[0] == "F" ? ParsePlace(fields) : std::nullopt;
        if (!place || run.replaced.empty())
        {
            return std::nullopt;
        }
        run.replaced.back().places.push_back(std::move(*place));
    }
    return std::vector<Run>{std::move(run)};
}

} // namespace

std::string NewToken()
{
    return common::string::RandomHexToken(kTokenLength);
}

bool IsToken(std::string_view text)
{
    return common::string::IsHexToken(text, kTokenLength);
}

std::string PartialName(const std::string& path, const std::string& token)
{
    // Example: "bin/a.dll" with token "0123456789abcdef" gives "bin/a.dll.0123456789abcdef~part".
    return path + "." + token + std::string(kPartialSuffix);
}

std::string AsideName(const std::string& path, const std::string& token)
{
    // Only the aside name has a tokenless form, matching the earlier wizard's "<name>~old"; a
    // partial name is always made with a token.
    return token.empty() ? path + std::string(kAsideSuffix) : path + "." + token + std::string(kAsideSuffix);
}

std::optional<MadeName> ParseMadeName(std::string_view fileName)
{
    MadeName made;
    std::string_view rest = fileName;
    if (rest.ends_with(kAsideSuffix))
    {
        made.aside = true;
        rest.remove_suffix(kAsideSuffix.size());
    }
    else if (rest.ends_with(kPartialSuffix))
    {
        rest.remove_suffix(kPartialSuffix.size());
    }
    else
    {
        return std::nullopt;
    }
    // At least one character of the original name, a dot and a full token must come before the
    // suffix. Example: "a.0123456789abcdef~old" passes with original "a", while
    // ".0123456789abcdef~old" is too short.
    if (rest.size() < kTokenLength + 2 || rest[rest.size() - kTokenLength - 1] != '.' ||
        !IsToken(rest.substr(rest.size() - kTokenLength)))
    {
        return std::nullopt;
    }
    made.token = rest.substr(rest.size() - kTokenLength);
    made.original = rest.substr(0, rest.size() - kTokenLength - 1);
    return made;
}

std::string Write(const std::vector<Run>& runs)
{
    std::string text;
    // The counter skips the Z line itself, so Z holds the index that line will have; Parse
    // compares it with that index.
    std::size_t lines = 0;
    const auto line = [&](char kind, std::initializer_list<std::string> fields)
    {
        AppendLine(text, kind, fields);
        ++lines;
    };
    for (const Run& run : runs)
    {
        line('T', {run.token});
        for (const Package& install : run.installs)
        {
            line('I', {std::to_string(install.id), install.name, install.version});
            for (const Place& place : install.places)
            {
                line('E', {place.folder, place.path});
            }
        }
        for (const Package& old : run.replaced)
        {
            line('R', {std::to_string(old.id), old.name, old.version});
            for (const Place& place : old.places)
            {
                line('F', {place.folder, place.path});
            }
        }
    }
    // With no runs the text is just the end line with 0, which Parse reads back as an empty list.
    AppendLine(text, 'Z', {std::to_string(lines)});
    return text;
}

std::optional<std::vector<Run>> Parse(const std::string& text)
{
    // The size is checked before splitting, so an oversized file is never scanned.
    if (text.size() > kMaxBytes)
    {
        return std::nullopt;
    }
    const std::optional<std::vector<std::string_view>> lines = Lines(text);
    if (!lines || lines->empty())
    {
        return std::nullopt;
    }
    // A journal of this format always begins with T or Z, so a leading 'P' can only be the earlier
    // format.
    if (lines->front().starts_with('P'))
    {
        return ParseEarlier(*lines);
    }
    std::vector<Run> runs;
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < lines->size(); ++i)
    {
        if (!SplitLine((*lines)[i], fields))
        {
            return std::nullopt;
        }
        const std::string& kind = fields[0];
        if (kind == "Z")
        {
            std::int32_t count = -1;
            // Z must be the last line and its count must equal its own index. Lines lost from the
            // middle, or text after the end, are caught here.
            const bool last = i + 1 == lines->size();
            if (!last || fields.size() != 2 || !ParseNumber(fields[1], count) ||
                static_cast<std::size_t>(count) != i)
            {
                return std::nullopt;
            }
            return runs;
        }
        if (kind == "T")
        {
            // No token: a run of an earlier wizard that is not settled yet.
            if (fields.size() != 2 || (!fields[1].empty() && !IsToken(fields[1])))
            {
                return std::nullopt;
            }
            runs.push_back(Run{fields[1], {}, {}});
            continue;
        }
        // Package and place lines before the first T have no run to join.
        if (runs.empty())
        {
            return std::nullopt;
        }
        Run& run = runs.back();
        if (kind == "I" || kind == "R")
        {
            std::optional<Package> package = ParsePackage(fields);
            if (!package)
            {
                return std::nullopt;
            }
            (kind == "I" ? run.installs : run.replaced).push_back(std::move(*package));
            continue;
        }
        // A free place belongs to the install just before it, a kept file to the old version before it.
        std::optional<Place> place = kind == "E" || kind == "F" ? ParsePlace(fields) : std::nullopt;
        std::vector<Package>& owners = kind == "E" ? run.installs : run.replaced;
        // E lines must come before the run's first R line, the order Write uses, because an E
        // joins the last install only while no old version has started.
        if (!place || owners.empty() || (kind == "E" && !run.replaced.empty()))
        {
            return std::nullopt;
        }
        owners.back().places.push_back(std::move(*place));
    }
    // No end line: cut off.
    return std::nullopt;
}

} // namespace TargetJournal
