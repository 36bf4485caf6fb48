/*
 * Drives the update service from start to finish against a served catalogue and a card folder or
 * simulated device, then inspects the package database it leaves. ServiceRig builds the settings
 * in its constructor. Start then picks and connects a transaction factory, copies the target's
 * database into the work folder, creates the download manager and the service, and waits for idle.
 * Synchronize, Prepare and Process each start one service task and block on Reports until the
 * matching task-done report arrives. Reports records reports and state changes under one mutex and
 * hands reports out in arrival order through a consumed index. The free functions check integrity,
 * installed checksums and stray files once a run is over.
 */
#include "ReliabilityRig.h"

#include "tools/rovenna_wizard/device/RapiTable.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace reliability
{

namespace
{

// Converts a std::string into the pointer-and-length form that Settings takes.
common::string::BasicStringRef Ref(const std::string& text)
{
    return common::string::BasicStringRef(text.data(), text.size());
}

// These environment switches turn on faults in the simulated device or agent. UseSimulatedDevice
// unsets each of them so that one rig's faults do not carry into the next.
const char* const kDeviceSwitches[] = {"TARVESSA_DEVICE_FAULT_CONNECT", "TARVESSA_DEVICE_FULL_AFTER_BYTES",
                                       "TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES",
                                       "TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS", "TARVESSA_AGENT_FAULT",
                                       "TARVESSA_DEVICE_ROOT_CAPACITY"};

} // namespace

// Parent folders are created first so a file can be written into a fresh tree. The stream is a
// temporary, so it is flushed and closed at the end of the statement.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary mode. A file that cannot be opened inserts nothing, so the result
// is an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every package is mapped into the single group "application", so callers supply only the packages
// and the URL function.
std::string CatalogueXml(const std::vector<ServedPackage>& packages,
                         const std::function<std::string(const ServedPackage&, const ServedFile&)>& url)
{
    return test_support::CatalogueXml(
        {{"application", "app", "Application"}}, packages,
        [](const ServedPackage&) { return std::string("application"); }, url);
}

// A missing file is caught before Query so that it is reported by its path.
std::string IntegrityCheck(const std::string& databasePath)
{
    if (!std::filesystem::exists(databasePath))
        return "missing " + databasePath;
    std::string error;
    const auto rows = Query(databasePath, "PRAGMA integrity_check", &error);
    if (!error.empty())
        return error;
    // Joins the first column of each row with "; ", so findings "a" and "b" give "a; b". A sound
    // file yields SQLite's single row "ok", which is returned unchanged.
    std::string findings;
    for (const auto& row : rows)
    {
        findings += (findings.empty() ? "" : "; ") + (row.empty() ? std::string() : row[0]);
    }
    return findings;
}

std::vector<std::string> InstalledButNotWhole(const std::string& databasePath, const std::string& installFolder)
{
    std::vector<std::string> bad;
    std::string error;
    // Mode 5 rows are the files the header treats as installed. A query error is recorded as an
    // entry, and whatever rows came back are still checked.
    const auto rows = Query(databasePath, "SELECT target_dir, file_path, md5 FROM rov_package_files WHERE mode = 5",
                            &error);
    if (!error.empty())
        bad.push_back(error);
    for (const auto& row : rows)
    {
        // An empty target_dir means the file lies directly in the install folder. For example,
        // target_dir "maps" with file_path "a.dat" is checked at "<install>/maps/a.dat".
        const std::string relative = row[0].empty() ? row[1] : row[0] + "/" + row[1];
        const std::string path = installFolder + "/" + relative;
        if (!std::filesystem::exists(path))
            bad.push_back(relative + " is listed as installed but missing");
        else if (Md5Hex(ReadBytes(path)) != row[2])
            bad.push_back(relative + " is listed as installed but not whole");
    }
    return bad;
}

// Errors are swallowed, so a root that cannot be read yields an empty list rather than a throw.
std::vector<std::string> FilesOutside(const std::string& root, const std::vector<std::string>& allowed)
{
    std::vector<std::string> outside;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
    {
        if (entry.is_directory(ignored))
            continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        bool inside = false;
        for (const std::string& folder : allowed)
        {
            // The trailing slash is part of the match, so for allowed "work" the path
            // "work/packages" is inside and "workbench/x" is outside. A file lying directly in
            // root never matches.
            inside = inside || relative.compare(0, folder.size() + 1, folder + "/") == 0;
        }
        if (!inside)
            outside.push_back(relative);
    }
    return outside;
}

Reports::Reports(updaterlib::UpdaterService& service)
{
    // Both listeners are connected before the service starts (see Start), so no report or state
    // change is lost.
    service.GetTaskDoneSignal().Connect(this, &Reports::OnDone);
    service.GetStateChangedSignal().Connect(this, &Reports::OnState);
}

Reports::~Reports()
{
    // Disconnects before the members go away, so a late signal from a service thread is not
    // delivered to this object.
    DisconnectAll();
}

void Reports::OnDone(updaterlib::TaskDoneEvent* event)
{
    std::lock_guard lock(m_mutex);
    // Reports are only appended and never removed, so Next can still find one that arrived before
    // it was called.
    m_done.push_back({event->kind, event->code, event->text});
    m_changed.notify_all();
}

void Reports::OnState(updaterlib::StateChangedEvent* event)
{
    std::lock_guard lock(m_mutex);
    // Only the latest state is kept; waiters re-read it each time they are woken.
    m_state = event->newState;
    m_changed.notify_all();
}

std::optional<std::pair<int32_t, std::string>> Reports::Next(int32_t kind, std::chrono::seconds wait)
{
    std::unique_lock lock(m_mutex);
    std::optional<std::pair<int32_t, std::string>> result;
    // The predicate runs under the lock at every wake-up. On time-out, result stays empty and
    // nullopt is returned.
    m_changed.wait_for(lock, wait,
                       [&]
                       {
                           for (size_t i = m_taken; i < m_done.size(); ++i)
                           {
                               // Reports of other kinds that lie before the match are passed over
                               // for good, because m_taken moves past them.
                               if (m_done[i].kind == kind)
                               {
                                   // A service that could not store its state is broken for good.
                                   if (m_state != updaterlib::UpdaterService::kStateIdle &&
                                       m_state != updaterlib::UpdaterService::kStateBroken)
                                       return false;
                                   result = std::make_pair(m_done[i].code, m_done[i].text);
                                   m_taken = i + 1;
                                   return true;
                               }
                           }
                           return false;
                       });
    return result;
}

// Returns true at once if the service is already idle. The broken state does not count here,
// unlike in Next.
bool Reports::WaitIdle(std::chrono::seconds wait)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, wait, [&] { return m_state == updaterlib::UpdaterService::kStateIdle; });
}

