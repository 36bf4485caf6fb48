#include "libs/common/file/Ini.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/IniParser.h"
#include "libs/common/string/NoCase.h"
#include "libs/platform/FileIo.h"
#include "libs/platform/WindowsError.h"

#include <boost/format.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <ostream>
#include <thread>

namespace common::file
{

namespace
{

constexpr int kOpenAttempts = 50;
constexpr std::chrono::milliseconds kOpenRetryDelay(10);

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return common::util::CompareNoCase(a.data(), a.size(), b.data(), b.size()) == 0;
}

// Whether the reader would not give the value back when written bare after "=" and, when afterTab is
// set, a tab: a ';' after a blank starts a comment, while right after '=' it belongs to the value.
bool NeedsQuotes(std::string_view value, bool afterTab = true)
{
    if (value.empty())
    {
        return false;
    }
    const char first = value.front();
    if (IsBlank(first) || first == '=' || first == '"' || first == '\'' || IsBlank(value.back()))
    {
        return true;
    }
    char previous = afterTab ? '\t' : '=';
    for (const char c : value)
    {
        if (c == '\n' || (c == ';' && IsBlank(previous)))
        {
            return true;
        }
        previous = c;
    }
    return false;
}

bool HoldsBothQuotes(std::string_view value)
{
    return value.find('"') != std::string_view::npos && value.find('\'') != std::string_view::npos;
}

// Whether some written form of the value reads back whole. A quoted value ends at the next quote
// character of its kind, so a value that needs quotes must leave one of the two free, unless it needs
// them only for a leading ';' and can be written right after the '='.
bool IsWritable(std::string_view value)
{
    return !NeedsQuotes(value) || !HoldsBothQuotes(value) || !NeedsQuotes(value, false);
}

// What follows the '=' of a key line: a tab and the value bare, or quoted when it needs quotes (with a
// quote character it does not hold), or, holding both, the value right after the '='.
std::string WrittenValue(const std::string& value)
{
    if (!NeedsQuotes(value))
    {
        return "\t" + value;
    }
    if (HoldsBothQuotes(value))
    {
        return value;
    }
    const char quote = value.find('"') == std::string::npos ? '"' : '\'';
    return "\t" + (quote + value + quote);
}

class FileByteSource : public IniByteSource
{
public:
    explicit FileByteSource(File& file) : m_file(file) {}
    bool Next(char& byte) override { return m_file.ReadChar(byte); }

private:
    File& m_file;
};

// The output device of the writer's stream: every write goes to the File.
class FileSink
{
public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    explicit FileSink(File& file) : m_file(&file) {}

    std::streamsize write(const char* bytes, std::streamsize n)
    {
        if (!m_file->Write(bytes, static_cast<std::uint64_t>(n)))
        {
            throw std::ios_base::failure("write failed");
        }
        return n;
    }

private:
    File* m_file;
};

} // namespace

std::size_t IniKeyHash::operator()(const IniKey& key) const
{
    const std::uint32_t hash =
        common::util::CombineHashes(common::util::HashNoCase(key.section.data(), key.section.size()),
                                    common::util::HashNoCase(key.key.data(), key.key.size()));
    return hash ^ static_cast<std::size_t>(key.commentLine * 0x9E3779B97F4A7C15ull);
}

bool IniKeyEqual::operator()(const IniKey& a, const IniKey& b) const
{
    return a.commentLine == b.commentLine && EqualNoCase(a.section, b.section) && EqualNoCase(a.key, b.key);
}

Ini::Ini() = default;

Ini::~Ini() = default;

void Ini::SetFileName(common::string::BasicStringRef path)
{
    m_file.Close();
    m_file.SetPath(path);
}

bool Ini::Load()
{
    if (m_file.GetPath()[0] == '\0')
    {
        return false;
    }
    m_entries.clear();
    bool openedHere = false;
    if (!m_file.IsOpen())
    {
        // A file that another program holds may open a moment later; a missing one will not.
        for (int attempt = 0; attempt < kOpenAttempts && !openedHere; ++attempt)
        {
            if (attempt > 0)
            {
                std::this_thread::sleep_for(kOpenRetryDelay);
            }
            openedHere = m_file.privOpen(File::kModeRead);
            const std::uint32_t error = m_file.GetLastError();
            if (!openedHere &&
                (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND))
            {
                break;
            }
        }
        if (!openedHere)
        {
            m_modified = false;
            return false;
        }
    }
    m_file.Rewind();
    FileByteSource source(m_file);
    Parse(source);
    // ReadChar stops at the end of the file or at a read error; only the first is a complete read.
    const bool complete = m_file.IsEndOfFile();
    if (openedHere)
    {
        m_file.Close();
    }
    return complete;
}

