/*
 * Shared fixtures for the updater service tests: a catalogue fixture rewritten so that a loopback
 * server can serve it, a recorder of the service's published events, a gate that parks the service
 * thread, and a harness that assembles the service. A test usually builds a ServiceHarness, turns
 * a fixture into a ServedCatalogue with MakeCatalogue, hands it to Serve and calls Start. It then
 * drives Synchronize, Prepare and Process, each of which blocks on the Recorder until both the
 * task's report and the return to idle have arrived. The Recorder is connected in the harness
 * constructor, before Start, so the first state change is caught.
 */
#pragma once

#include "libs/common/eventloop/AsyncCallLoopSource.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/thread/ThreadManager.h"
#include "support/FixedLanguage.h"
#include "support/LoopbackHttpServer.h"
#include "support/ServedCatalogue.h"
#include "support/TempFolder.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageTransactionFactory.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"
#include "velmarlib/core/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace updaterlib::test
{

// Generous: the waits end as soon as the condition holds.
constexpr auto kWait = std::chrono::seconds(120);

using tv::test::ReadFile;
using tv::test::TempFolder;

using test_support::Md5Hex;

// A catalogue fixture made servable: every file URL points at the loopback server, and every checksum
// is the real digest of the body the server sends for that URL.
struct ServedCatalogue
{
    // The rewritten catalogue text, with every matched checksum and file URL replaced.
    std::string xml;
    std::map<std::string, std::string> bodies;     // URL path -> body
    std::map<std::string, std::string> localFiles; // install-relative path -> body
};

// Reads the fixture below the test data folder and replaces each path, checksum and url block
// matched by kFile with one carrying a generated body's real MD5 and a URL on baseUrl. Text
// between matches is copied unchanged by tracking where the previous match ended. Afterwards any
// other mention of the fixture host is pointed at baseUrl as well.
inline ServedCatalogue MakeCatalogue(const std::string& fixture, const std::string& baseUrl)
{
    static const std::string kHost = "https://updates.tarvessa.example";
    // Capture groups: 1 is the target folder, 2 the file name, 3 and 4 the whitespace between
    // elements so the layout is kept, and 5 the URL path after the fixture host.
    static const std::regex kFile(
        "<path dstdir=\"([^\"]*)\">([^<]*)</path>(\\s*)<checksum>[0-9a-f]{32}</checksum>(\\s*)"
        "<url>https://updates\\.tarvessa\\.example([^<]*)</url>");
    const std::string text = ReadFile(std::string(TV_TEST_DATA_DIR) + "/updaterlib/" + fixture);
    ServedCatalogue out;
    std::string::const_iterator last = text.begin();
    for (std::sregex_iterator it(text.begin(), text.end(), kFile), end; it != end; ++it)
    {
        const std::smatch& match = *it;
        const std::string folder = match[1];
        const std::string name = match[2];
        const std::string urlPath = match[5];
        // A few kilobytes that differ by URL, so that each version of a file has its own content.
        std::string body;
        // The size falls between 1500 and 3999 bytes, picked by hashing the URL path; the loop
        // below may overshoot it by up to one line.
        const size_t size = 1500 + (std::hash<std::string>()(urlPath) % 2500);
        while (body.size() < size)
            body += urlPath + "#" + std::to_string(body.size()) + "\n";
        out.bodies[urlPath] = body;
        // A file without a target folder is keyed by its bare name, others as folder/name,
        // matching the paths the tests read back from the work folder.
        out.localFiles[folder.empty() ? name : folder + "/" + name] = body;

        // Copies the unmatched text from the previous match's end up to this match's start.
        out.xml.append(last, match[0].first);
        out.xml += "<path dstdir=\"" + folder + "\">" + name + "</path>" + match[3].str() + "<checksum>" +
                   Md5Hex(body) + "</checksum>" + match[4].str() + "<url>" + baseUrl + urlPath + "</url>";
        last = match[0].second;
    }
    out.xml.append(last, text.end());
    // Other URLs in the catalogue that name the fixture host, outside the matched file blocks, are
    // rewritten here too.
    for (size_t at = out.xml.find(kHost); at != std::string::npos; at = out.xml.find(kHost, at))
        out.xml.replace(at, kHost.size(), baseUrl);
    return out;
}

using test_support::FixedLanguage;

// Records what the service publishes. Listeners run on the publishing thread, so everything is kept
// under a mutex and the test waits on conditions. onProgress runs (outside the mutex) for each
// progress event, on the publishing thread: a test may hold a step there.
class Recorder : public common::eventloop::ListenerBase
{
public:
    // A copy of a progress event, kept after the event itself is gone; what the four numbers mean
    // depends on kind.
    struct Progress
    {
        int32_t kind;
        uint64_t first, second, third, fourth;
        std::string text;
    };
    // A task-done report. NextDone returns code -100 with text no report when none arrived in
    // time.
    struct Done
    {
        int32_t kind;
        int32_t code;
        std::string text;
        std::string package;
    };

    // Connects to the three signals. The connections last until the destructor's DisconnectAll, so
    // the recorder must go before the service; the harness destructor resets it first.
    explicit Recorder(UpdaterService& service)
    {
        service.GetProgressSignal().Connect(this, &Recorder::OnProgress);
        service.GetTaskDoneSignal().Connect(this, &Recorder::OnDone);
        service.GetStateChangedSignal().Connect(this, &Recorder::OnState);
    }
    ~Recorder() override { DisconnectAll(); }

    std::function<void(const Progress&)> onProgress;

    void OnProgress(ProgressEvent* event)
    {
        // The text is copied into a string of the record's own, so the record outlives the event.
        const Progress record{event->kind,  event->first,  event->second,
                              event->third, event->fourth, event->text.c_str()};
        // Called before the lock is taken, so a hook that blocks holds the publishing thread
        // without blocking the recorder's readers.
        if (onProgress)
            onProgress(record);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.push_back(record);
        // The timeline keeps one short tag per event in arrival order: P and the progress kind, D
        // with kind:code, S and the new state. Tests compare it to check ordering across event
        // kinds.
        m_timeline.push_back("P" + std::to_string(record.kind));
        m_changed.notify_all();
    }
    void OnDone(TaskDoneEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back({event->kind, event->code, event->text, event->package});
        m_timeline.push_back("D" + std::to_string(event->kind) + ":" + std::to_string(event->code));
        m_changed.notify_all();
    }
    void OnState(StateChangedEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept as (new state, old state) pairs.
        m_states.emplace_back(event->newState, event->oldState);
        m_timeline.push_back("S" + std::to_string(event->newState));
        m_changed.notify_all();
    }

    // The next task-done report of the kind after those already taken.
    Done NextDone(int32_t kind)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_taken counts the reports of each kind already handed out, so successive calls walk
        // through that kind's reports in order. The predicate looks for the taken-th report of the
        // kind; for example after two synchronisation reports were taken, the third is awaited
        // even if a later prepare report arrives first. On a timeout the test fails, the
        // placeholder is returned and the count does not advance.
        size_t& taken = m_taken[kind];
        Done found{kind, -100, "no report", {}};
        const bool ok = m_changed.wait_for(lock, kWait,
                                           [&]
                                           {
                                               size_t seen = 0;
                                               for (const Done& done : m_done)
                                               {
                                                   if (done.kind == kind && seen++ == taken)
                                                   {
                                                       found = done;
                                                       return true;
                                                   }
                                               }
                                               return false;
                                           });
        EXPECT_TRUE(ok) << "no task-done report of kind " << kind;
        if (ok)
            ++taken;
        return found;
    }

    // Waits until the latest state change reports the state.
    bool WaitState(int32_t state)
    {
        // Only the most recent state counts, so an earlier pass through the state does not end the
        // wait.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait,
                                  [&] { return !m_states.empty() && m_states.back().first == state; });
    }

    size_t CountDone(int32_t kind) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = 0;
        for (const Done& done : m_done)
            count += done.kind == kind ? 1 : 0;
        return count;
    }
    std::vector<Progress> ProgressOf(int32_t kind) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Progress> out;
        for (const Progress& progress : m_progress)
        {
            if (progress.kind == kind)
                out.push_back(progress);
        }
        return out;
    }
    std::vector<std::pair<int32_t, int32_t>> States() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }
    std::vector<std::string> TakeTimeline()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Hands over the timeline so far and leaves it empty, so the next comparison covers only
        // events after this call.
        return std::exchange(m_timeline, {});
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Progress> m_progress;
    std::vector<Done> m_done;
    std::vector<std::pair<int32_t, int32_t>> m_states;
    std::vector<std::string> m_timeline;
    // How many reports of each kind NextDone has returned.
    std::map<int32_t, size_t> m_taken;
};

