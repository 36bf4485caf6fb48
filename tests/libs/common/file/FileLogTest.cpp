/*
 * Checks what File logs on failure by attaching a capturing sink to the "File" channel for each
 * test. CaptureSink stores each record as "channel|level|text" under a mutex, and Take returns and
 * clears what it has gathered. Tests cover each failure's level and wording, silencing through
 * SetLogErrors while errors are still recorded, and a failed write that leaves the file open.
 */
#include "libs/common/debug/LogSink.h"
#include "libs/common/file/File.h"
#include "libs/platform/WindowsError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace common::file
{
namespace
{

using tv::test::TempFolder;

// Collects what the channel "File" logs while it lives.
class CaptureSink : public common::debug::LogSink
{
public:
    CaptureSink() : LogSink("") {}

    // Keeps only the channel, level and text; the site and the numeric argument are ignored.
    void Log(const common::debug::LogSite&, const char* channelName, int level, std::uint32_t,
             std::string_view text) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.push_back(std::string(channelName) + "|" + std::to_string(level) + "|" + std::string(text));
    }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Each Take sees only what was logged since the previous one, because the records are
        // swapped for an empty vector.
        return std::exchange(m_records, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_records;
};

class FileLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sink = new CaptureSink;
        common::debug::AttachSink(m_sink, "File", 4);
    }
    void TearDown() override { delete m_sink; }

    TempFolder m_dir;
    CaptureSink* m_sink = nullptr;
};

TEST_F(FileLogTest, FailuresAreLoggedWithTheirLevelAndText)
{
    const std::string missing = m_dir.File("missing");
    File file(missing);
    char buffer[8];

    // Opening a missing file in mode 1 logs at level 3 with the path, mode and errno. Read and
    // Write on the closed file log at level 1.
    EXPECT_FALSE(file.privOpen(1));
    EXPECT_EQ(file.GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(file.Read(buffer, 8));
    EXPECT_FALSE(file.Write(buffer, 8));
    File noPath;
    // A File with no path fails to open with a message of its own.
    EXPECT_FALSE(noPath.privOpen(3));

    const std::vector<std::string> expected = {
        "File|3|Failed to open \"" + missing + "\" mode=1, errno=2",
        "File|1|Read on closed file \"" + missing + "\"",
        "File|1|Write on closed file \"" + missing + "\"",
        "File|1|Failed to open. No path specified.",
    };
    EXPECT_EQ(m_sink->Take(), expected);
}

TEST_F(FileLogTest, SilencedFileRecordsButDoesNotLog)
{
    File file(m_dir.File("missing"));
    // While silenced, each failure is still recorded: the read on the closed file sets
    // File::kErrorClosed.
    file.SetLogErrors(false);
    char buffer[8];
    EXPECT_FALSE(file.privOpen(1));
    EXPECT_EQ(file.GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(file.Read(buffer, 8));
    EXPECT_EQ(file.GetLastError(), File::kErrorClosed);
    EXPECT_TRUE(m_sink->Take().empty());
}

TEST_F(FileLogTest, AFailedWriteLogsTheCodeAndTheCountWritten)
{
    // Mode 3 creates the file and mode 1 reopens it; writing through mode 1 then fails with access
    // denied.
    File file(m_dir.File("ro"));
    ASSERT_TRUE(file.privOpen(3));
    file.Close();
    ASSERT_TRUE(file.privOpen(1));
    EXPECT_FALSE(file.Write("abc", 3));
    EXPECT_EQ(file.GetLastError(), platform::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(file.IsOpen()) << "a failed write leaves the file open";
    // The message gives the byte count asked for, the error code and how many bytes were written
    // before the failure.
    const std::vector<std::string> expected = {"File|1|Error writing 3 bytes to \"" + m_dir.File("ro") +
                                               "\": 5 (wrote 0)"};
    EXPECT_EQ(m_sink->Take(), expected);
}

} // namespace
} // namespace common::file
