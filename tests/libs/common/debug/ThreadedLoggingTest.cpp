/*
 * Logs from four threads at once into a file sink, a ring sink and a capturing sink on one
 * channel, then checks that every message arrived whole. Each worker logs 200 Info messages plus
 * an Error after every 50th, 4 per worker, giving 4 × 204 = 816 entries in all.
 */
#include "libs/common/debug/FileSink.h"
#include "libs/common/debug/Log.h"
#include "libs/common/debug/RingSink.h"

#include "CaptureSink.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace common::debug
{
namespace
{

using test::CaptureSink;
using tv::test::ReadFile;
using tv::test::TempFolder;

constexpr int Threads = 4;
constexpr int PerThread = 200;

void LogMany(int worker)
{
    for (int i = 0; i < PerThread; ++i)
    {
        LOG_INFO(channels::HttpDownloadManager, "worker %d message %d") % worker % i;
        // True for i = 49, 99, 149 and 199, so the last error of each worker carries 199.
        if (i % 50 == 49)
        {
            LOG_ERROR(channels::HttpDownloadManager, "worker %d error %d") % worker % i;
        }
    }
}

TEST(ThreadedLogging, EveryMessageArrivesWholeFromManyThreads)
{
    TempFolder folder;
    auto file = std::make_unique<FileSink>(folder.File("wizard.log").c_str());
    auto ring = std::make_unique<RingSink>(folder.File("wizard.err").c_str(), "HttpDownloadManager=64");
    auto capture = std::make_unique<CaptureSink>();
    AttachSink(file.get(), "HttpDownloadManager", LevelInfo);
    AttachSink(ring.get(), "HttpDownloadManager", LevelInfo);
    AttachSink(capture.get(), "HttpDownloadManager", LevelDebug);

    std::vector<std::thread> workers;
    for (int w = 0; w < Threads; ++w)
    {
        workers.emplace_back(LogMany, w);
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
    // The file and ring sinks are destroyed before their files are read.
    file.reset();
    ring.reset();

    constexpr int errorsPerThread = PerThread / 50;
    const auto entries = capture->Entries();
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(Threads * (PerThread + errorsPerThread)));
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.function, "LogMany");
        EXPECT_EQ(entry.baseName, "ThreadedLoggingTest.cpp");
    }

    const std::string log = ReadFile(folder.File("wizard.log"));
    // The log file holds one line beyond the 816 messages.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1 + Threads * (PerThread + errorsPerThread));
    for (int w = 0; w < Threads; ++w)
    {
        const std::string last = "worker " + std::to_string(w) + " message " + std::to_string(PerThread - 1) +
                                 " in LogMany\n";
        EXPECT_NE(log.find(last), std::string::npos) << last;
    }

    // The last error of each worker reached the error file, each line whole.
    const std::string errors = ReadFile(folder.File("wizard.err"));
    for (int w = 0; w < Threads; ++w)
    {
        const std::string last = "worker " + std::to_string(w) + " error " + std::to_string(PerThread - 1) + "\n";
        EXPECT_NE(errors.find(last), std::string::npos) << last;
    }
}

} // namespace
} // namespace common::debug
