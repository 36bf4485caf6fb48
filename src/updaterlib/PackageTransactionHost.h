#pragma once

#include <cstdint>
#include <string>

namespace common::thread
{
class Thread;
class ThreadManager;
} // namespace common::thread

namespace common::network::http
{
class HttpDownloadManager;
}

namespace updaterlib
{

class PackageDatabase;
class PackageTransaction;
class ProgressEvent;

// What a package transaction, its package tasks and file tasks need from the service that runs them:
// the thread whose loop runs every step, the package database, the download manager, the work folder
// that receives the downloads and the two progress outlets. The update service implements it; the
// transaction keeps a plain pointer, so the host outlives its transactions.
class PackageTransactionHost
{
public:
    virtual ~PackageTransactionHost();

    // The service thread: owner of the transaction's signals, its steppers and its retry timers.
    virtual common::thread::Thread* GetServiceThread() = 0;
    virtual PackageDatabase* GetPackageDb() = 0;
    virtual common::network::http::HttpDownloadManager* GetDownloadManager() = 0;
    // The folder that receives the downloaded files ('/' separators).
    virtual std::string GetWorkFolder() const = 0;
    // The job pool of the file checks, installs and removals; by default the application's one.
    virtual common::thread::ThreadManager* GetThreadManager();

    // Install and removal progress changed (after a file was installed or removed).
    virtual void NotifyProgress(PackageTransaction* transaction) = 0;
    // Download or check progress of a preparation; takes the event.
    virtual void PublishStepProgress(ProgressEvent* event) = 0;
};

} // namespace updaterlib
