#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/thread/CriticalSection.h"
#include "updaterlib/PackageFile.h"
#include "updaterlib/TaskError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace common::network::http
{
class HttpEvent;
class HttpProgressEvent;
} // namespace common::network::http

namespace common::thread
{
class IJob;
class Thread;
class JobFinishedEvent;
} // namespace common::thread

namespace velmarlib::core
{
class AsyncMd5;
class ProgressMonitorEvent;
template <class Result> class JobSimpleCall;
} // namespace velmarlib::core

namespace updaterlib
{

class PackageFileTaskStream;
class PackageTask;
class PackageTransaction;
class PackageTransactionHost;

// Carries one file of one package through a transaction: downloads it into the work folder under its
// name plus "~", checks its MD5 digest on a job thread, installs and removes it through the two hooks
// of the concrete task (on a job thread), and undoes its work when cancelled. Every step ends in
// exactly one report to the owning package task: success, a failure to retry (once until Reset), or a
// failure that ends the package.
//
// Lives on the service thread: everything but the install and removal hooks runs there. Download
// events (from the transfer's thread) and job ends (from the pool) are brought to the service thread
// before they are handled; the task may be deleted with work still outstanding, whose end is then
// dropped.
class PackageFileTask : public common::eventloop::ListenerBase
{
public:
    static constexpr uint32_t kInstallJobMask = 0x4000;
    // The name of a replaced old version's file while the local tasks keep it aside in the work folder:
    // its own plus this.
    static constexpr const char* kAsideSuffix = "~old";
    static constexpr uint32_t kUninstallJobMask = 0x8000;

    enum State : int32_t
    {
        kStateNew = 0,
        kStateIdle = 1, // waiting for a (new) download
        kStateDownloading = 2,
        kStateDownloaded = 3,
        kStateChecking = 4,
        kStateChecked = 5,
        kStateInstalling = 6,
        kStateUninstalling = 8,
        kStateFinished = 9
    };

    PackageFileTask(PackageTask* owner, const PackageFile& file);
    ~PackageFileTask() override;

    // How much of the file is installed (removed), in the unit of the concrete task.
    virtual uint64_t GetInstallProgress() = 0;
    virtual uint64_t GetRemoveProgress() = 0;
    // Install the checked local copy on the target / remove the file from it. Job thread.
    virtual TaskError InstallImpl() = 0;
    virtual TaskError UninstallImpl() = 0;
    // A file of an old version that a new version replaces is not deleted but kept on the target under
    // another name until the new version is whole: then the kept file goes, or it takes its place
    // again when the new version did not make it. Putting aside runs on a job thread (in place of the
    // removal), the other two on the service thread at the end of the process. A file that is not on
    // the target is nothing to put aside. An install may keep aside in the same way a file that lay at
    // its place without belonging to any package (InstallImpl marks it with _NoteSetAside).
    virtual TaskError SetAsideImpl() = 0;
    virtual TaskError RestoreImpl() = 0;
    virtual TaskError DropAsideImpl() = 0;
    // Removes the copy this process installed on the target and keeps the checked download in the
    // work folder when it can (true then), so that a later process installs the file again without
    // fetching it. Service thread, at the end of a process that did not finish the package.
    virtual TaskError TakeBackImpl(bool& downloadKept) = 0;

    // The steps; each true when its work was started (a false result has been reported already).
    bool Download();
    bool Check();
    bool Install();
    bool Uninstall();
    // Stops the running step; its end then reports a cancellation.
    bool Cancel();
    // For a file of a package being installed: takes over what an earlier preparation left in the
    // work folder, so that it is neither fetched nor checked again. A checked copy (or the copy of an
    // installed file) that is still there starts the task as checked, a downloaded one as downloaded;
    // anything else starts from the download.
    void AdoptLocalCopy();
    // At the start of a transaction: failure count 0, cancel flag cleared.
    void Reset();

    // At the end of a process that did not finish this file's package: the copy this process put on
    // the target goes, a file it kept aside to make room goes back to its place, and the file's row no
    // longer claims it (checked download kept, or not present). A file row that calls the file
    // installed although this process did not install it is corrected the same way, without touching
    // the target. Service thread.
    TaskError TakeBack();
    // The file was put on the target by this process (install job succeeded with a copy).
    bool WroteTarget() const { return m_wroteTarget.load(std::memory_order_acquire); }
    // The old version's file is kept aside on the target (see SetAsideImpl).
    bool IsSetAside() const { return m_setAside.load(std::memory_order_acquire); }
    // Puts the kept file back in its place / deletes it; each clears the mark on success. Service thread.
    TaskError RestoreSetAside();
    TaskError DropSetAside();

    // The relative file path; names the file in the log.
    std::string GetTaskName() const { return m_file.filePath; }
    // The local copy: work folder, target folder, file path, plus "~" unless installed.
    std::string GetLocalPath() const;
    // Size of the local copy; 0 when there is none (never creates it).
    uint64_t GetLocalFileSize() const;
    PackageFile GetPackageFile() const { return m_file; }

