/*
 * Builds an update catalogue for test packages, serves it over a loopback HTTP server, and checks
 * what an install left behind. ServeCatalogue registers each file body under ServedFilePath, then
 * has CatalogueXml write the catalogue with URLs that point back at those same paths, and serves
 * it at /updates.xml. Query and Change open the SQLite package database anew on each call.
 * TargetDisagreements compares that database's rows with the files on disk, using the same Md5Hex
 * that wrote the catalogue checksums. TargetLeftovers lists the names that match the wizard's
 * temporary-file pattern.
 */
#include "ServedCatalogue.h"

#include "LoopbackHttpServer.h"
#include "TempFolder.h"
#include "libs/system/Md5.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

namespace test_support
{

// Lowercase hex of the MD5 digest; it must match both the catalogue checksums and the database's
// f.md5 column for TargetDisagreements to agree.
std::string Md5Hex(const std::string& bytes)
{
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    velmarlib::core::MD5Update(context, bytes.data(), bytes.size());
    velmarlib::core::MD5Final(context);
    return velmarlib::core::MD5DigestToHex(context);
}

// Deterministic filler: the same size and seed always give the same bytes. The seed is scrambled
// once before the linear congruential steps, and each byte keeps the low 8 bits of state >> 16.
std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes)
    {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

// A package's size is the sum of its file bodies, so files of 3 and 5 bytes give <size>8</size>.
// The display name falls back to the package name when it is empty.
std::string CatalogueXml(const std::vector<CatalogueGroup>& groups,
                         const std::vector<ServedPackage>& packages, const GroupOf& groupOf,
                         const FileUrl& url)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates><groups>";
    for (const CatalogueGroup& group : groups)
    {
        xml += "<group name=\"" + group.name + "\" type=\"" + group.type + "\"><display-name>" +
               group.displayName + "</display-name></group>";
    }
    xml += "</groups><packages>";
    for (const ServedPackage& package : packages)
    {
        size_t size = 0;
        for (const ServedFile& file : package.files)
        {
            size += file.body.size();
        }
        xml += "<package name=\"" + package.name + "\" version=\"" + package.version + "\" type=\"" +
               package.type + "\"><size>" + std::to_string(size) + "</size><display-name>" +
               (package.displayName.empty() ? package.name : package.displayName) +
               "</display-name><in-group>" + groupOf(package) + "</in-group>";
        for (const ServedFile& file : package.files)
        {
            xml += "<file><path dstdir=\"" + file.folder + "\">" + file.name + "</path><checksum>" +
                   Md5Hex(file.body) + "</checksum><url>" + url(package, file) + "</url></file>";
        }
        xml += "</package>";
    }
    xml += "</packages></updates>";
    return xml;
}

// The path depends only on the version and the file name, so version 2 with file a.bin gives
// /files/2/a.bin for any package.
std::string ServedFilePath(const ServedPackage& package, const ServedFile& file)
{
    return "/files/" + package.version + "/" + file.name;
}

// The bodies are registered before the catalogue is built. The URL callback captures the server by
// reference, so the server must outlive only this call.
void ServeCatalogue(LoopbackHttpServer& server, const std::vector<CatalogueGroup>& groups,
                    const std::vector<ServedPackage>& packages, const GroupOf& groupOf)
{
    for (const ServedPackage& package : packages)
    {
        for (const ServedFile& file : package.files)
        {
            server.SetBody(ServedFilePath(package, file), file.body);
        }
    }
    const std::string xml = CatalogueXml(groups, packages, groupOf,
                                         [&server](const ServedPackage& package, const ServedFile& file)
                                         { return server.Url(ServedFilePath(package, file)); });
    server.SetRoute("/updates.xml", {200, xml, "text/xml"});
}

