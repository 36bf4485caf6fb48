#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace tools::device_simulator
{

// The device's file attributes (read-only, hidden, system, archive), kept by the simulator in a
// hidden file in the device's root folder, ".tarvessa_attributes": one line per change,
// "<attributes in hex> <path below the root with '/'>", where a later line overrides an earlier one
// for the same path and 0 removes the entry. Host permissions play no part, so a read-only file
// stays read-only for a process running as root.
//
// A change appends its line; once most lines are overridden, the file is written anew through a
// temporary file and a rename. The table read last is kept and read again only when the file is no
// longer the one read (another process changed it). So a call costs neither as much as the device
// holds read-only files (every installed file is one) nor a new file in place of the old at each
// change. One process at a time changes a device's attributes; the caller serialises access within
// the process.
class AttributeTable
{
public:
    explicit AttributeTable(std::string root);

    const std::string& Root() const { return m_root; }

    // The stored attributes of an entry; 0 when none are stored.
    std::uint32_t Get(const std::string& relative);

    // Stores the attributes an entry may carry (the others are dropped; 0 removes the entry).
    // False when the table cannot be written; the table is then read again at the next call.
    bool Set(const std::string& relative, std::uint32_t attributes);

    // The attributes the device keeps; everything else (directory, normal) is derived.
    static constexpr std::uint32_t kStoredMask = 0x1u | 0x2u | 0x4u | 0x20u;

private:
    // What tells one version of the file from another: a change appends (the size grows) or
    // replaces the file (a new inode); the time of the last change is compared too.
    struct FileVersion
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        time_t modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        bool operator==(const FileVersion&) const = default;
    };

    static FileVersion VersionOf(const struct stat& info);

    // Reads the file again when it is not the version read last.
    void Refresh();
    void Load();
    bool Append(const std::string& line);
    bool Rewrite();
    // Forgets what was read, so that the next call reads the file again.
    void Forget();

    std::string m_root;
    std::string m_file;
    std::map<std::string, std::uint32_t> m_entries;
    // The version of the file that m_entries reflect; nothing before the first read and after a
    // failed write. A missing file has the version of all zeros.
    std::optional<FileVersion> m_version;
    // The lines of the file, the overridden ones included.
    size_t m_lines = 0;
    // The file ends in a line cut off (a write that was interrupted): the next change rewrites it
    // rather than append to the broken line.
    bool m_brokenEnd = false;
};

} // namespace tools::device_simulator