    int32_t GetState() const { return m_state; }
    int32_t GetFailureCount() const { return m_failureCount; }
    const TaskError& GetLastError() const { return m_lastError; }
    // Why the last download that ended failed in the transport (HttpStatus.h's detail codes); 0 when
    // the server answered, or when none has ended yet.
    int32_t GetDownloadDetail() const { return m_downloadDetail; }
    // The bytes of this file that count as downloaded and as checked: the whole file once the step is
    // done, nothing before (the running step reports its bytes itself). Each byte counts once,
    // however often the file was tried.
    uint64_t GetDownloadProgress() const;
    uint64_t GetCheckProgress() const;
    PackageTask* GetOwner() const { return m_owner; }
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // True when the record's folder and file path stay inside the folder they are put under (no
    // absolute path, drive, ".." or empty file name) and do not name the package database.
    bool HasSafePaths() const;
    // A relative path that stays below the folder it is put under: not absolute, no drive, no "..".
    static bool IsSafeRelative(const std::string& path, bool allowEmpty);

    // Drops the local copy of a package being installed and marks the file not present, unless the
    // file is on the target or its download has passed its check; false when the database update or
    // the deletion failed.
    bool _UndoInstall();

protected:
    // For the install hooks: the file was copied to the target (not found there already).
    void _NoteWroteTarget() { m_wroteTarget.store(true, std::memory_order_release); }
    // For the install hooks: a file at the file's place was kept aside to make room for it.
    void _NoteSetAside() { m_setAside.store(true, std::memory_order_release); }
    PackageTransaction* GetTransaction() const;
    PackageTransactionHost* GetHost() const;
    // A copy of the file kept in the work folder from an earlier installation, which may serve as the
    // download when its digest matches; none by default.
    virtual std::string _KeptCopyPath() const;
    PackageFile m_file;

private:
    class JobMailbox;
    struct CallGuard;
    using TaskJob = velmarlib::core::JobSimpleCall<TaskError>;

    // Service-thread handlers.
    void OnHttpEvent(int64_t requestId, int32_t status, int32_t detailCode);
    void OnHttpProgressEvent(int64_t requestId, int64_t bytes, int64_t total);
    void OnMd5Progress(velmarlib::core::ProgressMonitorEvent* event);
    void OnJobFinishedEvent(common::thread::JobFinishedEvent* event);
    void OnMd5JobFinished(velmarlib::core::AsyncMd5* job);
    void OnMd5Failed();
    void _OnInstallJobFinished(TaskJob* job);
    void _OnUninstallJobFinished(TaskJob* job);

    // Transfer-thread forwarders of the download manager's signals.
    void _ForwardHttpEvent(common::network::http::HttpEvent* event);
    void _ForwardHttpProgress(common::network::http::HttpProgressEvent* event);
    void _DisconnectFromManager();

    TaskError _InstallJob();
    TaskError _UninstallJob();
    // Runs the step (put back, or drop) on a file kept aside; clears the mark on success.
    TaskError _EndSetAside(TaskError (PackageFileTask::*step)(), const char* what);
    // The part of TakeBack for the copy on the target and the file's row.
    TaskError _TakeBackCopy(bool wrote);
    bool _StartTaskJob(TaskJob* job);

    // Where the download goes: the local path with "~", whatever the record's mode.
    std::string _DownloadPath() const;
    // Checks a copy already in the work folder against the expected digest instead of downloading;
    // false when there is none to check (or no digest to check it against).
    bool _StartReuseCheck();
    void _OnReuseCheckFinished(velmarlib::core::AsyncMd5* job);
    bool _StartTransfer();
    bool _StartMd5(const std::string& path);
    // A removal of a file that never reached the target: only its download goes.
    void _DropDownload();
    bool _CreateLocalDir();
    bool _HandleCancel();
    bool _StoreFileMode(int32_t mode);
    // The transfer ended because the work folder is full.
    void _DropDownloadOnFullFolder();
    void _ReportDone(const TaskError& error, bool retry);
    void _ReportSuccess();
    void _ReportProgress(int32_t kind, uint64_t bytes);

    std::atomic<bool> m_cancelled{false};
    common::thread::CriticalSection m_lock;
    int32_t m_failureCount = 0;
    int32_t m_state = kStateNew;
    TaskError m_lastError;
    int32_t m_downloadDetail = 0;
    int64_t m_expectedSize = 0;
    uint64_t m_bytesReceived = 0;
    uint64_t m_bytesChecked = 0;
    // The size of the whole download once it is in the work folder.
    uint64_t m_downloadedSize = 0;
    // The copy in the work folder whose digest is being checked in place of a download; empty when
    // none is. Each task looks for one once.
    std::string m_reuseCandidate;
    bool m_reuseLooked = false;
    PackageTask* const m_owner;
    common::thread::Thread* const m_serviceThread;
    int64_t m_downloadTaskId = -1;
    // The output of the running transfer; it tells whether the work folder ran full.
    std::shared_ptr<PackageFileTaskStream> m_stream;
    velmarlib::core::AsyncMd5* m_md5Job = nullptr; // with the pool until its end is handled
    TaskJob* m_installJob = nullptr;               // with the pool until its end is handled
    TaskJob* m_uninstallJob = nullptr;             // with the pool until its end is handled
    JobMailbox* m_mailbox;                         // outlives the task while a job runs
    // Lets the install and removal calls reach the task only while it lives.
    std::shared_ptr<CallGuard> m_callGuard;
    // Expires with the task: download events queued for it are then dropped.
    std::shared_ptr<int> m_alive;
    // Set by the install and removal jobs, read on the service thread once they have ended.
    std::atomic<bool> m_wroteTarget{false};
    std::atomic<bool> m_setAside{false};
};

} // namespace updaterlib
