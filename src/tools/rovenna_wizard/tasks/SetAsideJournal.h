#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The list, kept on the target beside the package database, of the old package versions whose files
// a process keeps aside while their new versions are installed. It is on the target before the first
// file is put aside and goes once every kept file is back in its place or deleted: should the process
// be killed meanwhile, the next start learns from it which files to put back and which package to
// record as installed again.
//
// The text has one line per package ("P", its row id, name and version) followed by one line per
// file ("F", target folder and file path), fields separated by tabs; '\', tab and line breaks in a
// field are escaped with '\'. The file comes from the target: Parse keeps only well-formed entries
// whose files stay inside the install folder.
namespace SetAsideJournal
{

// "packages-aside": a name that no catalogue file may take (it begins like the database's own files).
inline constexpr const char* kFileName = "packages-aside";
// A longer file is not read.
inline constexpr std::uint64_t kMaxBytes = 4u << 20;

struct File
{
    std::string folder; // the target folder below the install folder
    std::string path;   // the file path in it

    bool operator==(const File&) const = default;
};

struct Entry
{
    std::int32_t packageId = -1;
    std::string name;
    std::string version;
    std::vector<File> files;

    bool operator==(const Entry&) const = default;
};

std::string Write(const std::vector<Entry>& entries);
std::vector<Entry> Parse(const std::string& text);

} // namespace SetAsideJournal
