#include "FavoritesTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace favorites_test
{

namespace
{

struct Database
{
    explicit Database(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK)
            << path;
    }
    ~Database() { sqlite3_close(handle); }
    sqlite3* handle = nullptr;
};

} // namespace

void ExecSql(const std::string& path, const std::string& sql)
{
    Database db(path);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db.handle, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " in " << sql;
    sqlite3_free(message);
}

std::vector<std::string> Query(const std::string& path, const std::string& sql)
{
    Database db(path);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_prepare_v2(db.handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
    {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
        {
            if (i > 0)
                row += "|";
            const unsigned char* text = sqlite3_column_text(statement, i);
            row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

int UserVersion(const std::string& path)
{
    const std::vector<std::string> rows = Query(path, "PRAGMA user_version");
    return rows.empty() ? -1 : std::stoi(rows[0]);
}

void WriteOldCategory(const std::string& path, int version, const std::string& iconName)
{
    ExecSql(path,
            "create table opt(id integer, icon_name varchar, icon_ident integer, icon blob, visible integer,"
            " audible integer, range integer, voice integer, catType integer, catName varchar,"
            " catPriority integer, version integer);"
            "create table images(id integer primary key autoincrement, icon_name varchar, icon_ident integer,"
            " icon blob, icon_size integer);"
            "create table fav(id integer primary key autoincrement, sname varchar, name varchar,"
            " comments varchar, lat integer, lon integer, address varchar, phone varchar, mail varchar,"
            " web varchar, type integer);"
            "insert into opt values(1, '" +
                iconName + "', 0, null, 1, 1, 800, 0, 0, 'Old', 2, " + std::to_string(version) +
                ");"
                "insert into fav(sname, name, comments, lat, lon, type) values"
                "('café müller', 'Café Müller', 'c', 15750000, 22500000, 0),"
                "('ölberg, süd', 'Ölberg, Süd', '', 15760000, 22510000, 0);"
                "PRAGMA user_version=" +
                std::to_string(version));
}

velmarlib::favorites::FavPoint PointAt(const char* name, double longitude, double latitude)
{
    velmarlib::favorites::FavPoint point;
    point.name = name;
    point.position.SetLongitude(longitude);
    point.position.SetLatitude(latitude);
    return point;
}

TestSettings::TestSettings()
{
    std::filesystem::create_directories(m_temp.File("config"));
    m_settings = std::make_unique<velmarlib::core::Settings>(m_temp.Path(), m_temp.File("download/"),
                                                             m_temp.File("user"), m_temp.File("config"));
}

} // namespace favorites_test
