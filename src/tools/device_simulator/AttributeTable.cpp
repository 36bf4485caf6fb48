/*
 * Keeps a per-device map from relative path to stored attribute bits, backed by a text file in the
 * device root with one line per change. Get and Set first call Refresh, which compares the file's
 * stat identity with the one recorded at the last read, append or rewrite. It reloads only on a
 * mismatch. Set appends one line per change, and it rewrites the whole file through a temporary
 * file and a rename once overridden lines pile up or the file ends in a cut-off line. A failed
 * write drops the recorded version, so the file is read again.
 */
#include "tools/device_simulator/AttributeTable.h"

#include "tools/device_simulator/HostDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace tools::device_simulator
{
namespace
{

// Below this many lines the file is never rewritten: a few overridden lines cost nothing.
constexpr size_t kLinesKeptAnyway = 64;

bool WriteText(int fd, const std::string& text)
{
    size_t done = 0;
    return WriteAll(fd, text.data(), text.size(), done);
}

std::string Line(const std::string& relative, std::uint32_t attributes)
{
    char value[16];
    // The value is written in hex without padding, then a blank: attributes 0x21 and "Docs/a.txt"
    // give "21 Docs/a.txt".
    std::snprintf(value, sizeof value, "%x ", static_cast<unsigned>(attributes));
    return value + relative + '\n';
}

} // namespace

AttributeTable::AttributeTable(std::string root)
    : m_root(std::move(root)), m_file(m_root + "/.tarvessa_attributes")
{
}

std::uint32_t AttributeTable::Get(const std::string& relative)
{
    Refresh();
    const auto it = m_entries.find(relative);
    return it == m_entries.end() ? 0 : it->second;
}

bool AttributeTable::Set(const std::string& relative, std::uint32_t attributes)
{
    Refresh();
    attributes &= kStoredMask;
    const auto it = m_entries.find(relative);
    // An unchanged value writes nothing. This also covers clearing an entry that was never stored,
    // so the erase below only runs with an iterator to an existing entry.
    if ((it == m_entries.end() ? 0 : it->second) == attributes)
    {
        return true;
    }
    if (attributes == 0)
    {
        m_entries.erase(it);
    }
    else
    {
        m_entries[relative] = attributes;
    }
    // The count is taken after the change. With 10 entries, the rewrite comes once the file holds
    // 84 lines, which keeps the file within a bounded multiple of its live entries.
    const bool rewrite = m_brokenEnd || m_lines >= 2 * m_entries.size() + kLinesKeptAnyway;
    if (!(rewrite ? Rewrite() : Append(Line(relative, attributes))))
    {
        // m_entries already holds the new value, which the file may lack; forgetting the version
        // makes the next call reload from the file.
        Forget();
        return false;
    }
    return true;
}

AttributeTable::FileVersion AttributeTable::VersionOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

void AttributeTable::Refresh()
{
    struct stat info
    {
    };
    // A missing file is an empty table, with the version of all zeros.
    const FileVersion current = ::stat(m_file.c_str(), &info) == 0 ? VersionOf(info) : FileVersion{};
    // An unset m_version never equals current, so the first call always loads.
    if (m_version != current)
    {
        Load();
    }
}

void AttributeTable::Load()
{
    m_entries.clear();
    m_lines = 0;
    m_brokenEnd = false;
    m_version = FileVersion{};
    const HostDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0)
    {
        return;
    }
    std::string text;
    char chunk[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    // The version is the one read up to: a change made meanwhile makes the next call read again.
    m_version = VersionOf(info);
    // The bytes actually read are used rather than st_size. So a file that grew during the read
    // compares unequal next time and is loaded again.
    m_version->size = static_cast<off_t>(text.size());
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
    {
        ++m_lines;
        const std::string_view line(text.data() + start, end - start);
        const size_t blank = line.find(' ');
        // Lines with no blank, a leading blank or nothing after the blank are counted but ignored.
        if (blank == std::string_view::npos || blank == 0 || blank + 1 == line.size())
        {
            continue;
        }
        std::uint32_t value = 0;
        if (std::from_chars(line.data(), line.data() + blank, value, 16).ec != std::errc())
        {
            continue;
        }
        const std::string path(line.substr(blank + 1));
        // Later lines override earlier ones; a value with no stored bits, such as "0 a.txt",
        // removes the path.
        if ((value & kStoredMask) == 0)
        {
            m_entries.erase(path);
        }
        else
        {
            m_entries[path] = value & kStoredMask;
        }
    }
    // Text after the last newline is a partial line: it is neither counted in m_lines nor parsed.
    m_brokenEnd = start < text.size();
}

bool AttributeTable::Append(const std::string& line)
{
    const HostDescriptor fd(::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    struct stat info
    {
    };
    if (fd.Get() < 0 || !WriteText(fd.Get(), line) || ::fstat(fd.Get(), &info) != 0)
    {
        return false;
    }
    // The version is taken after this process's own write, so the next Refresh does not reload
    // what is already in memory.
    m_version = VersionOf(info);
    ++m_lines;
    return true;
}

bool AttributeTable::Rewrite()
{
    std::string text;
    for (const auto& [path, value] : m_entries)
    {
        text += Line(path, value);
    }
    const std::string temporary = m_file + ".tmp";
    {
        // The inner scope closes the temporary before the rename puts it in place of the table,
        // which gives the table a new inode and so a new version.
        const HostDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.Get() < 0 || !WriteText(fd.Get(), text))
        {
            return false;
        }
    }
    struct stat info
    {
    };
    if (std::rename(temporary.c_str(), m_file.c_str()) != 0 || ::stat(m_file.c_str(), &info) != 0)
    {
        return false;
    }
    m_version = VersionOf(info);
    // After a rewrite every line is live, so the count starts again from the entry count.
    m_lines = m_entries.size();
    m_brokenEnd = false;
    return true;
}

void AttributeTable::Forget()
{
    m_version.reset();
}

} // namespace tools::device_simulator