bool UseSimulatedDevice(const std::string& root, const std::string& cards)
{
    // The library folder, the environment and the cleared switches are all in place before
    // RapiTable::Load is called.
    RapiTable::SetLibraryFolder(TV_BINARY_DIR "/bin");
    std::filesystem::create_directories(root);
    ::setenv("TARVESSA_DEVICE_ROOT", root.c_str(), 1);
    ::setenv("TARVESSA_DEVICE_CARDS", cards.c_str(), 1);
    // Overwrite flag 1 replaces values left over from an earlier rig in the same process.
    for (const char* name : kDeviceSwitches)
    {
        ::unsetenv(name);
    }
    return RapiTable::Load();
}

ServiceRig::ServiceRig(RigOptions options) : m_options(std::move(options))
{
    const std::string& root = m_options.root;
    // Only folders and settings are prepared here; nothing is connected or started until Start.
    std::filesystem::create_directories(root + "/config");
    std::filesystem::create_directories(WorkFolder());
    // Config is given as the first, third and fourth path, and downloads go below root.
    m_settings = std::make_unique<velmarlib::core::Settings>(Ref(root + "/config/"), Ref(root + "/download/"),
                                                             Ref(root + "/config/"), Ref(root + "/config/"));
    m_settings->SetValue("Updater", "PackagesUrl", Ref(m_options.catalogueUrl));
}

ServiceRig::~ServiceRig()
{
    // Stopping here ensures the service halts before the factory, download manager and settings it
    // uses are destroyed.
    Stop();
}

std::string ServiceRig::TargetFolder() const
{
    // For a device, this is the host folder that mirrors kDeviceInstallPath below the simulated
    // device root "<root>/device".
    return m_options.device ? m_options.root + "/device/Storage Card/Corvanta Tarvessa"
                            : m_options.root + "/card/Corvanta Tarvessa";
}