// Opens the database read-only. When opening fails, the handle is still closed, because SQLite may
// allocate one even then, and the result is empty.
std::vector<std::vector<std::string>> Query(const std::string& databasePath, const std::string& sql,
                                            std::string* error)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        if (error != nullptr)
            *error = "cannot open " + databasePath;
        sqlite3_close(handle);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // When prepare fails, the statement stays null, the loop below never runs, and only the error
    // is set.
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK && error != nullptr)
        *error = sqlite3_errmsg(handle);
    int step = SQLITE_DONE;
    while (statement != nullptr && (step = sqlite3_step(statement)) == SQLITE_ROW)
    {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
        {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // NULL column values come back as empty strings.
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    // A step that stops on anything other than SQLITE_DONE reports the error, yet keeps the rows
    // read before it.
    if (statement != nullptr && step != SQLITE_DONE && error != nullptr)
        *error = sqlite3_errmsg(handle);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// Returns true only if opening and executing both succeed and the last statement changed at least
// one row. A valid UPDATE that matches nothing returns false.
bool Change(const std::string& databasePath, const std::string& sql)
{
    sqlite3* handle = nullptr;
    const bool changed =
        sqlite3_open_v2(databasePath.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_changes(handle) > 0;
    sqlite3_close(handle);
    return changed;
}

// Returns an empty list when there is no database. An unsound database is reported alone, and
// nothing further is checked.
std::vector<std::string> TargetDisagreements(const std::string& installFolder, bool ignoreCase)
{
    std::vector<std::string> found;
    const std::string database = installFolder + "/packages";
    if (!std::filesystem::exists(database))
        return found;
    std::string error;
    const auto check = Query(database, "PRAGMA integrity_check", &error);
    if (!error.empty() || check.empty() || check[0][0] != "ok")
    {
        found.push_back("the database is not sound: " +
                        (error.empty() && !check.empty() ? check[0][0] : error));
        return found;
    }
    const auto files = Query(database,
                             "SELECT p.name, p.version, p.status, f.target_dir, f.file_path, f.md5, f.mode "
                             "FROM rov_package_files AS f JOIN rov_packages AS p ON f.pkgid = p.id "
                             "ORDER BY p.name, p.version, f.target_dir, f.file_path",
                             &error);
    if (!error.empty())
        found.push_back(error);
    std::map<std::string, std::string> places;
    for (const auto& row : files)
    {
        const std::string package = row[0] + " " + row[1];
        // Package status 4 and file mode 5 are what this check takes as installed.
        const bool packageInstalled = row[2] == "4";
        const bool fileInstalled = row[6] == "5";
        // An empty target_dir means the file path stands alone.
        const std::string relative = row[3].empty() ? row[4] : row[3] + "/" + row[4];
        if (packageInstalled != fileInstalled)
        {
            found.push_back(package + (packageInstalled
                                           ? " is installed but its file " + relative + " is not"
                                           : " is not installed but claims its file " + relative));
        }
        if (!fileInstalled)
            continue;
        const std::string path = installFolder + "/" + relative;
        if (!std::ifstream(path, std::ios::binary))
        {
            found.push_back(package + ": " + relative + " is listed as installed but missing");
            continue;
        }
        const std::string bytes = tv::test::ReadFile(path);
        if (Md5Hex(bytes) != row[5])
            found.push_back(package + ": " + relative + " is listed as installed but not whole");
        // Paths are compared with slashes and, if asked, in lowercase. For example, package A 1
        // with Maps\x.dat and package B 1 with maps/x.dat both become maps/x.dat. Rows come
        // ordered by name, so A is recorded first and B is reported as clashing with it.
        std::string place = relative;
        std::replace(place.begin(), place.end(), '\\', '/');
        if (ignoreCase)
            std::transform(place.begin(), place.end(), place.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto [owner, added] = places.emplace(place, package);
        if (!added && owner->second != package)
            found.push_back(package + " and " + owner->second + " both claim " + relative);
    }
    return found;
}

// Returns paths relative to installFolder, sorted so that the results compare stably.
std::vector<std::string> TargetLeftovers(const std::string& installFolder)
{
    // The wizard's names end in ".<16 hexadecimal digits>~part" or "~old"; a user's may look alike
    // otherwise.
    const auto madeByWizard = [](const std::string& name)
    {
        for (const std::string suffix : {"~part", "~old"})
        {
            // The length floor of suffix + 18 leaves room for 16 hex digits, the dot and at least
            // one character before it. For example, map.dat.0123456789abcdef~part matches, but
            // .0123456789abcdef~part does not.
            if (name.size() < suffix.size() + 18 ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string token = name.substr(name.size() - suffix.size() - 16, 16);
            // Only lowercase hex digits count, so an uppercase token is not taken as the wizard's.
            if (name[name.size() - suffix.size() - 17] == '.' &&
                token.find_first_not_of("0123456789abcdef") == std::string::npos)
                return true;
        }
        return false;
    };
    std::vector<std::string> left;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(installFolder, ignored))
    {
        const std::string name = entry.path().filename().string();
        // A file or folder named packages-aside also counts as a leftover, wherever it sits in the
        // tree.
        if (madeByWizard(name) || name == "packages-aside")
            left.push_back(std::filesystem::relative(entry.path(), installFolder).string());
    }
    std::sort(left.begin(), left.end());
    return left;
}

} // namespace test_support