void Ini::Parse(IniByteSource& source)
{
    m_entries.clear();
    IniParser parser(source);
    IniEntry entry;
    Sequence& sequence = m_entries.get<ByOrder>();
    while (parser.Next(entry))
    {
        if (entry.IsComment())
        {
            entry.commentLine = ++m_lastCommentLine;
        }
        sequence.push_back(std::move(entry));
    }
    m_modified = false;
}

bool Ini::Save()
{
    if (!m_modified)
    {
        return true;
    }
    bool openedHere = false;
    if (!m_file.IsOpen())
    {
        if (!m_file.privOpen(File::kModeReadWrite))
        {
            return false;
        }
        openedHere = true;
    }
    bool written = m_file.Seek(0, 0) == std::streampos(0);
    if (written)
    {
        try
        {
            boost::iostreams::stream<FileSink> out(m_file);
            written = Write(out);
            out.close();
        }
        catch (const std::exception&)
        {
            written = false;
        }
    }
    // The rewritten content may be shorter than the old one: cut the file behind it, through the handle
    // that wrote it.
    if (written && !m_file.SetEndOfFile())
    {
        LOG_ERROR(common::debug::channels::File, "Cannot cut \"%s\" to its new length") % m_file.GetPath();
        written = false;
    }
    if (written)
    {
        m_file.GetSize();
        m_modified = false;
    }
    if (openedHere)
    {
        m_file.Close();
    }
    return written;
}

bool Ini::Write(std::ostream& out) const
{
    // Checked before anything is written, so that a refused save leaves the file as it was.
    for (const IniEntry& entry : GetEntries())
    {
        if (!IsWritable(entry.value))
        {
            LOG_ERROR(common::debug::channels::File,
                      "The value of [%s] %s holds both quote characters and needs quotes: it cannot be written") %
                entry.section % entry.key;
            return false;
        }
    }
    // The section that a key line written now would fall into when the text is read back.
    std::string_view inEffect;
    for (const IniEntry& entry : GetEntries())
    {
        if (entry.IsComment())
        {
            out << boost::format(";%s\r\n") % entry.comment;
        }
        else if (!entry.section.empty() && entry.key.empty())
        {
            if (entry.comment.empty())
            {
                out << boost::format("\r\n[%s]\r\n") % entry.section;
            }
            else
            {
                out << boost::format("\r\n[%s]\t\t;%s\r\n") % entry.section % entry.comment;
            }
            inEffect = entry.section;
        }
        else
        {
            // A key whose section's header was a repeated one (dropped on reading) follows another
            // section's entries: name its section again, so that it is read back where it belongs.
            if (!entry.key.empty() && !entry.section.empty() && !EqualNoCase(entry.section, inEffect))
            {
                out << boost::format("\r\n[%s]\r\n") % entry.section;
                inEffect = entry.section;
            }
            if (entry.comment.empty())
            {
                out << boost::format("%s\t\t=%s\r\n") % entry.key % WrittenValue(entry.value);
            }
            else
            {
                out << boost::format("%s\t\t=%s\t\t;%s\r\n") % entry.key % WrittenValue(entry.value) %
                           entry.comment;
            }
        }
        if (!out)
        {
            return false;
        }
    }
    out.flush();
    return static_cast<bool>(out);
}

Ini::Lookup Ini::Get(common::string::BasicStringRef section, common::string::BasicStringRef key) const
{
    const auto& byKey = m_entries.get<ByKey>();
    const auto it = byKey.find(IniKey{section.view(), key.view(), 0});
    if (it == byKey.end())
    {
        return {};
    }
    return {it->value.c_str(), it->value.size(), true};
}

