#include "ServedCatalogue.h"

#include "LoopbackHttpServer.h"
#include "libs/system/Md5.h"

#include <sqlite3.h>

namespace test_support
{

std::string Md5Hex(const std::string& bytes)
{
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    velmarlib::core::MD5Update(context, bytes.data(), bytes.size());
    velmarlib::core::MD5Final(context);
    return velmarlib::core::MD5DigestToHex(context);
}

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

std::string ServedFilePath(const ServedPackage& package, const ServedFile& file)
{
    return "/files/" + package.version + "/" + file.name;
}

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
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK && error != nullptr)
        *error = sqlite3_errmsg(handle);
    int step = SQLITE_DONE;
    while (statement != nullptr && (step = sqlite3_step(statement)) == SQLITE_ROW)
    {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
        {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    if (statement != nullptr && step != SQLITE_DONE && error != nullptr)
        *error = sqlite3_errmsg(handle);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

} // namespace test_support
