/*
 * Downloads the update catalogue into a cache file with one download-manager request, parses it,
 * and hands the packages or a status code to the host. Begin resets the state under the mutex.
 * Synchronize prepares the file and queues the request. OnHttpEvent, on the thread that delivers
 * the finished signal, claims the request by its id, reads the outcome and reports. The mutex
 * guards three engagements: the running Synchronize, the outstanding request id, and the count of
 * running handlers. _Leave ends one engagement and, for a cancelled run, tells the host once when
 * none is left.
 */
#include "updaterlib/SynchronizationService.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpEvent.h"
#include "libs/common/network/http/HttpRequest.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/string/Utf8String.h"
#include "updaterlib/MessageTexts.h"
#include "updaterlib/PackageFileTaskStream.h"
#include "updaterlib/PackageParser.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/StatusCodes.h"

#include <utility>

namespace updaterlib
{

SynchronizationHost::~SynchronizationHost() = default;

SynchronizationService::SynchronizationService(
    common::setting::ISetting* settings, const ScreenSize* screenSize, std::string cachePath,
    std::shared_ptr<common::network::http::HttpDownloadManager> downloadManager, SynchronizationHost* host,
    std::string brand, std::string platform, std::string applicationVersion, std::string installerPlatform,
    std::string installerVersion)
    : m_brand(std::move(brand)), m_platform(std::move(platform)),
      m_applicationVersion(std::move(applicationVersion)), m_installerPlatform(std::move(installerPlatform)),
      m_installerVersion(std::move(installerVersion)), m_screenSize(screenSize),
      m_cachePath(std::move(cachePath)), m_downloadManager(std::move(downloadManager)), m_host(host),
      m_catalogueUrl(kDefaultCatalogueUrl)
{
    // Without settings the default URL stays, and the stored release status setting stays 0.
    if (settings != nullptr)
    {
        m_catalogueUrl = settings->GetValue("Updater", "PackagesUrl", kDefaultCatalogueUrl).value;
        // Only stored for GetReleaseStatusSetting; the "rcstatus" sent comes from m_releaseStatus,
        // which stays -1 until SetReleaseStatus.
        m_releaseStatusSetting = settings->GetInt("Updater", "RcStatus", 0).value;
    }
    // Connected for the object's whole life: ends of other requests are told apart by their id, and a
    // connection that is never dropped mid-run lets the destructor wait for a running handler.
    if (m_downloadManager)
        m_downloadManager->GetFinishedSignal().Connect(this, &SynchronizationService::OnHttpEvent);
}

SynchronizationService::~SynchronizationService()
{
    // Waits for a handler running on a transfer's thread while the members it uses still exist.
    DisconnectAll();
}

// The host callback runs after the lock is released, so the host may call back into methods of
// this object that take m_mutex without deadlocking.
template <class Change> void SynchronizationService::_Leave(Change change)
{
    bool left = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change();
        // Reports only for a cancelled run, only once (m_leftReported), and only when Synchronize,
        // the request and every handler are gone.
        if (m_cancelled.load(std::memory_order_acquire) && !m_leftReported && !_IsEngaged())
        {
            m_leftReported = true;
            left = true;
        }
    }
    if (left && m_host != nullptr)
        m_host->_OnSynchronizationLeft();
}

// Clearing the request id means a late finished event of an earlier request no longer matches.
// m_handlers is not reset, so a handler still running from an earlier run keeps counting.
void SynchronizationService::Begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled.store(false, std::memory_order_release);
    m_requestId.store(-1, std::memory_order_release);
    m_stream.reset();
    m_inSynchronize = true;
    m_leftReported = false;
}

void SynchronizationService::Synchronize()
{
    // A nonzero code is a failure before or while queueing and is reported here; success means the
    // end will be reported by OnHttpEvent.
    const int32_t code = DownloadAvailablePackages();
    if (code != kStatusSuccess)
        OnSynchronizationDone(code);
    // Always leaves, also on failure, so a cancel that arrived during Synchronize can be reported
    // as left.
    _Leave([this] { m_inSynchronize = false; });
}