bool Ini::Set(common::string::BasicStringRef section, common::string::BasicStringRef key,
              common::string::BasicStringRef value)
{
    m_modified = true;
    auto& byKey = m_entries.get<ByKey>();
    const auto existing = byKey.find(IniKey{section.view(), key.view(), 0});
    if (existing != byKey.end())
    {
        byKey.modify(existing, [&value](IniEntry& entry) { entry.value = value.to_string(); });
        return true;
    }
    Sequence& sequence = m_entries.get<ByOrder>();
    IniEntry entry{section.to_string(), key.to_string(), value.to_string(), {}, 0};
    if (sequence.empty())
    {
        if (!section.empty())
        {
            Insert(sequence.end(), IniEntry{section.to_string(), {}, {}, {}, 0});
        }
        Insert(sequence.end(), std::move(entry));
        return true;
    }
    const IniEntry* header = FindSection(section);
    if (header == nullptr)
    {
        Insert(sequence.end(), IniEntry{section.to_string(), {}, {}, {}, 0});
        Insert(sequence.end(), std::move(entry));
        return true;
    }
    // Join the end of the section's block: after its last header or key line, so that comment lines
    // that end the block stay with what follows them.
    auto walk = sequence.iterator_to(*header);
    auto position = sequence.end();
    bool sawEntry = false;
    for (; walk != sequence.end() && EqualNoCase(walk->section, section.view()); ++walk)
    {
        if (!walk->IsComment())
        {
            position = std::next(walk);
            sawEntry = true;
        }
    }
    Insert(sawEntry ? position : walk, std::move(entry));
    return true;
}

const IniEntry& Ini::Add(common::string::BasicStringRef section, common::string::BasicStringRef key,
                         common::string::BasicStringRef value, common::string::BasicStringRef comment)
{
    m_modified = true;
    Sequence& sequence = m_entries.get<ByOrder>();
    IniEntry entry{section.to_string(), key.to_string(), value.to_string(), comment.to_string(), 0};
    if (section.empty() && key.empty() && value.empty() && !comment.empty())
    {
        entry.commentLine = ++m_lastCommentLine;
    }
    auto position = sequence.end();
    if (!section.empty() && !key.empty() && FindSection(section) == nullptr)
    {
        Insert(sequence.end(), IniEntry{section.to_string(), {}, {}, {}, 0});
    }
    else if (section.empty() && !key.empty())
    {
        // A key outside every section must stand above the first header to be read back as such.
        position =
            std::find_if(sequence.begin(), sequence.end(), [](const IniEntry& e) { return e.IsHeader(); });
    }
    return *Insert(position, std::move(entry));
}

const IniEntry* Ini::FindSection(common::string::BasicStringRef section) const
{
    if (section.empty())
    {
        return m_entries.empty() ? nullptr : &GetEntries().front();
    }
    const auto& byKey = m_entries.get<ByKey>();
    const auto it = byKey.find(IniKey{section.view(), {}, 0});
    return it == byKey.end() ? nullptr : &*it;
}

Ini::Sequence::iterator Ini::Insert(Sequence::iterator position, IniEntry entry)
{
    return m_entries.get<ByOrder>().insert(position, std::move(entry)).first;
}

std::unique_ptr<common::util::StringTable> Ini::MakeTable() const
{
    auto table = std::make_unique<common::util::StringTable>(3);
    table->SetColumnCrc(kNameColumn, 0);
    table->SetColumnCrc(kValueColumn, 1);
    table->SetColumnCrc(kPathColumn, 2);
    for (const IniEntry& entry : GetEntries())
    {
        if (entry.key.empty() || entry.section == "MAPMARKS")
        {
            continue;
        }
        auto row = table->AddRow();
        row[0] = (boost::format("[%s]:%s") % entry.section % entry.key).str();
        row[1] = entry.value;
        row[2] = entry.section + ";" + entry.key;
    }
    return table;
}

const common::ui::PropertyTable& Ini::GetProperties() const
{
    static const common::ui::PropertyTable properties(
        {{kEntriesProperty, [](const common::ui::IModel& model)
          { return common::ui::PropertyValue(static_cast<const Ini&>(model).MakeTable()); }}});
    return properties;
}

void Ini::FillDefaults() {}

} // namespace common::file