// Holds the service thread inside a queued call until released, so that requests wait behind it.
class ThreadGate
{
public:
    // Posts a call that signals entry and then waits on the open future. The constructor returns
    // only once the service thread is inside that call, so everything posted afterwards queues
    // behind it. The lambda copies the shared future and touches m_entered only before the
    // constructor's wait ends.
    explicit ThreadGate(UpdaterService& service)
    {
        std::shared_future<void> open = m_open.get_future().share();
        std::promise<void>* entered = &m_entered;
        service.GetAsyncCallSource()->Post(
            [open, entered]
            {
                entered->set_value();
                open.wait();
            });
        // A service thread that never runs the call fails the test after kWait instead of hanging
        // it.
        EXPECT_EQ(m_entered.get_future().wait_for(kWait), std::future_status::ready);
    }
    ~ThreadGate() { Release(); }
    void Release()
    {
        // A promise can be set only once; m_released lets the destructor call Release after an
        // explicit call.
        if (!m_released)
            m_open.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_open;
    std::promise<void> m_entered;
    bool m_released = false;
};

// A service over a fresh work folder, with the libcurl transport, a loopback update server and a
// recorder, started and idle after Start().
class ServiceHarness
{
public:
    // Builds settings over the temp folder, points the catalogue URL at the loopback server, gives
    // the download manager the libcurl factory, and creates the service with the shared
    // transaction factory, a free-space query reading freeSpace, and the recorder. A given
    // workFolder is used as it is and not created, so a test can pass a path that is a plain file.
    explicit ServiceHarness(const std::string& workFolder = {})
        : m_settings(m_temp.Path(), m_temp.File("download/"), m_temp.File("user"), m_temp.File("config"))
    {
        m_work = workFolder.empty() ? m_temp.File("work") : workFolder;
        std::filesystem::create_directories(m_temp.File("config"));
        if (workFolder.empty())
            std::filesystem::create_directories(m_work);
        m_settings.SetValue("Updater", "PackagesUrl", server.Url("/updates.xml"));

        HttpTransferLimits limits;
        limits.connectTimeoutMs = 20000;
        m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
        // Retries start from a 10 ms base so retried downloads end quickly.
        factory->SetRetryDelayBaseMs(10);
        service = std::make_unique<UpdaterService>(&m_settings, m_work, "wince", m_manager, &m_language,
                                                   "WIN32", "9.8.7");
        service->SetTransactionFactory(factory);
        // The service gets its free space from this lambda, so a test stores into freeSpace to
        // make the volume look full or unreadable.
        service->SetFreeSpaceQuery([this](const std::string&) { return freeSpace.load(); });
        recorder = std::make_unique<Recorder>(*service);
    }

