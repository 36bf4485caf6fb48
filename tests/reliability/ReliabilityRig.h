#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/thread/ThreadManager.h"
#include "support/FixedLanguage.h"
#include "support/ServedCatalogue.h"
#include "tools/rovenna_wizard/http/HttpTransferLimits.h"
#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"
#include "updaterlib/ServiceEvents.h"
#include "updaterlib/UpdaterService.h"
#include "velmarlib/core/Settings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The whole road of the installer without a window, shared by the reliability tests and their driver
// program: a catalogue built from package descriptions, the update service with the wizard's factory
// for a card folder or the simulated device, and checks that the package database tells the truth.
// Nothing here uses the test framework, so that the driver can run it in a child process.
namespace reliability
{

using test_support::Md5Hex;
using test_support::Pattern;
using test_support::Query;
using test_support::ServedFile;
using test_support::ServedPackage;

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// "updates.xml" for the packages, all in the one group "application"; each file's URL comes from `url`.
std::string CatalogueXml(const std::vector<ServedPackage>& packages,
                         const std::function<std::string(const ServedPackage&, const ServedFile&)>& url);

// "ok" when SQLite finds the file sound; otherwise its findings or the open error.
std::string IntegrityCheck(const std::string& databasePath);
// Every file the database calls installed (mode 5) lies under the install folder whole, with the
// checksum the catalogue gave; returns the files that do not.
std::vector<std::string> InstalledButNotWhole(const std::string& databasePath, const std::string& installFolder);
// Files under `root` that lie outside every one of `allowed` (folders below root).
std::vector<std::string> FilesOutside(const std::string& root, const std::vector<std::string>& allowed);

using test_support::FixedLanguage;

// The service's reports. Its signals have no thread, so the listeners run on the service's threads.
class Reports : public common::eventloop::ListenerBase
{
public:
    explicit Reports(updaterlib::UpdaterService& service);
    ~Reports() override;

    void OnDone(updaterlib::TaskDoneEvent* event);
    void OnState(updaterlib::StateChangedEvent* event);

    // The code and text of the next task-done report of the kind, once the service is idle again;
    // nothing after the time-out.
    std::optional<std::pair<int32_t, std::string>> Next(int32_t kind, std::chrono::seconds wait);
    bool WaitIdle(std::chrono::seconds wait);

private:
    struct Done
    {
        int32_t kind;
        int32_t code;
        std::string text;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Done> m_done;
    size_t m_taken = 0;
    int32_t m_state = updaterlib::UpdaterService::kStateConstructed;
};

// Where a rig keeps its folders: everything lies below `root`.
struct RigOptions
{
    std::string root;
    bool device = false;
    std::string catalogueUrl;
    HttpTransferLimits limits{};
    // Storage cards of the simulated device ("Storage Card=<bytes>").
    std::string cards = "Storage Card=268435456";
};

// The update service wired as the install page wires it: the target's factory connected, the
// target's database fetched into the work folder, then the service started.
class ServiceRig
{
public:
    // Status codes wait at most this long; a hang shows as a missing report.
    static constexpr std::chrono::seconds kWait{120};
    static constexpr int32_t kNoReport = -100;

    explicit ServiceRig(RigOptions options);
    ~ServiceRig();
    ServiceRig(const ServiceRig&) = delete;
    ServiceRig& operator=(const ServiceRig&) = delete;

    // Lets the caller put its own factory in (called with the work folder and the install path on
    // the target: a card folder, or the device path); the plain wizard factory otherwise.
    using FactoryMaker =
        std::function<std::shared_ptr<WizardPackageTransactionFactory>(const RigOptions&, const std::string&, const std::string&)>;
    void SetFactoryMaker(FactoryMaker maker) { m_maker = std::move(maker); }

    // Connects, fetches the target's database and starts the service; false when it does not reach
    // its idle state.
    bool Start();
    void Stop();

    int32_t Synchronize(std::string* text = nullptr);
    int32_t Prepare(const std::vector<std::pair<int32_t, int32_t>>& choice);
    int32_t Process();
    // Every package of the work folder's database that is not installed, chosen for install.
    std::vector<std::pair<int32_t, int32_t>> InstallChoice() const;

    const std::string& Root() const { return m_options.root; }
    std::string WorkFolder() const { return m_options.root + "/work"; }
    std::string WorkDatabase() const { return WorkFolder() + "/packages"; }
    // The install folder on the host (the card folder, or the device's folder on the host).
    std::string TargetFolder() const;
    std::string TargetDatabase() const { return TargetFolder() + "/packages"; }
    WizardPackageTransactionFactory& Factory() { return *m_factory; }
    updaterlib::UpdaterService& Service() { return *m_service; }

    // The device path of the install folder.
    static constexpr const char* kDeviceInstallPath = "\\Storage Card\\Corvanta Tarvessa";

private:
    int32_t _Code(int32_t kind, std::string* text = nullptr);

    const RigOptions m_options;
    FactoryMaker m_maker;
    std::unique_ptr<velmarlib::core::Settings> m_settings;
    FixedLanguage m_language;
    common::thread::ThreadManager m_pool;
    std::shared_ptr<WizardPackageTransactionFactory> m_factory;
    std::shared_ptr<common::network::http::HttpDownloadManager> m_downloads;
    std::unique_ptr<updaterlib::UpdaterService> m_service;
    std::unique_ptr<Reports> m_reports;
};

// Points the process at the simulated device served from `root`, with the device library from the
// build's program folder; clears the fault switches.
bool UseSimulatedDevice(const std::string& root, const std::string& cards);

} // namespace reliability
