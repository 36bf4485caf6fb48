#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::demo_server
{

// One file of a demo package: where the wizard puts it and how many bytes it holds.
struct DemoFile
{
    std::string targetDir; // relative to the install folder, may be empty
    std::string path;      // relative to targetDir
    uint64_t size = 0;
};

struct DemoPackage
{
    std::string name;
    std::string version;
    std::string type; // the catalogue's type word
    bool required = false;
    bool recommended = false;
    std::string displayName;
    std::string description;
    std::vector<std::string> groups;
    std::string country;
    std::string mapFormat; // hexadecimal; with the two below only for maps
    std::string mapProvider;
    std::string mapRelease;
    std::vector<DemoFile> files;
};

struct DemoGroup
{
    std::string name;
    std::string type;
    bool requiredOne = false;
    std::string displayName;
    std::string description;
    std::string parent;
};

struct DemoCatalogue
{
    std::vector<DemoGroup> groups;
    std::vector<DemoPackage> packages;
};

// The demo's offer: the navigation application and its data, maps in nested regional groups, voices,
// a skin and a font, every file between a few hundred KiB and a few MiB.
DemoCatalogue MakeDemoCatalogue();

// The bytes of one demo file: a readable first line naming it, then pseudo-random bytes seeded by
// its location, so the same file always has the same content.
std::string MakeFileContent(const DemoFile& file);

// Where a file lies below the repository folder and below the server's root URL:
// "files/<version>/<targetDir>/<path>".
std::string RepositoryPath(const DemoPackage& package, const DemoFile& file);

// Writes every package file below `folder` (replacing what is there) and the catalogue "updates.xml"
// with the files' digests and download URLs that start with baseUrl (no trailing '/'). Returns an
// empty text on success, else what failed.
std::string WriteDemoRepository(const std::string& folder, const std::string& baseUrl);

// The same for any catalogue (a benchmark's large one).
std::string WriteRepository(const std::string& folder, const std::string& baseUrl,
                            const DemoCatalogue& catalogue);

// The MD5 digest of bytes, in lower-case hexadecimal.
std::string Md5Hex(const std::string& bytes);

} // namespace tools::demo_server