    // The order matters: stalled server replies are released first so blocked transfers can end,
    // then the service is stopped, the recorder disconnects before the service is destroyed, and
    // the manager goes last.
    ~ServiceHarness()
    {
        server.ReleaseStalls();
        if (service)
            service->Stop();
        recorder.reset();
        service.reset();
        common::network::http::HttpDownloadManager::Destroy(std::move(m_manager));
    }

    // The transport's limits from now on (the harness waits 20 s for a connection, 60 s for a stall).
    void SetTransferLimits(const HttpTransferLimits& limits)
    {
        m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
    }

    // Starts the thread and waits for the database to be open.
    void Start()
    {
        ASSERT_TRUE(service->Start());
        // Idle is the state reached once the database has opened; a service whose database fails
        // never reports it, and the assertion fails.
        ASSERT_TRUE(recorder->WaitState(UpdaterService::kStateIdle));
    }

    void Serve(const ServedCatalogue& catalogue)
    {
        // The catalogue is served as XML at the path the settings point to, and each generated
        // body at its URL path.
        server.SetRoute("/updates.xml", {200, catalogue.xml, "text/xml"});
        for (const auto& [path, body] : catalogue.bodies)
            server.SetBody(path, body);
    }

    // Synchronises and returns the report.
    Recorder::Done Synchronize()
    {
        service->StartSynchronization();
        // Both the report and the return to idle are awaited, so the next request never finds the
        // service still busy.
        const Recorder::Done done = recorder->NextDone(kTaskDoneSynchronization);
        EXPECT_TRUE(recorder->WaitState(UpdaterService::kStateIdle));
        return done;
    }
    Recorder::Done Prepare(const std::vector<std::pair<int32_t, int32_t>>& choice)
    {
        service->PreparePackages(choice);
        const Recorder::Done done = recorder->NextDone(kTaskDonePrepare);
        EXPECT_TRUE(recorder->WaitState(UpdaterService::kStateIdle));
        return done;
    }
    Recorder::Done Process()
    {
        service->StartProcessPackages();
        const Recorder::Done done = recorder->NextDone(kTaskDoneProcess);
        EXPECT_TRUE(recorder->WaitState(UpdaterService::kStateIdle));
        return done;
    }

