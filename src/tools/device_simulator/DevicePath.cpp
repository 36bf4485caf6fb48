/*
 * Maps device paths onto the host folder that stands for the device's root, and lists host folders
 * as the device shows them. ResolveDevicePath splits on either separator, checks every component
 * and refuses the reserved names at the root. It then walks the host tree one component at a time
 * with a lookup that ignores case, recording the stored spelling of each name it finds. Host
 * entries are examined with lstat, so symbolic links and special files are neither followed nor
 * listed.
 */
#include "tools/device_simulator/DevicePath.h"

#include "tools/device_simulator/DeviceErrors.h"
#include "tools/device_simulator/DeviceText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tools::device_simulator
{
namespace
{

// A limit on the UTF-8 bytes of one component, not on its characters.
constexpr size_t kMaxNameBytes = 255;

enum class EntryKind
{
    Missing,
    File,
    Folder,
    Unusable // a symbolic link or special file: never followed, never replaced
};

struct FoundEntry
{
    std::string name;
    EntryKind kind = EntryKind::Missing;
};

EntryKind KindOf(const std::string& hostPath)
{
    struct stat info
    {
    };
    // lstat rather than stat keeps a link from being taken for the file or folder it points to.
    if (::lstat(hostPath.c_str(), &info) != 0)
    {
        return EntryKind::Missing;
    }
    if (S_ISREG(info.st_mode))
    {
        return EntryKind::File;
    }
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Unusable;
}

// Looks a name up in a host folder ignoring case; an exact match wins over others.
FoundEntry FindEntry(const std::string& folder, const std::string& name)
{
    // The exact spelling is tried first with a single lstat; the folder is scanned only when that
    // name is absent.
    const std::string exact = folder + "/" + name;
    if (const EntryKind kind = KindOf(exact); kind != EntryKind::Missing)
    {
        return {name, kind};
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
    {
        return {name, EntryKind::Missing};
    }
    // A name missing from the folder is looked for in every entry: no allocation per entry.
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string_view candidate = entry->d_name;
        // Among several case variants, the bytewise smallest wins, so the result does not depend
        // on readdir order: "README.TXT" is chosen over "ReadMe.txt".
        if (SameFoldedName(candidate, name) && (!best || candidate < *best))
        {
            best = std::string(candidate);
        }
    }
    if (!best)
    {
        return {name, EntryKind::Missing};
    }
    return {*best, KindOf(folder + "/" + *best)};
}

bool IsValidComponent(const std::string& name, bool allowWildcard)
{
    if (name.size() > kMaxNameBytes)
    {
        return false;
    }
    for (const char c : name)
    {
        // Backslash and slash never reach here, since they are separators; control characters and
        // < > : " | are refused in any component.
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>:\"|").find(c) != std::string_view::npos)
        {
            return false;
        }
        if (!allowWildcard && (c == '*' || c == '?'))
        {
            return false;
        }
    }
    return true;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char c : path)
    {
        if (c == '\\' || c == '/')
        {
            // Empty components from repeated separators and "." are dropped: "\a\.\b//c" gives a,
            // b and c, and an empty path gives no parts, which is the root.
            if (!current.empty() && current != ".")
            {
                parts.push_back(current);
            }
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty() && current != ".")
    {
        parts.push_back(current);
    }
    return parts;
}

} // namespace

bool IsReservedName(std::string_view name)
{
    static const std::u32string reserved = FoldName(".tarvessa_attributes");
    const std::u32string folded = FoldName(name);
    // A prefix match, so names that begin with the reserved name, such as the ".tmp" file
    // AttributeTable writes, are reserved too.
    return folded.compare(0, reserved.size(), reserved) == 0;
}

bool IsShownName(std::string_view name, bool isRoot)
{
    // Names that are not valid UTF-8 are hidden, because they cannot be converted to the device's
    // UTF-16.
    return name != "." && name != ".." && !(isRoot && IsReservedName(name)) && Utf8ToUtf16(name).has_value();
}

std::uint32_t ResolveDevicePath(const std::string& root, const char16_t* path, bool allowWildcard,
                                ResolvedPath& out)
{
    const auto utf8 = Utf16ToUtf8(path);
    if (!utf8)
    {
        return ERROR_INVALID_NAME;
    }
    const std::vector<std::string> parts = SplitPath(*utf8);
    // Every name is checked before any is looked up, so a bad name is refused wherever it stands.
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (parts[i] == ".." || !IsValidComponent(parts[i], allowWildcard && i + 1 == parts.size()))
        {
            return ERROR_INVALID_NAME;
        }
    }
    // Reserved names are refused only as the first component, where the attribute table lives.
    if (!parts.empty() && IsReservedName(parts.front()))
    {
        return ERROR_ACCESS_DENIED;
    }
    // The walk starts at the root as an existing folder, with an empty relative path and name.
    out = ResolvedPath{root, {}, {}, true, true};
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const bool last = i + 1 == parts.size();
        // A component below a file, as in "\a.txt\b", makes the path not found.
        if (!out.isDirectory)
        {
            return ERROR_PATH_NOT_FOUND;
        }
        const bool wildcard = parts[i].find_first_of("*?") != std::string::npos;
        // A wildcard component is not looked up; it is kept as written and marked as not existing.
        const FoundEntry found =
            wildcard ? FoundEntry{parts[i], EntryKind::Missing} : FindEntry(out.host, parts[i]);
        if (found.kind == EntryKind::Unusable)
        {
            return ERROR_ACCESS_DENIED;
        }
        out.host += "/" + found.name;
        out.relative += (out.relative.empty() ? "" : "/") + found.name;
        out.name = found.name;
        out.exists = found.kind != EntryKind::Missing;
        out.isDirectory = found.kind == EntryKind::Folder;
        // A missing last component still succeeds, with exists false; a missing folder on the way
        // fails.
        if (!out.exists && !last)
        {
            return ERROR_PATH_NOT_FOUND;
        }
    }
    return ERROR_SUCCESS;
}

std::vector<FolderEntry> ListFolder(const std::string& hostFolder, bool isRoot)
{
    std::vector<FolderEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostFolder.c_str()), ::closedir);
    if (!dir)
    {
        // A folder that cannot be opened lists as empty.
        return entries;
    }
    while (const dirent* entry = ::readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (!IsShownName(name, isRoot))
        {
            continue;
        }
        const EntryKind kind = KindOf(hostFolder + "/" + name);
        if (kind == EntryKind::File || kind == EntryKind::Folder)
        {
            entries.push_back({name, kind == EntryKind::Folder});
        }
    }
    // Entries are sorted by the byte order of their stored names, not by folded name.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

} // namespace tools::device_simulator