int32_t SynchronizationService::DownloadAvailablePackages()
{
    // Step 0 of 100; the download, parse and merge steps follow at 25, 50 and 75.
    _PublishStep(texts::kStepPrepare, kStepPrepare);
    if (!m_downloadManager)
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "Download Manager does not exists.");
        return kStatusNoDownloadManager;
    }

    common::string::Utf8String folder(m_cachePath.c_str());
    // A cache path whose parent cannot be taken, or is empty, has no folder to create, so it fails
    // with code 2.
    if (!folder.ToParentPath() || folder.ByteLength() == 0)
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "Cache file '%s' is root.") % m_cachePath;
        return kStatusCataloguePathNoParent;
    }
    const std::string parent(folder.c_str());
    // The folder is created only when missing; a failed creation gives code 3.
    if (!common::file::IsDir(parent) && !common::file::CreateDirPath(parent))
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "Unable to create cache dir '%s'.") %
            parent;
        return kStatusCatalogueFolderNotCreated;
    }
    // An earlier catalogue is deleted first, and a deletion failure stops the run with code 4
    // before any request is made.
    if (common::file::Exists(m_cachePath))
    {
        common::file::File old(m_cachePath);
        if (!old.Remove())
        {
            LOG_ERROR(common::debug::channels::SynchronizationService, "Failed to delete old file '%s'.") %
                m_cachePath;
            return kStatusCatalogueNotDeleted;
        }
    }

    common::file::File file(m_cachePath);
    // A file that cannot be opened is reported with the same code 5 as a request that was not
    // queued.
    if (!file.privOpen(common::file::File::kModeReadWrite))
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "Unable to open cache file '%s'.") %
            m_cachePath;
        return kStatusRequestNotQueued;
    }
    // Shared between the request and m_stream, so the handler can still ask whether the folder ran
    // full after the request has ended.
    const auto stream = std::make_shared<PackageFileTaskStream>(std::move(file));
    std::unique_ptr<common::network::http::HttpRequest> request = m_downloadManager->CreateRequest(stream);
    if (!request)
        return kStatusRequestNotQueued;

    request->SetUrl(m_catalogueUrl.c_str());
    request->SetGet(false);
    request->AddParameter(std::string("platform"), m_platform);
    request->AddParameter(std::string("appversion"), m_applicationVersion);
    request->AddParameter(std::string("installer"), m_installerVersion);
    request->AddParameter(std::string("installer_platform"), m_installerPlatform);
    request->AddParameter(std::string("brand"), m_brand);
    // Without a host, "lang" is sent empty rather than left out.
    request->AddParameter(std::string("lang"), m_host != nullptr ? m_host->GetLanguageCode() : std::string());
    // Width and height are sent only as a pair, and only when both are positive.
    if (m_screenSize != nullptr && m_screenSize->width > 0 && m_screenSize->height > 0)
    {
        request->AddParameter(std::string("width"), std::to_string(m_screenSize->width));
        request->AddParameter(std::string("height"), std::to_string(m_screenSize->height));
    }
    // Sent for 0 or more; the -1 set at construction leaves the parameter out.
    if (m_releaseStatus >= 0)
        request->AddParameter(std::string("rcstatus"), std::to_string(m_releaseStatus));

    // The id is read now because the request is moved into AddTask below.
    const int64_t id = request->GetId();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A cancel that came first: nothing is sent.
        if (m_cancelled.load(std::memory_order_acquire))
            return kStatusCancelled;
        // Known before the request is queued: a failed start is reported from inside AddTask.
        m_requestId.store(id, std::memory_order_release);
        m_stream = stream;
    }
    // Published before the request can end, so that it never follows the end's report.
    _PublishStep(texts::kStepDownload, kStepDownload);
    // A result of 0 or less means the request was not queued. The published id and stream are
    // withdrawn through _Leave, so a cancel that came in this window is still reported as left.
    if (m_downloadManager->AddTask(std::move(request)) <= 0)
    {
        _Leave(
            [this]
            {
                m_requestId.store(-1, std::memory_order_release);
                m_stream.reset();
            });
        return kStatusRequestNotQueued;
    }
    // A cancel between the id's publication and the queueing could not remove the request yet.
    if (IsCancelled())
        m_downloadManager->RemoveTask(id);
    // From here the run stays engaged through m_requestId until the handler claims it.
    return kStatusSuccess;
}

