// Feeds arbitrary bytes through the catalogue parser and merges what it yields, twice, into a package
// database in a temporary folder: nothing may crash, and no stored file may point outside its folder.
#include "libs/data/sqlite/Command.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageParser.h"

#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

// The database's folder, removed at exit. Kept on the heap so that it outlives the exit handler.
const std::string& Folder()
{
    static const std::string* folder = [] {
        auto* pattern = new std::string((std::filesystem::temp_directory_path() / "fuzz-catalogue-XXXXXX").string());
        if (!mkdtemp(pattern->data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return pattern;
    }();
    return *folder;
}

updaterlib::PackageDatabase& Database()
{
    static updaterlib::PackageDatabase* db = [] {
        auto* created = new updaterlib::PackageDatabase(nullptr);
        if (created->Init(nullptr, Folder()) != updaterlib::kDbOk)
            std::abort();
        return created;
    }();
    return *db;
}

void CheckStoredPaths(updaterlib::PackageDatabase& db)
{
    data::sqlite::Command select(db);
    if (!select.Create("SELECT file_path, target_dir FROM rov_package_files"))
        std::abort();
    while (select.GetRow())
    {
        if (!updaterlib::IsSafeFilePlace(select.GetText(1), select.GetText(0)))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_catalogue");
    updaterlib::PackageParser parser;
    if (!parser.ParseFile(input.Hold(data, size)))
        return 0;

    updaterlib::PackageDatabase& db = Database();
    if (db.UpdateDatabase(parser.GetGroups(), parser.GetPackages()) == updaterlib::kDbOk)
    {
        // Half the packages on the target, then the same catalogue again: the update paths run too.
        db.ExecuteNonQuery("UPDATE rov_packages SET status = 4 WHERE id % 2 = 0");
        db.UpdateDatabase(parser.GetGroups(), parser.GetPackages());
    }
    if (db.InTransaction())
        std::abort();
    CheckStoredPaths(db);
    db.ExecuteNonQuery("DELETE FROM rov_package_files; DELETE FROM rov_grouped_packages; DELETE FROM rov_packages; "
                       "DELETE FROM rov_recursive_groups; DELETE FROM rov_groups");
    return 0;
}
