/*
 * Scaffolding for package-transaction tests. TestHost stands in for the update service: one
 * temporary folder holds both the package database and the work folder, a running thread acts as
 * the service thread, and the download manager sends each request through LoopbackRequest, which
 * uses cpp-httplib. TransactionRun creates a transaction through a factory on that service thread
 * and connects its status signal to a StatusListener. It then runs Start, Abort and the retry
 * query on the same thread, and deletes the transaction there too. Progress callbacks are copied
 * under a mutex, so the test thread reads snapshots while the service and transfer threads keep
 * appending.
 */
#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpFactory.h"
#include "libs/common/network/http/HttpRequest.h"
#include "libs/common/network/http/HttpStatus.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/common/thread/ThreadTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionFactory.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"
#include "libs/system/Md5.h"

#include <httplib.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace transactiontest
{

// A GET over cpp-httplib on a thread of its own: the transport the download manager drives here.
class LoopbackRequest : public common::network::http::HttpRequest
{
public:
    explicit LoopbackRequest(int64_t id) : HttpRequest(id) {}

    // Returns true at once, while the transfer goes on a detached thread that captures this, so
    // nothing else may delete the request while _Run is still running.
    bool Start() override
    {
        std::thread([this] { _Run(); }).detach();
        return true;
    }
    bool Cancel() override
    {
        // Only raises the flag: the body callback sees it before writing the next chunk and
        // returns false, which makes httplib stop the transfer.
        m_cancel = true;
        return true;
    }

private:
    void _Run()
    {
        // The status stays kStatusTransportFailed when httplib gives no result, for example when
        // the connection fails. The inner scope makes the client, the stream reference and the
        // callback state go away before NotifyFinished ends the request's life.
        int status = common::network::http::kStatusTransportFailed;
        {
            const std::string url = GetUrl() != nullptr ? GetUrl() : "";
            const std::string prefix = "http://";
            const size_t slash = url.find('/', prefix.size());
            httplib::Client client(url.substr(0, slash));
            std::shared_ptr<std::ostream> stream = GetOutputStream();
            int64_t bytes = 0;
            httplib::Result result = client.Get(url.substr(slash),
                                                [&](const char* data, size_t length)
                                                {
                                                    if (m_cancel)
                                                        return false;
                                                    stream->write(data, static_cast<std::streamsize>(length));
                                                    bytes += static_cast<int64_t>(length);
                                                    // Progress is the running total of bytes: chunks of
                                                    // 100 and then 50 bytes report 100 and then 150.
                                                    NotifyProgress(bytes);
                                                    return true;
                                                });
            // The cancel flag is checked before the result, so a stopped transfer reports
            // kStatusCancelled even when httplib returned a result.
            if (m_cancel)
                status = common::network::http::kStatusCancelled;
            else if (result)
                status = result->status;
        }
        // The last thing done with the request: it deletes itself.
        NotifyFinished(status, 0);
    }

    // Atomic because Cancel writes it on one thread and the transfer thread reads it.
    std::atomic<bool> m_cancel{false};
};

// Installed into TestHost's download manager, so every request it makes becomes a LoopbackRequest.
class LoopbackFactory : public common::network::http::HttpFactory
{
public:
    std::unique_ptr<common::network::http::HttpRequest> CreateRequest(int64_t id) override
    {
        return std::make_unique<LoopbackRequest>(id);
    }
};

using tv::test::ReadFile;
using tv::test::TempFolder;

inline bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Hex MD5 of a whole byte string, fed to the digest in a single update.
inline std::string Md5Hex(const std::string& bytes)
{
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    velmarlib::core::MD5Update(context, bytes.data(), bytes.size());
    velmarlib::core::MD5Final(context);
    return velmarlib::core::MD5DigestToHex(context);
}

// The end of a transaction as the service would see it, delivered on the service thread.
class StatusListener : public common::eventloop::ListenerBase
{
public:
    // Counts the deliveries and keeps the last result and error, so a count above one shows a
    // transaction that reported its end more than once.
    void OnStatus(updaterlib::TransactionStatusEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_result = event->result;
        m_error = event->error;
    }
    int Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    int32_t Result() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_result;
    }
    updaterlib::TaskError Error() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }

private:
    mutable std::mutex m_mutex;
    int m_count = 0;
    // Stays -1 until the first status event arrives.
    int32_t m_result = -1;
    updaterlib::TaskError m_error;
};

// A copy of the fields of a progress event, so the record outlives the event that
// PublishStepProgress deletes.
struct ProgressRecord
{
    int32_t kind;
    uint64_t first, second, third, fourth;
    std::string text;
};

// The update service's part: a service thread, the package database in a temporary folder that is
// also the install folder, the download manager with the loopback transport, and the job pool.
class TestHost : public updaterlib::PackageTransactionHost
{
public:
    // The loopback factory is set before any request can be made. A failed database Init only
    // records a test failure; construction still completes.
    TestHost() : m_downloads(common::network::http::HttpDownloadManager::Create())
    {
        m_downloads->SetHttpFactory(std::make_unique<LoopbackFactory>());
        EXPECT_EQ(m_db.Init(nullptr,
                            common::string::BasicStringRef(m_folder.Path().data(), m_folder.Path().size())),
                  updaterlib::kDbOk);
    }
    // Drops the host's reference to the download manager in the destructor body, before any member
    // destructor runs.
    ~TestHost() override { m_downloads.reset(); }

