#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What the end-to-end rigs serve and check: package files with reproducible bodies, the update
// catalogue "updates.xml" that names them with their real digests, and a read-only look into a package
// database. Only ServeCatalogue needs the loopback server; nothing here uses the test framework, so
// that programs driven by the tests can use it too.
namespace test_support
{

class LoopbackHttpServer;

// One file of a served package: its folder below the install folder, its name and its bytes.
struct ServedFile
{
    std::string folder;
    std::string name;
    std::string body;
};

struct ServedPackage
{
    std::string name;
    std::string version;
    std::string type;
    std::vector<ServedFile> files;
    // The name the package list shows; the package's own name when empty.
    std::string displayName{};
};

// A group the catalogue declares.
struct CatalogueGroup
{
    std::string name;
    std::string type;
    std::string displayName;
};

// The name of the group a package is listed in.
using GroupOf = std::function<std::string(const ServedPackage&)>;
// The URL a file is downloaded from.
using FileUrl = std::function<std::string(const ServedPackage&, const ServedFile&)>;

std::string Md5Hex(const std::string& bytes);
// Bytes that differ from position to position and from seed to seed.
std::string Pattern(size_t size, unsigned seed);

// "updates.xml" declaring the groups and the packages, each file with its checksum and URL.
std::string CatalogueXml(const std::vector<CatalogueGroup>& groups,
                         const std::vector<ServedPackage>& packages, const GroupOf& groupOf,
                         const FileUrl& url);

// The route of one served file ("/files/<version>/<name>").
std::string ServedFilePath(const ServedPackage& package, const ServedFile& file);
// Serves every file's body at its ServedFilePath and their catalogue at "/updates.xml".
void ServeCatalogue(LoopbackHttpServer& server, const std::vector<CatalogueGroup>& groups,
                    const std::vector<ServedPackage>& packages, const GroupOf& groupOf);

// The rows of a query on an SQLite file opened read-only, each column as text ("" for NULL); nothing
// when the file cannot be opened or the statement fails (the reason goes to `error` when given).
std::vector<std::vector<std::string>> Query(const std::string& databasePath, const std::string& sql,
                                            std::string* error = nullptr);

// Runs statements that change an SQLite file, as a program other than the wizard would; false when they
// fail or change no row.
bool Change(const std::string& databasePath, const std::string& sql);

// Where a target's package database ("packages" in the install folder) and the files there disagree,
// one line per finding; empty when they agree or when there is no database. The database must be
// sound; every file row that calls its file installed (mode 5) names a file that lies in the folder
// whole (its checksum); a package recorded as installed has every file installed, and a package that
// is not has none; no two installed packages claim one place, names compared without regard to case
// when `ignoreCase`.
std::vector<std::string> TargetDisagreements(const std::string& installFolder, bool ignoreCase);

// What interrupted work left in the install folder: copies cut off midway and files kept aside, under
// the names the wizard makes ("<name>.<token>~part", "<name>.<token>~old"), and its journal
// ("packages-aside"); relative paths.
std::vector<std::string> TargetLeftovers(const std::string& installFolder);

} // namespace test_support