bool ServiceRig::Start()
{
    const std::string work = WorkFolder() + "/";
    // The simulated device is set up before any factory is made, so the device factory finds a
    // loaded table.
    if (m_options.device)
    {
        if (!UseSimulatedDevice(m_options.root + "/device", m_options.cards))
            return false;
    }
    // The device factory is given the path as seen on the device, and the card factory the host
    // folder.
    const std::string installPath = m_options.device ? std::string(kDeviceInstallPath) : TargetFolder();
    // A maker replaces both built-in factories; it receives the same work folder and install path.
    if (m_maker)
    {
        m_factory = m_maker(m_options, work, installPath);
    }
    else if (m_options.device)
    {
        auto factory = std::make_shared<RapiPackageTransactionFactory>(work, installPath, nullptr);
        factory->SetConnectTimeout(10000);
        m_factory = factory;
    }
    else
    {
        m_factory = std::make_shared<SDPackageTransactionFactory>(work, installPath);
    }
    m_factory->SetProgramFolder(m_options.root + "/program");
    // A 10 ms base delay keeps retries after injected faults short.
    m_factory->SetRetryDelayBaseMs(10);
    if (!m_factory->Connect())
        return false;
    m_factory->CopyDBtoTmp(); // a fresh target has none

    m_downloads = common::network::http::HttpDownloadManager::Create();
    m_downloads->SetHttpFactory(std::make_unique<HttpFactoryWizard>(m_options.limits));
    m_service = std::make_unique<updaterlib::UpdaterService>(m_settings.get(), work, "wince", m_downloads,
                                                             &m_language, "WIN32", "9.8.7");
    m_service->SetTransactionFactory(m_factory);
    // Free space is always reported as 2^40 bytes (1099511627776), so a free-space check on the
    // host never holds up a run.
    m_service->SetFreeSpaceQuery([](const std::string&) { return uint64_t(1) << 40; });
    // Reports is created before Start so the start-up state changes reach it, which lets WaitIdle
    // see idle.
    m_reports = std::make_unique<Reports>(*m_service);
    return m_service->Start() && m_reports->WaitIdle(kWait);
}

// The service is stopped first, then the listener is disconnected and destroyed, then the service.
// The download manager goes last because the service was given it.
void ServiceRig::Stop()
{
    if (m_service)
        m_service->Stop();
    m_reports.reset();
    m_service.reset();
    if (m_downloads)
        common::network::http::HttpDownloadManager::Destroy(std::move(m_downloads));
}

// Returns kNoReport (-100) when no report of the kind arrives within kWait (120 s); otherwise it
// returns the report's code, with its text copied out if asked for.
int32_t ServiceRig::_Code(int32_t kind, std::string* text)
{
    const auto report = m_reports->Next(kind, kWait);
    if (!report)
        return kNoReport;
    if (text != nullptr)
        *text = report->second;
    return report->first;
}

int32_t ServiceRig::Synchronize(std::string* text)
{
    // Each task method starts the task and then blocks until its own report arrives, so calls run
    // one task at a time.
    m_service->StartSynchronization();
    return _Code(updaterlib::kTaskDoneSynchronization, text);
}

int32_t ServiceRig::Prepare(const std::vector<std::pair<int32_t, int32_t>>& choice)
{
    m_service->PreparePackages(choice);
    return _Code(updaterlib::kTaskDonePrepare);
}

int32_t ServiceRig::Process()
{
    m_service->StartProcessPackages();
    return _Code(updaterlib::kTaskDoneProcess);
}

std::vector<std::pair<int32_t, int32_t>> ServiceRig::InstallChoice() const
{
    std::vector<std::pair<int32_t, int32_t>> choice;
    // Each package whose status is not 4 is paired with 4, the value the filter excludes. For
    // example, ids 3 and 7 give {(3,4),(7,4)}.
    for (const auto& row : Query(WorkDatabase(), "SELECT id FROM rov_packages WHERE status <> 4 ORDER BY id"))
    {
        choice.emplace_back(std::stoi(row[0]), 4);
    }
    return choice;
}

} // namespace reliability
