/*
 * Carries one package file through its lifecycle on the service thread: download, MD5 check,
 * install or uninstall, and later take-back or set-aside handling. A copy already in the work
 * folder may be reused after its MD5 matches. m_state follows the stage, and every change of the
 * file's mode is written to the package database through _StoreFileMode. Each outcome goes to the
 * owning PackageTask through OnFileTaskDone as success, retry or failure. Download-manager signals
 * are copied and posted to the service thread behind the m_alive weak pointer; pool jobs report
 * through JobMailbox, and install or uninstall jobs reach the task only through CallGuard's mutex.
 */
#include "updaterlib/PackageFileTask.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpEvent.h"
#include "libs/common/network/http/HttpProgressEvent.h"
#include "libs/common/network/http/HttpRequest.h"
#include "libs/common/thread/JobFinishedEvent.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/thread/Thread.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/platform/WindowsError.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageFileTaskStream.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"
#include "updaterlib/PackageTransactionHost.h"
#include "updaterlib/ServiceEvents.h"
#include "velmarlib/core/JobSimpleCall.h"
#include "velmarlib/core/Md5Job.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace updaterlib
{

namespace channels = common::debug::channels;
using common::string::BasicStringRef;

namespace
{

BasicStringRef Ref(const std::string& text)
{
    return BasicStringRef(text.data(), text.size());
}

// Joins with '/' only when path does not already end in a separator. Example: "W" and "maps" give
// "W/maps", "W/" and "maps" also give "W/maps", and an empty component leaves path unchanged.
void AppendComponent(std::string& path, const std::string& component)
{
    if (component.empty())
        return;
    if (!path.empty() && !common::file::IsSeparator(path.back()))
        path += '/';
    path += component;
}

} // namespace

// Holds the finish signal of the task's jobs, owned by the service thread. A task deleted while a
// job still runs leaves it behind: the job's end then deletes the job, and the mailbox deletes
// itself once that delivery has returned.
class PackageFileTask::JobMailbox : public common::eventloop::ListenerBase
{
public:
    // Connects OnFinished to the signal that every job request of the task finishes on.
    JobMailbox(PackageFileTask* task, common::thread::Thread* thread)
        : m_thread(thread), m_signal(thread), m_task(task)
    {
        m_signal.Connect(this, &JobMailbox::OnFinished);
    }
    ~JobMailbox() override { DisconnectAll(); }

    common::eventloop::SignalBase* GetSignal() { return &m_signal; }
    void JobStarted() { ++m_pending; }

    // Called from the task's destructor. With no job pending the mailbox goes at once; otherwise
    // the last OnFinished removes it.
    void Orphan()
    {
        m_task = nullptr;
        if (m_pending == 0)
            delete this;
    }

    // Each finish lowers the count that JobStarted raised. Once orphaned, the job is deleted here.
    // The mailbox's own deletion is posted rather than done at once, so it does not run while this
    // call is still inside the signal's delivery.
    void OnFinished(common::thread::JobFinishedEvent* event)
    {
        --m_pending;
        if (m_task != nullptr)
        {
            m_task->OnJobFinishedEvent(event);
            return;
        }
        delete event->TakeJob();
        if (m_pending == 0 && m_thread != nullptr)
            m_thread->GetAsyncCallSource()->Post([this] { delete this; });
    }

private:
    common::thread::Thread* const m_thread;
    common::eventloop::Signal m_signal;
    PackageFileTask* m_task;
    int m_pending = 0;
};

// Shared by the task and the lambdas of its install and uninstall jobs. A job holds the mutex for
// its whole call into the task, and the destructor takes it to clear task, so it waits for a
// running call and later calls see null.
struct PackageFileTask::CallGuard
{
    std::mutex mutex;
    PackageFileTask* task;
};

// m_alive exists only to hand out weak pointers; they expire when the task is destroyed, and the
// posted forwarder lambdas check them.
PackageFileTask::PackageFileTask(PackageTask* owner, const PackageFile& file)
    : m_file(file), m_owner(owner), m_serviceThread(owner->GetTransaction()->GetHost()->GetServiceThread()),
      m_mailbox(new JobMailbox(this, m_serviceThread)), m_callGuard(std::make_shared<CallGuard>()),
      m_alive(std::make_shared<int>(0))
{
    m_callGuard->task = this;
}

// Order matters. Signals are disconnected first, then CallGuard is cleared under its mutex, then
// the download and pending jobs are cancelled. The mailbox is orphaned last, so finishes that
// still arrive delete their jobs instead of reaching a destroyed task.
PackageFileTask::~PackageFileTask()
{
    // No forwarder runs from here on, and a running install or removal call has returned.
    DisconnectAll();
    {
        std::lock_guard<std::mutex> guard(m_callGuard->mutex);
        m_callGuard->task = nullptr;
    }
    if (m_downloadTaskId != -1)
    {
        if (auto* manager = GetHost()->GetDownloadManager())
            manager->RemoveTask(m_downloadTaskId);
    }
    common::thread::ThreadManager* pool = GetHost()->GetThreadManager();
    if (m_md5Job != nullptr)
    {
        m_md5Job->Cancel();
        if (pool != nullptr)
            pool->CancelJob(m_md5Job, velmarlib::core::AsyncMd5::kTypeMask);
    }
    if (m_installJob != nullptr && pool != nullptr)
        pool->CancelJob(m_installJob, kInstallJobMask);
    if (m_uninstallJob != nullptr && pool != nullptr)
        pool->CancelJob(m_uninstallJob, kUninstallJobMask);
    m_mailbox->Orphan();
}

PackageTransaction* PackageFileTask::GetTransaction() const
{
    return m_owner->GetTransaction();
}

PackageTransactionHost* PackageFileTask::GetHost() const
{
    return GetTransaction()->GetHost();
}

// Rejects a leading separator, a drive prefix such as "C:" and any component that is exactly "..".
// Example: "maps/../x" fails, while "a..b" passes. Running the loop up to start == size also
// checks the last component.
bool PackageFileTask::IsSafeRelative(const std::string& path, bool allowEmpty)
{
    if (path.empty())
        return allowEmpty;
    if (common::file::IsSeparator(path[0]) || (path.size() >= 2 && path[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = start;
        while (end < path.size() && !common::file::IsSeparator(path[end]))
            ++end;
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool PackageFileTask::HasSafePaths() const
{
    return IsSafeFilePlace(m_file.targetDir, m_file.filePath);
}

// Example: work folder "W", target "maps" and file "a.bin" give "W/maps/a.bin~" while downloading;
// once the mode is installed, the trailing '~' is dropped to give "W/maps/a.bin".
std::string PackageFileTask::GetLocalPath() const
{
    std::string path = _DownloadPath();
    if (m_file.mode == kFileModeInstalled)
        path.pop_back();
    return path;
}

std::string PackageFileTask::_DownloadPath() const
{
    std::string path = GetHost()->GetWorkFolder();
    AppendComponent(path, m_file.targetDir);
    AppendComponent(path, m_file.filePath);
    return path + '~';
}

std::string PackageFileTask::_KeptCopyPath() const
{
    return {};
}

// Restores state from the stored mode when the local file exists. A verified or installed file
// counts as checked in full, a downloaded one as downloaded, and any other mode leaves the task as
// it is.
void PackageFileTask::AdoptLocalCopy()
{
    if (!HasSafePaths())
        return;
    const bool checked = m_file.mode == kFileModeVerified || m_file.mode == kFileModeInstalled;
    if (!checked && m_file.mode != kFileModeDownloaded)
        return;
    const std::string path = GetLocalPath();
    if (!common::file::Exists(Ref(path)))
        return;
    m_downloadedSize = GetLocalFileSize();
    if (checked)
    {
        m_state = kStateChecked;
        m_bytesChecked = m_downloadedSize;
    }
    else
    {
        m_state = kStateDownloaded;
    }
}

// Relies on the state values being ordered, so every later stage compares greater than or equal to
// kStateDownloaded.
uint64_t PackageFileTask::GetDownloadProgress() const
{
    return m_state >= kStateDownloaded ? m_downloadedSize : 0;
}

uint64_t PackageFileTask::GetCheckProgress() const
{
    return m_state >= kStateChecked ? m_bytesChecked : 0;
}

// Gives 0 when the file cannot be opened. Error logging is off because a missing file is an
// expected case here.
uint64_t PackageFileTask::GetLocalFileSize() const
{
    const std::string path = GetLocalPath();
    common::file::File file(Ref(path));
    file.SetLogErrors(false);
    if (!file.privOpen(common::file::File::kModeRead))
        return 0;
    return file.GetSize();
}

// Zeroing the failure count gives the next run a fresh retry in _ReportDone, and clearing the flag
// lets the completion handlers proceed again.
void PackageFileTask::Reset()
{
    common::thread::ScopedLock lock(m_lock);
    m_failureCount = 0;
    m_cancelled.store(false, std::memory_order_release);
}

// The work folder itself must already exist; only folders below it are created. When IsDir left no
// error code, PATH_NOT_FOUND is set so that the code logged by _StartTransfer is never success.
bool PackageFileTask::_CreateLocalDir()
{
    const std::string folder = GetHost()->GetWorkFolder();
    if (!common::file::IsDir(Ref(folder)))
    {
        if (platform::GetLastError() == platform::ERROR_SUCCESS)
            platform::SetLastError(platform::ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The parent of the local copy: the target folder and any folders in the file's own path.
    const std::string localPath = GetLocalPath();
    const common::file::DirAndName parts = common::file::SplitFileName(Ref(localPath));
    return common::file::CreateDirPath(parts.directory);
}

// Returns true when asynchronous work has started, either a reuse check or a transfer. The reuse
// check is tried only once per task, so a retry after a mismatch downloads directly.
bool PackageFileTask::Download()
{
    m_bytesReceived = 0;
    m_expectedSize = 0;
    if (m_file.sourcePath.empty())
    {
        LOG_ERROR(channels::PackageFileTask, "File %s has no download URL.") % GetTaskName();
        _ReportDone(TaskError::Make(kTaskErrorDownloadOther, 0), false);
        return false;
    }
    if (!HasSafePaths())
    {
        LOG_ERROR(channels::PackageFileTask,
                  "File %s in folder '%s' would leave the install folder; refused.") %
            GetTaskName() % m_file.targetDir;
        _ReportDone(TaskError::Make(kTaskErrorIo, static_cast<int32_t>(platform::ERROR_INVALID_NAME)), false);
        return false;
    }
    if (!m_reuseLooked)
    {
        m_reuseLooked = true;
        if (_StartReuseCheck())
            return true;
    }
    return _StartTransfer();
}

// A reuse check needs a full 16-byte expected digest. The state is set to downloading so Cancel
// treats the check as part of the download. A non-empty m_reuseCandidate marks the running MD5 job
// as this check for OnMd5Progress and OnMd5JobFinished.
bool PackageFileTask::_StartReuseCheck()
{
    if (m_file.md5.size() != 16)
        return false;
    std::string candidate = _DownloadPath();
    if (!common::file::Exists(Ref(candidate)))
    {
        candidate = _KeptCopyPath();
        if (candidate.empty() || !common::file::Exists(Ref(candidate)))
            return false;
    }
    m_state = kStateDownloading;
    if (!_StartMd5(candidate))
    {
        m_state = kStateIdle;
        return false;
    }
    m_reuseCandidate = candidate;
    return true;
}

// The candidate is taken and the member cleared first, so any later MD5 run counts as a normal
// check.
void PackageFileTask::_OnReuseCheckFinished(velmarlib::core::AsyncMd5* job)
{
    const std::string candidate = std::exchange(m_reuseCandidate, std::string());
    if (_HandleCancel())
        return;
    const std::string downloadPath = _DownloadPath();
    const std::array<uint8_t, 16> digest = job->GetDigest();
    bool usable = job->GetErrorCode() == 0 && job->IsDigestComplete() &&
                  std::equal(digest.begin(), digest.end(), m_file.md5.begin());
    // A candidate at another path counts only if common::file::Move between it and the download
    // path succeeds.
    if (usable && candidate != downloadPath)
        usable = common::file::Move(Ref(downloadPath), Ref(candidate));
    if (!usable)
    {
        LOG_INFO(channels::PackageFileTask,
                 "The copy of file %s in the work folder does not match; downloading it.") %
            GetTaskName();
        // Only a mismatching copy at the download path itself is deleted before the fresh
        // transfer.
        if (candidate == downloadPath)
            common::file::RemoveFile(Ref(candidate));
        m_state = kStateIdle;
        m_bytesReceived = 0;
        _StartTransfer();
        return;
    }
    LOG_INFO(channels::StatusReports, "File %s is in the work folder already; not downloaded again") %
        GetTaskName();
    m_state = kStateChecked;
    if (!_StoreFileMode(kFileModeVerified))
        return;
    m_downloadedSize = GetLocalFileSize();
    m_bytesReceived = m_downloadedSize;
    m_bytesChecked = m_downloadedSize;
    _ReportProgress(kProgressDownload, m_bytesReceived);
    _ReportSuccess();
}

// The download mode is stored before the request is handed to the manager. A row left in that mode
// by an interrupted run is set back to not present by _ClearPendingChoices. When that store fails,
// it has already reported, and the unused request is dropped.
bool PackageFileTask::_StartTransfer()
{
    m_state = kStateDownloading;
    if (!_CreateLocalDir())
    {
        const auto code = static_cast<int32_t>(platform::GetLastError());
        LOG_ERROR(channels::PackageFileTask, "Cannot prepare the folder of file %s, code %d") %
            GetTaskName() % code;
        _ReportDone(TaskError::Make(kTaskErrorIo, code), true);
        return false;
    }
    common::network::http::HttpDownloadManager* manager = GetHost()->GetDownloadManager();
    if (manager == nullptr)
    {
        LOG_ERROR(channels::PackageFileTask, "No download manager for file %s.") % GetTaskName();
        _ReportDone(TaskError::Make(kTaskErrorDownloadOther, 0), false);
        return false;
    }
    // Every attempt starts from an empty file, so no tail of an earlier, longer attempt survives.
    const std::string localPath = _DownloadPath();
    common::file::File file(Ref(localPath));
    if (!file.privOpen(common::file::File::kModeCreate))
    {
        _ReportDone(TaskError::Make(kTaskErrorIo, static_cast<int32_t>(file.GetLastError())), true);
        return false;
    }
    m_stream = std::make_shared<PackageFileTaskStream>(std::move(file));
    std::unique_ptr<common::network::http::HttpRequest> request = manager->CreateRequest(m_stream);
    if (!request)
    {
        _ReportDone(TaskError::Make(kTaskErrorDownloadOther, 0), false);
        return false;
    }
    request->SetUrl(m_file.sourcePath.c_str());
    request->SetGet(true);
    if (!_StoreFileMode(kFileModeDownloading))
        return false;
    // Disconnecting first keeps a retried task from being connected to the manager's signals
    // twice.
    _DisconnectFromManager();
    manager->GetFinishedSignal().Connect(this, &PackageFileTask::_ForwardHttpEvent);
    manager->GetProgressSignal().Connect(this, &PackageFileTask::_ForwardHttpProgress);
    m_downloadTaskId = manager->AddTask(std::move(request));
    return true;
}

void PackageFileTask::_DisconnectFromManager()
{
    if (auto* manager = GetHost()->GetDownloadManager())
    {
        manager->GetFinishedSignal().Disconnect(this);
        manager->GetProgressSignal().Disconnect(this);
    }
}

// Receives finish events of every request of the manager. It copies the fields and posts the call
// to the service thread, where the weak copy of m_alive drops it if the task has been destroyed by
// then.
void PackageFileTask::_ForwardHttpEvent(common::network::http::HttpEvent* event)
{
    const int64_t id = event->GetRequestId();
    const int32_t status = event->GetStatus();
    const int32_t detail = event->GetDetailCode();
    std::weak_ptr<int> alive = m_alive;
    m_serviceThread->GetAsyncCallSource()->Post(
        [this, alive, id, status, detail]
        {
            if (!alive.expired())
                OnHttpEvent(id, status, detail);
        });
}

void PackageFileTask::_ForwardHttpProgress(common::network::http::HttpProgressEvent* event)
{
    // Progress for a cancelled task is dropped before anything is posted.
    if (m_cancelled.load(std::memory_order_acquire))
        return;
    const int64_t id = event->GetRequestId();
    const int64_t bytes = event->GetBytes();
    const int64_t total = event->GetTotal();
    std::weak_ptr<int> alive = m_alive;
    m_serviceThread->GetAsyncCallSource()->Post(
        [this, alive, id, bytes, total]
        {
            if (!alive.expired())
                OnHttpProgressEvent(id, bytes, total);
        });
}

void PackageFileTask::OnHttpProgressEvent(int64_t requestId, int64_t bytes, int64_t total)
{
    if (requestId != m_downloadTaskId || m_cancelled.load(std::memory_order_acquire))
        return;
    // A negative byte count is shown as 0.
    m_bytesReceived = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    m_expectedSize = total;
    _ReportProgress(kProgressDownload, m_bytesReceived);
}

// The id check skips events of other tasks' requests. The id is cleared and the signals
// disconnected before anything else, so the destructor does not remove a request that has already
// finished.
void PackageFileTask::OnHttpEvent(int64_t requestId, int32_t status, int32_t detailCode)
{
    if (requestId != m_downloadTaskId)
        return;
    m_downloadTaskId = -1;
    _DisconnectFromManager();
    if (_HandleCancel())
        return;
    const std::shared_ptr<PackageFileTaskStream> stream = std::exchange(m_stream, nullptr);
    if (stream != nullptr)
        stream->Close();
    m_downloadDetail = detailCode;
    // A status of 100 to 299 counts as a download only without detail code 2, which the code logs
    // below as an incomplete download.
    if (status >= 100 && status <= 299 && detailCode != 2)
    {
        m_state = kStateDownloaded;
        LOG_INFO(channels::StatusReports, "File %s successfully downloaded with code %d") % GetTaskName() %
            status;
        if (!_StoreFileMode(kFileModeDownloaded))
            return;
        m_downloadedSize = GetLocalFileSize();
        _ReportSuccess();
        return;
    }
    // A server error (500 to 599) fails without a retry.
    if (status >= 500 && status <= 599)
    {
        _ReportDone(TaskError::Make(kTaskErrorDownload, status), false);
        return;
    }
    m_state = kStateIdle;
    if (stream != nullptr && stream->IsOutOfSpace())
    {
        _DropDownloadOnFullFolder();
        return;
    }
    if (detailCode == 2)
    {
        LOG_VARS(channels::StatusReports, common::debug::LevelWarning,
                 "File has incomplete download. Maybe interrupted connection?", GetTaskName());
    }
    // The mode is still downloading here, so this is the '~' path. After a 416, the partial file
    // is removed so the next attempt starts clean.
    const std::string localPath = GetLocalPath();
    if (status == 416 && common::file::Exists(Ref(localPath)) && !common::file::RemoveFile(Ref(localPath)))
    {
        _ReportDone(TaskError::Make(kTaskErrorIo, static_cast<int32_t>(platform::GetLastError())), false);
        return;
    }
    // Example: a 404 on the first failure reports a retry; the same status on the next attempt
    // reports a failure.
    _ReportDone(TaskError::Make(kTaskErrorDownload, status), true);
}

void PackageFileTask::_DropDownloadOnFullFolder()
{
    // The download cannot be finished where it is: its part goes, which gives the folder (and the
    // database in it) its room back, and the task ends without a retry.
    const std::string partial = _DownloadPath();
    LOG_ERROR(channels::PackageFileTask,
              "The work folder is full: the download of file %s stops and '%s' goes") %
        GetTaskName() % partial;
    if (HasSafePaths() && common::file::Exists(Ref(partial)))
        common::file::RemoveFile(Ref(partial));
    // When storing the mode fails, _StoreFileMode has already reported, so nothing more is
    // reported here.
    if (_StoreFileMode(kFileModeNotPresent))
        _ReportDone(TaskError::Make(kTaskErrorIo, kTaskCodeWorkFolderFull), false);
}

// On a failed start, both the request and the job are deleted here. On success, the mailbox counts
// the job and m_md5Job keeps it until OnMd5JobFinished takes ownership.
bool PackageFileTask::_StartMd5(const std::string& path)
{
    auto* job = new velmarlib::core::AsyncMd5(path, m_serviceThread);
    job->GetMonitor().GetSignal().Connect(this, &PackageFileTask::OnMd5Progress);
    auto* request = new common::thread::JobRequest(job, m_mailbox->GetSignal());
    common::thread::ThreadManager* pool = GetHost()->GetThreadManager();
    if (pool == nullptr || !pool->StartJob(request))
    {
        delete request;
        delete job;
        return false;
    }
    m_mailbox->JobStarted();
    m_md5Job = job;
    return true;
}

// A check that cannot start is reported as a retryable check failure.
bool PackageFileTask::Check()
{
    m_bytesChecked = 0;
    if (!_StartMd5(GetLocalPath()))
    {
        LOG_ERROR(channels::PackageFileTask, "Cannot start the MD5 check of file %s") % GetTaskName();
        _ReportDone(TaskError::Make(kTaskErrorCheck, kTaskCodeCheckFailed), true);
        return false;
    }
    m_state = kStateChecking;
    return true;
}

void PackageFileTask::OnMd5Progress(velmarlib::core::ProgressMonitorEvent* event)
{
    // A copy checked in place of a download counts as being downloaded.
    if (!m_reuseCandidate.empty())
    {
        m_bytesReceived = event->bytesDone;
        _ReportProgress(kProgressDownload, m_bytesReceived);
        return;
    }
    m_bytesChecked = event->bytesDone;
    _ReportProgress(kProgressCheck, m_bytesChecked);
}

// TakeJob hands the job's ownership to this handler; each matched handler then wraps it in a
// unique_ptr. An unknown job is deleted here and fails the task without a retry.
void PackageFileTask::OnJobFinishedEvent(common::thread::JobFinishedEvent* event)
{
    common::thread::IJob* job = event->TakeJob();
    if (job != nullptr && job == m_md5Job)
        OnMd5JobFinished(m_md5Job);
    else if (job != nullptr && job == m_installJob)
        _OnInstallJobFinished(m_installJob);
    else if (job != nullptr && job == m_uninstallJob)
        _OnUninstallJobFinished(m_uninstallJob);
    else
    {
        LOG_ERROR(channels::PackageFileTask, "Handling unknown job.");
        delete job;
        _ReportDone(TaskError::Make(kTaskErrorOther, 0), false);
    }
}

// m_md5Job is cleared before any handling, so a cancel that follows cannot touch the job that
// owned deletes on return. This also holds after a reuse check.
void PackageFileTask::OnMd5JobFinished(velmarlib::core::AsyncMd5* job)
{
    std::unique_ptr<velmarlib::core::AsyncMd5> owned(job);
    m_md5Job = nullptr;
    if (!m_reuseCandidate.empty())
    {
        _OnReuseCheckFinished(job);
        return;
    }
    if (_HandleCancel())
        return;
    if (job->GetErrorCode() != 0)
    {
        LOG_ERROR(channels::PackageFileTask, "MD5Sum of %s failed with error: %d") % GetTaskName() %
            job->GetErrorCode();
        m_state = kStateIdle;
        _ReportDone(TaskError::Make(kTaskErrorIo, static_cast<int32_t>(job->GetErrorCode())), true);
        return;
    }
    if (!job->IsDigestComplete())
    {
        // Stopped by the pool before it read the whole file: a cancel, never a pass.
        m_state = kStateDownloaded;
        _ReportDone(TaskError::Cancelled(), false);
        return;
    }
    // An empty expected digest means "no check"; anything but 16 bytes cannot match.
    const std::array<uint8_t, 16> digest = job->GetDigest();
    // Example: an empty md5 always agrees, and a 15-byte md5 never does, whatever the digest.
    const bool agree = m_file.md5.empty() || (m_file.md5.size() == digest.size() &&
                                              std::equal(digest.begin(), digest.end(), m_file.md5.begin()));
    if (agree)
    {
        LOG_INFO(channels::StatusReports, "MD5 check of file %s finished successfully") % GetTaskName();
        m_state = kStateChecked;
        m_bytesChecked = GetLocalFileSize();
        _ReportProgress(kProgressCheck, m_bytesChecked);
        if (_StoreFileMode(kFileModeVerified))
            _ReportSuccess();
        return;
    }
    LOG_WARNING(channels::StatusReports,
                "Failed MD5 check of file %s: downloaded file has %s, should have %s") %
        GetTaskName() % job->GetDigestHex() % Md5ToHex(m_file);
    OnMd5Failed();
}

// Sets the owner back to the download step, so a retry fetches the file again. The local copy must
// go before the mode becomes not present; if it cannot be removed, the task fails without a retry.
void PackageFileTask::OnMd5Failed()
{
    m_state = kStateIdle;
    m_owner->SetStep(PackageTask::kStepDownload);
    const std::string localPath = GetLocalPath();
    if (common::file::Exists(Ref(localPath)))
    {
        if (!common::file::RemoveFile(Ref(localPath)))
        {
            const auto code = static_cast<int32_t>(platform::GetLastError());
            LOG_ERROR(channels::PackageFileTask, "Failed to delete file %s") % GetTaskName();
            _ReportDone(TaskError::Make(kTaskErrorIo, code), false);
            return;
        }
        LOG_INFO(channels::PackageFileTask, "Deleted file %s because invalid checksum") % GetTaskName();
        if (_StoreFileMode(kFileModeNotPresent))
            _ReportDone(TaskError::Make(kTaskErrorCheck, kTaskCodeCheckFailed), true);
        return;
    }
    LOG_ERROR(channels::PackageFileTask, "Integrity check failed, file %s does not exist.") % localPath;
    if (_StoreFileMode(kFileModeNotPresent))
        _ReportDone(TaskError::Make(kTaskErrorOther, 0), true);
}

// On a failed start only the request is deleted; the caller deletes the job.
bool PackageFileTask::_StartTaskJob(TaskJob* job)
{
    auto* request = new common::thread::JobRequest(job, m_mailbox->GetSignal());
    common::thread::ThreadManager* pool = GetHost()->GetThreadManager();
    if (pool == nullptr || !pool->StartJob(request))
    {
        delete request;
        return false;
    }
    m_mailbox->JobStarted();
    return true;
}

// The lambda captures the shared CallGuard rather than this, and holds its mutex for the whole of
// _InstallJob. A task destroyed before the job runs yields Cancelled instead of a call on a freed
// object.
bool PackageFileTask::Install()
{
    std::shared_ptr<CallGuard> guard = m_callGuard;
    auto* job = new TaskJob(
        kInstallJobMask,
        [guard]
        {
            std::lock_guard<std::mutex> lock(guard->mutex);
            return guard->task != nullptr ? guard->task->_InstallJob() : TaskError::Cancelled();
        },
        TaskError::Cancelled());
    if (!_StartTaskJob(job))
    {
        delete job;
        LOG_ERROR(channels::PackageFileTask, "Cannot start the installation of file %s") % GetTaskName();
        _ReportDone(TaskError::Make(kTaskErrorCheck, kTaskCodeInstallNotStarted), true);
        return false;
    }
    m_installJob = job;
    m_state = kStateInstalling;
    return true;
}

// Runs on a pool thread. The database row is marked installed only after InstallImpl succeeds.
TaskError PackageFileTask::_InstallJob()
{
    const TaskError result = InstallImpl();
    if (result.IsError())
        return result;
    PackageDatabase* db = GetHost()->GetPackageDb();
    if (db == nullptr)
        return TaskError::Make(kTaskErrorDatabase, kDbNotOpen);
    const int rc = db->SetFileInstalled(m_file.id);
    return rc == kDbOk ? TaskError::Success() : db->FailureError(rc);
}

// Chooses by the file's mode: a file that is not present succeeds at once, a download that never
// reached the target only has its work-folder copy removed, and only an installed file starts a
// removal job.
bool PackageFileTask::Uninstall()
{
    if (m_file.mode <= kFileModeNotPresent)
    {
        m_state = kStateFinished;
        _ReportSuccess();
        return true;
    }
    if (m_file.mode != kFileModeInstalled)
    {
        _DropDownload();
        return true;
    }
    std::shared_ptr<CallGuard> guard = m_callGuard;
    auto* job = new TaskJob(
        kUninstallJobMask,
        [guard]
        {
            std::lock_guard<std::mutex> lock(guard->mutex);
            return guard->task != nullptr ? guard->task->_UninstallJob() : TaskError::Cancelled();
        },
        TaskError::Cancelled());
    if (!_StartTaskJob(job))
    {
        delete job;
        LOG_ERROR(channels::PackageFileTask, "Cannot start the removal of file %s") % GetTaskName();
        _ReportDone(TaskError::Make(kTaskErrorCheck, kTaskCodeUninstallNotStarted), true);
        return false;
    }
    m_uninstallJob = job;
    m_state = kStateUninstalling;
    return true;
}

void PackageFileTask::_DropDownload()
{
    // The file never reached the target, where its place may hold another package's file: only the
    // download in the work folder goes.
    const std::string localPath = _DownloadPath();
    if (HasSafePaths() && common::file::Exists(Ref(localPath)) && !common::file::RemoveFile(Ref(localPath)))
    {
        const auto code = static_cast<int32_t>(platform::GetLastError());
        LOG_ERROR(channels::PackageFileTask, "Failed to delete file %s") % GetTaskName();
        _ReportDone(TaskError::Make(kTaskErrorIo, code), false);
        return;
    }
    m_state = kStateFinished;
    if (_StoreFileMode(kFileModeNotPresent))
        _ReportSuccess();
}

// m_setAside is set only after SetAsideImpl succeeds, and IsSetAside reads it in _EndSetAside. The
// database row becomes not present in both branches.
TaskError PackageFileTask::_UninstallJob()
{
    // The old version of a package that is being replaced stays on the target, under another name,
    // until its new version is whole.
    const bool keep = m_owner->IsReplaced();
    const TaskError result = keep ? SetAsideImpl() : UninstallImpl();
    if (result.IsError())
        return result;
    if (keep)
        m_setAside.store(true, std::memory_order_release);
    PackageDatabase* db = GetHost()->GetPackageDb();
    if (db == nullptr)
        return TaskError::Make(kTaskErrorDatabase, kDbNotOpen);
    const int rc = db->SetFileRemoved(m_file.id);
    return rc == kDbOk ? TaskError::Success() : db->FailureError(rc);
}

// A job that was cancelled before its call ran counts as not installed. The state goes back to
// checked, so a new install can start without another check. The host hears about progress before
// the cancel handling.
void PackageFileTask::_OnInstallJobFinished(TaskJob* job)
{
    std::unique_ptr<TaskJob> owned(job);
    m_installJob = nullptr;
    const bool installed = job->WasCalled() && !job->GetResult().IsError();
    if (installed)
    {
        m_state = kStateFinished;
        m_file.mode = kFileModeInstalled;
    }
    else
    {
        m_state = kStateChecked;
    }
    GetHost()->NotifyProgress(GetTransaction());
    if (_HandleCancel())
        return;
    if (!installed)
        _ReportDone(job->GetResult(), false);
    else
        _ReportSuccess();
}

// A failed or cancelled removal leaves the state idle, with the file's mode unchanged.
void PackageFileTask::_OnUninstallJobFinished(TaskJob* job)
{
    std::unique_ptr<TaskJob> owned(job);
    m_uninstallJob = nullptr;
    const bool removed = job->WasCalled() && !job->GetResult().IsError();
    if (removed)
    {
        m_state = kStateFinished;
        m_file.mode = kFileModeNotPresent;
    }
    else
    {
        m_state = kStateIdle;
    }
    GetHost()->NotifyProgress(GetTransaction());
    if (_HandleCancel())
        return;
    if (!removed)
        _ReportDone(job->GetResult(), false);
    else
        _ReportSuccess();
}

// The flag is set first, so the forwarders and _HandleCancel in the completion handlers see it.
// Each busy state cancels its own work and goes back one stage; the completion handler then
// reports the cancel.
bool PackageFileTask::Cancel()
{
    common::thread::ScopedLock lock(m_lock);
    m_cancelled.store(true, std::memory_order_release);
    common::thread::ThreadManager* pool = GetHost()->GetThreadManager();
    switch (m_state)
    {
    case kStateDownloading:
    {
        m_state = kStateIdle;
        if (m_md5Job != nullptr)
        {
            // The check of a copy in the work folder; its end reports the cancel.
            m_md5Job->Cancel();
            if (pool != nullptr)
                pool->CancelJob(m_md5Job, velmarlib::core::AsyncMd5::kTypeMask);
            return true;
        }
        auto* manager = GetHost()->GetDownloadManager();
        // Returns true only when the manager removed a running request.
        return manager != nullptr && m_downloadTaskId != -1 && manager->RemoveTask(m_downloadTaskId);
    }
    case kStateChecking:
        if (m_md5Job != nullptr)
        {
            m_md5Job->Cancel();
            if (pool != nullptr)
                pool->CancelJob(m_md5Job, velmarlib::core::AsyncMd5::kTypeMask);
        }
        m_state = kStateDownloaded;
        return true;
    case kStateInstalling:
        if (m_installJob != nullptr && pool != nullptr)
            pool->CancelJob(m_installJob, kInstallJobMask);
        m_state = kStateChecked;
        return true;
    case kStateUninstalling:
        if (m_uninstallJob != nullptr && pool != nullptr)
            pool->CancelJob(m_uninstallJob, kUninstallJobMask);
        m_state = kStateIdle;
        return true;
    // Every other state undoes the install at once. No owner callback is made from this branch.
    default:
        _UndoInstall();
        return true;
    }
}

// Called at the start of completion handlers. When a cancel is pending, it undoes the install,
// reports a failure with Cancelled and returns true so the caller stops. The flag stays set until
// Reset.
bool PackageFileTask::_HandleCancel()
{
    common::thread::ScopedLock lock(m_lock);
    if (!m_cancelled.load(std::memory_order_acquire))
        return false;
    _UndoInstall();
    m_lastError = TaskError::Cancelled();
    m_owner->OnFileTaskDone(this, PackageTask::kDoneFailed, m_lastError);
    return true;
}

bool PackageFileTask::_UndoInstall()
{
    // Only a download of a package being installed is undone. A file on the target keeps its row as
    // it is, and so does a checked download, which a later run installs, or prepares without fetching
    // it again: the database still tells the truth about what lies where.
    if (m_owner->GetPackage().operation != kPackageOperationInstall || m_file.mode == kFileModeInstalled ||
        m_file.mode == kFileModeVerified)
        return true;
    // A new task whose file is not present has nothing to undo.
    if (m_file.mode == kFileModeNotPresent && m_state == kStateNew)
        return true;
    const std::string localPath = GetLocalPath();
    PackageDatabase* db = GetHost()->GetPackageDb();
    // The row is reset before the file is deleted, so a failed delete still leaves the database
    // saying not present.
    const int rc = db != nullptr ? db->_SetFileMode(m_file.id, kFileModeNotPresent) : kDbNotOpen;
    if (rc != kDbOk)
    {
        LOG_ERROR(channels::PackageFileTask, "Failed to revert changes in database for canceled file '%s'.") %
            localPath;
        return false;
    }
    m_file.mode = kFileModeNotPresent;
    if (HasSafePaths() && common::file::Exists(Ref(localPath)) && !common::file::RemoveFile(Ref(localPath)))
    {
        LOG_ERROR(channels::PackageFileTask, "Failed to delete canceled file '%s'.") % localPath;
        return false;
    }
    return true;
}

// The copy is handled first. Its error takes precedence over one from restoring the set-aside
// file.
TaskError PackageFileTask::TakeBack()
{
    const TaskError error = _TakeBackCopy(WroteTarget());
    // A file that made room for this one takes its place again once the copy is gone (a copy that is
    // still there keeps it aside: it is never put over anything).
    const TaskError restored = RestoreSetAside();
    return error.IsError() ? error : restored;
}

// Does nothing unless this task wrote the target or the file is installed. TakeBackImpl reports
// whether the download was kept, which decides between verified with state checked and not present
// with state idle. m_wroteTarget is cleared even when the take-back fails. A database error is
// returned in place of the take-back error.
TaskError PackageFileTask::_TakeBackCopy(bool wrote)
{
    if (!wrote && m_file.mode != kFileModeInstalled)
        return TaskError::Success();
    bool downloadKept = false;
    TaskError error;
    if (wrote)
    {
        error = TakeBackImpl(downloadKept);
        if (error.IsError())
        {
            LOG_ERROR(
                channels::PackageFileTask,
                "Cannot take file %s back from the target (category %d code %d); it is no longer claimed") %
                GetTaskName() % error.category % error.code;
        }
        else
        {
            LOG_INFO(channels::PackageFileTask, "Took file %s back from the target") % GetTaskName();
        }
        m_wroteTarget.store(false, std::memory_order_release);
    }
    // Otherwise the file was installed by an earlier process of a package that is still unfinished: it
    // stays where it is, but a package that is not installed claims none of its files.
    // Whatever became of the copy on the target, the package does not claim it: it is not installed.
    const int32_t mode = downloadKept ? kFileModeVerified : kFileModeNotPresent;
    PackageDatabase* db = GetHost()->GetPackageDb();
    const int rc = db != nullptr ? db->_SetFileMode(m_file.id, mode) : kDbNotOpen;
    if (rc != kDbOk)
        return db != nullptr ? db->FailureError(rc) : TaskError::Make(kTaskErrorDatabase, rc);
    m_file.mode = mode;
    m_state = downloadKept ? kStateChecked : kStateIdle;
    return error;
}

TaskError PackageFileTask::RestoreSetAside()
{
    return _EndSetAside(&PackageFileTask::RestoreImpl, "put back");
}

TaskError PackageFileTask::DropSetAside()
{
    return _EndSetAside(&PackageFileTask::DropAsideImpl, "delete the old copy of");
}

// step is a member-function pointer, RestoreImpl or DropAsideImpl. The flag is cleared only on
// success, so a failed restore or drop can be tried again.
TaskError PackageFileTask::_EndSetAside(TaskError (PackageFileTask::*step)(), const char* what)
{
    if (!IsSetAside())
        return TaskError::Success();
    const TaskError error = (this->*step)();
    if (error.IsError())
    {
        LOG_ERROR(channels::PackageFileTask, "Cannot %s file %s (category %d code %d)") % what %
            GetTaskName() % error.category % error.code;
        return error;
    }
    m_setAside.store(false, std::memory_order_release);
    return error;
}

// The in-memory mode changes even when the database write fails. The failure is reported without a
// retry, so callers simply return when this gives false.
bool PackageFileTask::_StoreFileMode(int32_t mode)
{
    PackageDatabase* db = GetHost()->GetPackageDb();
    const int rc = db != nullptr ? db->_SetFileMode(m_file.id, mode) : kDbNotOpen;
    m_file.mode = mode;
    if (rc != kDbOk)
    {
        LOG_ERROR(channels::PackageFileTask, "Cannot store mode %d of file %s, result %d") % mode %
            GetTaskName() % rc;
        _ReportDone(db != nullptr ? db->FailureError(rc) : TaskError::Make(kTaskErrorDatabase, rc), false);
        return false;
    }
    return true;
}

// Only retryable errors count. Example: count 0 becomes 1 and reports a retry; the next retryable
// error makes it 2 and reports a failure, until Reset zeroes it again.
void PackageFileTask::_ReportDone(const TaskError& error, bool retry)
{
    m_lastError = error;
    if (retry)
    {
        ++m_failureCount;
        if (m_failureCount <= 1)
        {
            m_owner->OnFileTaskDone(this, PackageTask::kDoneRetry, error);
            return;
        }
    }
    m_owner->OnFileTaskDone(this, PackageTask::kDoneFailed, error);
}

void PackageFileTask::_ReportSuccess()
{
    m_lastError = TaskError::Success();
    m_owner->OnFileTaskDone(this, PackageTask::kDoneSuccess, m_lastError);
}

void PackageFileTask::_ReportProgress(int32_t kind, uint64_t bytes)
{
    // A new event is allocated for each report and handed to the owner.
    m_owner->OnFileProgress(new ProgressEvent(kind, m_file.filePath.c_str(), bytes, 0));
}

} // namespace updaterlib