    common::thread::Thread* GetServiceThread() override { return m_thread.get(); }
    updaterlib::PackageDatabase* GetPackageDb() override { return &m_db; }
    common::network::http::HttpDownloadManager* GetDownloadManager() override { return m_downloads.get(); }
    std::string GetWorkFolder() const override { return m_folder.Path(); }
    void NotifyProgress(updaterlib::PackageTransaction* transaction) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One entry per call, holding the sum of install and remove progress.
        m_installProgress.push_back(transaction->GetInstallProgress() + transaction->GetRemoveProgress());
    }
    void PublishStepProgress(updaterlib::ProgressEvent* event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.push_back(
            {event->kind, event->first, event->second, event->third, event->fourth, event->text.c_str()});
        // The host takes ownership of each event and frees it once it is copied.
        delete event;
    }

    std::vector<ProgressRecord> Progress() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    std::vector<uint64_t> InstallProgress() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_installProgress;
    }

    // A failing ASSERT here returns only from Exec, so the calling test goes on; the message shows
    // the SQL.
    void Exec(const std::string& sql) { ASSERT_TRUE(m_db.ExecuteNonQuery(sql.c_str())) << sql; }

    // One value of a query, read through a connection of its own.
    std::string Value(const std::string& sql) const
    {
        // Reads the "packages" file read-only, apart from m_db. It returns an empty string when
        // the open, prepare or step fails, when there is no row, or when the first column is NULL,
        // so an empty result cannot tell these cases apart.
        sqlite3* handle = nullptr;
        std::string value;
        if (sqlite3_open_v2((m_folder.Path() + "/packages").c_str(), &handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
        // Closes the handle even after a failed open, which may still have allocated one.
        sqlite3_close(handle);
        return value;
    }
    std::string PackageState(int id) const
    {
        // Status 2 with operation 1 gives "2/1". If either column is NULL, the concatenation is
        // NULL and Value returns "".
        return Value("SELECT status || '/' || operation FROM rov_packages WHERE id=" + std::to_string(id));
    }
    std::string FileMode(int id) const
    {
        return Value("SELECT mode FROM rov_package_files WHERE id=" + std::to_string(id));
    }

    std::vector<updaterlib::Package> Load(const std::vector<int32_t>& ids)
    {
        std::vector<updaterlib::Package> packages;
        // A failure records a test failure and returns whatever the database call left in the
        // vector.
        EXPECT_EQ(m_db.GetPackagesByIds(ids, packages), updaterlib::kDbOk);
        return packages;
    }

    const TempFolder& Folder() const { return m_folder; }
    // TransactionRun reads locals written inside these functions as soon as RunOn returns, so it
    // depends on RunOn finishing the function before it returns.
    void RunOn(const std::function<void()>& function) { threadtest::RunOn(*m_thread, function); }

private:
    TempFolder m_folder;
    threadtest::RunningThread<> m_thread;
    // Stopped before the service thread, so no job thread still posts to it while it goes.
    common::thread::ThreadManager m_pool;
    // Init in the constructor body opens it in the temporary folder.
    updaterlib::PackageDatabase m_db{nullptr};
    std::shared_ptr<common::network::http::HttpDownloadManager> m_downloads;
    mutable std::mutex m_mutex;
    std::vector<ProgressRecord> m_progress;
    std::vector<uint64_t> m_installProgress;
};

// Builds, starts and finally deletes a transaction on the service thread.
class TransactionRun
{
public:
    TransactionRun(TestHost& host, updaterlib::PackageTransactionFactory& factory, int32_t mode,
                   const std::vector<updaterlib::Package>& packages, int32_t retryBaseMs)
        : m_host(host)
    {
        // The retry base is set before CreateTransaction, so the new transaction is built after
        // it. The factory may return null; then no listener is connected and get() returns null.
        host.RunOn(
            [&]
            {
                factory.SetRetryDelayBaseMs(retryBaseMs);
                m_transaction = factory.CreateTransaction(&host, mode, packages);
                if (m_transaction)
                    m_transaction->GetStatusSignal().Connect(&m_listener, &StatusListener::OnStatus);
            });
    }
    ~TransactionRun()
    {
        // Deletes the transaction on the service thread, and before m_listener, which is destroyed
        // after the body runs.
        m_host.RunOn([&] { m_transaction.reset(); });
    }

    bool Start()
    {
        bool started = false;
        m_host.RunOn([&] { started = m_transaction->Start(); });
        return started;
    }
    bool Abort()
    {
        bool result = false;
        m_host.RunOn([&] { result = m_transaction->Abort(); });
        return result;
    }
    bool WaitForEnd()
    {
        // True once at least one status event has arrived within the wait that
        // threadtest::WaitUntil allows.
        return threadtest::WaitUntil([&] { return m_listener.Count() > 0; });
    }
    size_t PendingRetries()
    {
        size_t count = 0;
        m_host.RunOn([&] { count = m_transaction->GetPendingRetryCount(); });
        return count;
    }

    // Both give direct access with no marshalling, so calls through them run on the calling
    // thread, not the service thread.
    updaterlib::PackageTransaction* operator->() { return m_transaction.get(); }
    updaterlib::PackageTransaction* get() { return m_transaction.get(); }
    const StatusListener& Listener() const { return m_listener; }

private:
    TestHost& m_host;
    StatusListener m_listener;
    std::unique_ptr<updaterlib::PackageTransaction> m_transaction;
};

} // namespace transactiontest
