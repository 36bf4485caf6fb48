#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "updaterlib/Group.h"
#include "updaterlib/Package.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace common::network::http
{
class HttpDownloadManager;
class HttpEvent;
} // namespace common::network::http

namespace common::setting
{
class ISetting;
}

namespace updaterlib
{

class PackageFileTaskStream;
class ProgressEvent;

// What a synchronisation needs of the update service that runs it: the language of the request, the
// outlet of its step progress, and the two ends of a synchronisation. The update service implements it.
class SynchronizationHost
{
public:
    virtual ~SynchronizationHost();

    // The user-interface language code sent as "lang".
    virtual std::string GetLanguageCode() const = 0;
    // Publishes a step progress (dropped while a cancel is requested, and once a cancel of the
    // synchronisation has been reported); takes the event.
    virtual void PublishStepProgress(ProgressEvent* event) = 0;
    // The parsed catalogue: merges it and ends the synchronisation. On the request's thread.
    virtual void OnDatabaseInfo(const std::vector<Package>& packages, const std::vector<Group>& groups) = 0;
    // Ends the synchronisation with a status code and its text, unless it has been cancelled.
    virtual void _TaskDone(int32_t code, const std::string& text) = 0;
    // A cancelled synchronisation has been left by every thread: the service may take new requests.
    virtual void _OnSynchronizationLeft() = 0;
};

// Fetches the update server's catalogue into the cache file with one request of the download manager,
// parses it and hands the result to the host. Begin and Synchronize run on the update service's thread;
// the end of the request (parse, merge, report) runs on the thread that delivers the download manager's
// finished event.
//
// A cancelled synchronisation reports nothing more: the host has reported the cancel itself. The host
// learns when no thread is engaged in a cancelled synchronisation any more (_OnSynchronizationLeft):
// Synchronize, the outstanding request and the handling of its end each count. The destructor waits
// for a handler running on another thread; the host outlives this object.
class SynchronizationService : public common::eventloop::ListenerBase
{
public:
    struct ScreenSize
    {
        int32_t width = 0;
        int32_t height = 0;
    };

    // Step positions of the kind-0 progress.
    static constexpr uint64_t kStepPrepare = 0;
    static constexpr uint64_t kStepDownload = 25;
    static constexpr uint64_t kStepParse = 50;
    static constexpr uint64_t kStepMerge = 75;
    static constexpr uint64_t kStepTotal = 100;

    static constexpr const char* kDefaultCatalogueUrl = "https://updates.tarvessa.example/updates.xml";

    // screenSize (may be null) and host (may be null: the ends are then logged and dropped) are not
    // owned. Reads "Updater"/"PackagesUrl" and "Updater"/"RcStatus" of the settings.
    SynchronizationService(common::setting::ISetting* settings, const ScreenSize* screenSize,
                           std::string cachePath,
                           std::shared_ptr<common::network::http::HttpDownloadManager> downloadManager,
                           SynchronizationHost* host, std::string brand, std::string platform,
                           std::string applicationVersion, std::string installerPlatform,
                           std::string installerVersion);
    ~SynchronizationService() override;

    // Starts a new synchronisation: not cancelled, no request, engaged until Synchronize returns.
    // The host calls it under its own lock, so that a cancel sees either no synchronisation or this one.
    void Begin();
    // Prepares the cache file and queues the request; a failure ends the synchronisation with its code.
    void Synchronize();
    // 0 when the request was queued; 1 to 5 for the failures of its preparation.
    int32_t DownloadAvailablePackages();
    // The download manager's finished signal: the end of the outstanding request. A catalogue that did
    // not fit into its folder is deleted, which gives the folder its room back, and ends the
    // synchronisation with 21.
    void OnHttpEvent(common::network::http::HttpEvent* event);
    // Parses the cache file: 0 (reported), 7 (not reported) or 23 (reported).
    int32_t _ParsePackages();

    void OnSynchronizationDone(const std::vector<Package>& packages, const std::vector<Group>& groups);
    void OnSynchronizationDone(int32_t code, const std::string& text = {});

    // Marks the synchronisation cancelled. requestId receives the outstanding request (-1 when none),
    // which the caller removes from the download manager without holding its own lock. True when a
    // thread is still engaged: the host then hears _OnSynchronizationLeft once it has left.
    bool Cancel(int64_t& requestId);
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    int64_t GetRequestId() const { return m_requestId.load(std::memory_order_acquire); }
    // Waits until no thread handles the end of a request (that of a finished synchronisation may still
    // be returning from its report).
    void WaitUntilIdle();

    const std::string& GetCatalogueUrl() const { return m_catalogueUrl; }
    // The status sent as "rcstatus" when it is 0 or more; -1 (not sent) at construction.
    void SetReleaseStatus(int32_t status) { m_releaseStatus = status; }
    int32_t GetReleaseStatus() const { return m_releaseStatus; }
    int32_t GetReleaseStatusSetting() const { return m_releaseStatusSetting; }

private:
    void _PublishStep(const char* text, uint64_t position);
    bool _IsEngaged() const;
    // Ends one engagement (the change runs under the lock) and tells the host when that was the last
    // one of a cancelled synchronisation.
    template <class Change> void _Leave(Change change);

    std::atomic<bool> m_cancelled{false};
    const std::string m_brand;
    const std::string m_platform;
    const std::string m_applicationVersion;
    const std::string m_installerPlatform;
    const std::string m_installerVersion;
    const ScreenSize* const m_screenSize;
    const std::string m_cachePath;
    const std::shared_ptr<common::network::http::HttpDownloadManager> m_downloadManager;
    SynchronizationHost* const m_host;
    std::atomic<int64_t> m_requestId{-1};
    // The outstanding request's output into the cache file, asked at its end whether the folder ran full.
    std::shared_ptr<PackageFileTaskStream> m_stream;
    std::string m_catalogueUrl;
    int32_t m_releaseStatus = -1;
    int32_t m_releaseStatusSetting = 0;

    // Guards the engagement: the request id's and the stream's changes, the running Synchronize and the
    // handlers.
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_inSynchronize = false;
    int m_handlers = 0;
    bool m_leftReported = false;
};

} // namespace updaterlib
