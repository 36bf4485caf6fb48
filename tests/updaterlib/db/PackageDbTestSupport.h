/*
 * Test doubles and helpers shared by the package database and parser tests. They provide settings
 * and localization with fixed answers, a log sink that records one channel, and a direct SQLite
 * handle for arranging and inspecting database files. Tests point FakeSettings at a TempFolder and
 * create a CaptureSink before running code that logs. They use RawDb before and after
 * PackageDatabase to set up a file and read what was written.
 */
#pragma once

#include "libs/common/debug/LogChannels.h"
#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSink.h"
#include "libs/common/setting/ISetting.h"
#include "support/TempFolder.h"
#include "updaterlib/LocalizationConfig.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace updaterlib::test
{

using tv::test::TempFolder;

// Settings whose folders are fixed; values are not used by the database.
class FakeSettings : public common::setting::ISetting
{
public:
    // Every path getter returns this one folder, so code under test cannot tell the base,
    // download, user-data and config folders apart.
    explicit FakeSettings(std::string downloadPath) : m_download(std::move(downloadPath)) {}
    common::string::BasicStringRef GetBasePath() const override { return m_download; }
    common::string::BasicStringRef GetDownloadBasePath() const override { return m_download; }
    common::string::BasicStringRef GetUserDataPath() const override { return m_download; }
    common::string::BasicStringRef GetConfigPath() const override { return m_download; }
    // The mandatory path is a subfolder of that same folder.
    std::string GetMandatoryPath() const override { return m_download + "/mandatory"; }
    // Ignores the first two arguments and returns the caller's default, with false as the second
    // member.
    common::setting::SettingValue<std::string> GetValue(common::string::BasicStringRef,
                                                        common::string::BasicStringRef,
                                                        common::string::BasicStringRef defaultValue) override
    {
        return {defaultValue.to_string(), false};
    }
    // Accepts and discards every value, reporting success.
    bool SetValue(common::string::BasicStringRef, common::string::BasicStringRef,
                  common::string::BasicStringRef) override
    {
        return true;
    }

private:
    std::string m_download;
};

class FakeLocalization : public localization::LocalizationConfig
{
public:
    explicit FakeLocalization(std::string name) : m_name(std::move(name)) {}
    // The code is fixed whatever name is given; only the name differs between instances.
    common::string::BasicStringRef GetLanguageCode() const override { return "1031"; }
    const char* GetLanguageName() const override { return m_name.c_str(); }

private:
    std::string m_name;
};

// Collects the messages of one channel.
class CaptureSink : public common::debug::LogSink
{
public:
    explicit CaptureSink(common::debug::LogChannel& channel) : LogSink("capture"), m_channel(channel)
    {
        // Subscribes with LevelDebug as this sink's level from the moment it is built.
        m_channel.AddSink(this, common::debug::LevelDebug);
    }
    // Unsubscribes on destruction; the channel is held by reference, so it has to outlive the
    // sink.
    ~CaptureSink() override { m_channel.RemoveSink(this); }
    // Keeps only the level and the text of each message.
    void Log(const common::debug::LogSite&, const char*, int level, std::uint32_t, std::string_view text) override
    {
        lines.push_back({level, std::string(text)});
    }
    // True if any recorded message has exactly this level and contains the text anywhere, so
    // callers may pass a fragment of a longer message.
    bool Contains(int level, const std::string& text) const
    {
        for (const auto& [lineLevel, line] : lines)
        {
            if (lineLevel == level && line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Public so tests can count messages, as the parser test does with lines.size().
    std::vector<std::pair<int, std::string>> lines;

private:
    common::debug::LogChannel& m_channel;
};

// Direct SQLite access to a database file, independent of the code under test.
class RawDb
{
public:
    // Opens or creates the file read-write and throws std::runtime_error on failure, which stops
    // the test at once.
    explicit RawDb(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        // A byte-order stand-in for the database's locale-aware collation, which SQLite needs to write
        // rows of a column declared with it.
        sqlite3_create_collation(m_db, "WCSCOLL", SQLITE_UTF8, nullptr,
                                 [](void*, int aLength, const void* a, int bLength, const void* b) {
                                     // Compares bytes up to the shorter length; if equal, the
                                     // shorter string sorts first. For example, 'ab' against 'abc'
                                     // gives 2 - 3 = -1.
                                     const int common = std::memcmp(a, b, static_cast<std::size_t>(std::min(aLength, bLength)));
                                     return common != 0 ? common : aLength - bLength;
                                 });
    }
    ~RawDb() { sqlite3_close(m_db); }
    // Not copyable because the object owns the handle that the destructor closes; a copy would
    // close it twice.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs one or several ';'-separated statements through sqlite3_exec. On error it frees
    // SQLite's message buffer and throws with the message and the SQL text.
    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        {
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql);
        }
    }

    // Every row as its columns joined by '|' (NULL as "<null>"), in the order of the query.
    std::vector<std::string> Rows(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement of sql is prepared; any text after it is ignored.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql);
        std::vector<std::string> rows;
        // Stepping ends at the first result other than SQLITE_ROW, which includes the normal
        // SQLITE_DONE.
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
            {
                if (i > 0)
                    row += '|';
                const unsigned char* text = sqlite3_column_text(statement, i);
                // sqlite3_column_text returns a null pointer for SQL NULL, shown as '<null>';
                // numbers come back as text, e.g. 5 as '5'.
                row += text ? reinterpret_cast<const char*>(text) : "<null>";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::string Value(const std::string& sql)
    {
        const std::vector<std::string> rows = Rows(sql);
        return rows.empty() ? std::string("<none>") : rows.front();
    }

    // Every user table and view with all its rows in a stable order: a picture of the whole file.
    std::map<std::string, std::vector<std::string>> Dump()
    {
        std::map<std::string, std::vector<std::string>> dump;
        for (const std::string& name :
             Rows("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%'"))
        {
            // Double quotes make the name an identifier even when it clashes with an SQL keyword.
            std::vector<std::string> rows = Rows("SELECT * FROM \"" + name + "\"");
            // Sorted because SELECT * without ORDER BY has no fixed order, and dumps are compared
            // for equality.
            std::sort(rows.begin(), rows.end());
            dump[name] = rows;
        }
        // Covers every sqlite_master object, indexes and triggers included, so a change to any
        // definition alters the dump. coalesce turns the NULL sql of automatic indexes into an
        // empty string.
        dump["<schema>"] = Rows("SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY name");
        return dump;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace updaterlib::test
