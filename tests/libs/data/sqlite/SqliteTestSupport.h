#pragma once

#include "libs/data/sqlite/Connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace data::sqlite::test
{

// One failure as the error hook saw it.
struct ErrorReport
{
    int code;
    bool hasHandle;
    std::string message;
    std::string sql;
};

// A connection whose error hook records every report and answers as told.
class RecordingConnection : public Connection
{
public:
    bool OnError(int errorCode, sqlite3* db, const std::string& message, const std::string& sql) override
    {
        reports.push_back({errorCode, db != nullptr, message, sql});
        Connection::OnError(errorCode, db, message, sql);
        return answer;
    }

    std::vector<ErrorReport> reports;
    bool answer = false;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tv-sqlite-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace data::sqlite::test