// Runs for every finished request of the download manager. Only the one whose id matches proceeds,
// and claiming the id (setting it to -1) stops a second event from doing the same.
void SynchronizationService::OnHttpEvent(common::network::http::HttpEvent* event)
{
    const int64_t id = event->GetRequestId();
    std::shared_ptr<PackageFileTaskStream> stream;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ids of 0 or below never match; -1 means no request is outstanding.
        if (id <= 0 || id != m_requestId.load(std::memory_order_acquire))
            return;
        m_requestId.store(-1, std::memory_order_release);
        stream = std::exchange(m_stream, nullptr);
        // The handler counts as engaged from the moment the id is dropped, so a cancel arriving
        // now still sees the run as engaged.
        ++m_handlers;
    }

    // A cancelled run reports nothing, but still leaves below.
    if (!IsCancelled())
    {
        const int32_t status = event->GetStatus();
        // Closed before the file is read or deleted: the room of a deleted file that is still open comes
        // back only when it is closed.
        if (stream != nullptr)
            stream->Close();
        // Out of space is checked before the HTTP status, so a full folder gives 21 even with a
        // 2xx answer.
        if (stream != nullptr && stream->IsOutOfSpace())
        {
            LOG_ERROR(common::debug::channels::SynchronizationService,
                      "The catalogue does not fit into '%s': the part received goes.") %
                m_cachePath;
            // The partial catalogue is removed only after the stream was closed above.
            common::file::File(m_cachePath).Remove();
            OnSynchronizationDone(kStatusNoSpace);
        }
        else if (status >= 200 && status <= 299)
        {
            const int32_t code = _ParsePackages();
            // 23 has already been reported inside _ParsePackages, and a success through
            // OnDatabaseInfo, so only 7 is reported here.
            if (code != kStatusSuccess && code != kStatusServerMessage)
                OnSynchronizationDone(code);
        }
        else
        {
            const int32_t detail = event->GetDetailCode();
            LOG_ERROR(common::debug::channels::SynchronizationService,
                      "The catalogue download from '%s' failed with status %d (detail %d).") %
                m_catalogueUrl % status % detail;
            const std::string text = DescribeCatalogueDownloadFailure(status, detail);
            OnSynchronizationDone(kStatusDownloadFailed, text);
        }
    }

    // Always runs, so WaitUntilIdle's predicate is re-checked and a cancelled run can be reported
    // as left.
    _Leave(
        [this]
        {
            --m_handlers;
            m_idle.notify_all();
        });
}

int32_t SynchronizationService::_ParsePackages()
{
    _PublishStep(texts::kStepParse, kStepParse);
    PackageParser parser;
    // A file that cannot be read or is not well-formed is code 7, with the parser's description
    // logged.
    if (!parser.ParseFile(m_cachePath))
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "The catalogue '%s' does not parse: %s.") %
            m_cachePath % parser.DescribeError();
        return kStatusCatalogueParseFailed;
    }
    // A server or proxy may answer with a page of its own: well-formed, but no catalogue.
    if (!parser.IsCatalogue())
    {
        LOG_ERROR(common::debug::channels::SynchronizationService,
                  "The document received as the catalogue '%s' is none: its root element is '%s'.") %
            m_cachePath % parser.GetRootName();
        return kStatusCatalogueParseFailed;
    }
    // A catalogue that carries an error message is reported with code 23 and that text instead of
    // its packages.
    if (!parser.GetErrorMessage().empty())
    {
        OnSynchronizationDone(kStatusServerMessage, parser.GetErrorMessage());
        return kStatusServerMessage;
    }
    // Nothing of a cancelled synchronisation reaches the database.
    if (!IsCancelled())
        OnSynchronizationDone(parser.GetPackages(), parser.GetGroups());
    return kStatusSuccess;
}

void SynchronizationService::OnSynchronizationDone(const std::vector<Package>& packages,
                                                   const std::vector<Group>& groups)
{
    // A null host drops the result with only a log line.
    if (m_host == nullptr)
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "Updater service does not exists.");
        return;
    }
    m_host->OnDatabaseInfo(packages, groups);
}

void SynchronizationService::OnSynchronizationDone(int32_t code, const std::string& text)
{
    if (m_host == nullptr)
    {
        LOG_ERROR(common::debug::channels::SynchronizationService, "Updater service does not exists.");
        return;
    }
    m_host->_TaskDone(code, text);
}

// Sets the flag under the same lock as Begin and the handlers, so it sees either no run or one
// whole state.
bool SynchronizationService::Cancel(int64_t& requestId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled.store(true, std::memory_order_release);
    // The caller removes this request from the download manager itself; -1 means none is
    // outstanding.
    requestId = m_requestId.load(std::memory_order_acquire);
    const bool engaged = _IsEngaged();
    // Nobody left to tell: the caller ends the task itself.
    if (!engaged)
        m_leftReported = true;
    return engaged;
}

// Woken by the notify_all in each handler's _Leave; returns at once when no handler runs.
void SynchronizationService::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_handlers == 0; });
}

// Kind-0 progress at position out of 100, with the step name translated; the host takes the event.
void SynchronizationService::_PublishStep(const char* text, uint64_t position)
{
    if (m_host != nullptr)
        m_host->PublishStepProgress(
            new ProgressEvent(kProgressSynchronization, TranslateText(text).c_str(), position, kStepTotal));
}

// For example, after Synchronize returns, m_inSynchronize is false but the id is still set. The
// handler then clears the id and raises m_handlers under one lock, so there is no gap where the
// run counts as idle.
bool SynchronizationService::_IsEngaged() const
{
    return m_inSynchronize || m_handlers > 0 || m_requestId.load(std::memory_order_acquire) != -1;
}

} // namespace updaterlib
