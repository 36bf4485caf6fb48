#pragma once

#include "libs/data/sqlite/Connection.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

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

using tv::test::TempFolder;

} // namespace data::sqlite::test