    PackageDatabase& Db() { return *service->GetPackageDb(); }

    int32_t PackageId(const std::string& name, const std::string& version, int32_t type)
    {
        // The lookup holds the database lock, because the service thread works on the same
        // connection.
        common::thread::ScopedLock lock(Db().GetLock());
        int32_t id = -1;
        EXPECT_TRUE(Db().GetPackageId(name, version, type, id)) << name << " " << version;
        return id;
    }

    // "name version" of the packages in a status.
    std::vector<std::string> PackagesInStatus(int32_t status)
    {
        std::vector<Package> packages;
        EXPECT_EQ(Db().GetPackagesByStatus(status, packages), 0);
        std::vector<std::string> names;
        for (const Package& package : packages)
            names.push_back(package.name + " " + package.version);
        // Sorted so comparisons do not depend on the database's row order.
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string& Work() const { return m_work; }
    std::string WorkFile(const std::string& relative) const { return m_work + "/" + relative; }

private:
    TempFolder m_temp;
    velmarlib::core::Settings m_settings;
    FixedLanguage m_language;
    std::string m_work;

public:
    common::thread::ThreadManager pool;
    test_support::LoopbackHttpServer server;
    // Starts at 2^50 bytes, far more room than any fixture needs.
    std::atomic<uint64_t> freeSpace{uint64_t(1) << 50};
    // Shared with the service, so a test can still tune it after construction.
    std::shared_ptr<PackageTransactionFactory> factory = std::make_shared<PackageTransactionFactory>();

private:
    // Declared before service, so the manager exists when the constructor hands it over; the
    // destructor destroys it explicitly after the service.
    std::shared_ptr<common::network::http::HttpDownloadManager> m_manager =
        common::network::http::HttpDownloadManager::Create();

public:
    std::unique_ptr<UpdaterService> service;
    std::unique_ptr<Recorder> recorder;
};

} // namespace updaterlib::test
