#pragma once

#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include <memory>
#include <mutex>
#include <string>

class DeviceConnectionPrompt;
class RapiConnector;

// The factory for a device target: its file tasks copy over the device connection into the install
// folder on the device, and the package database travels over the same connection. The connector is
// made by Connect and shared with every file task made after it.
class RapiPackageTransactionFactory : public WizardPackageTransactionFactory
{
public:
    // The install path is InstCommon::GetInstallPath. The prompt asks the user to retry a failed
    // connection; without one a failed connection is not retried.
    RapiPackageTransactionFactory(std::string workDir, DeviceConnectionPrompt* prompt);
    RapiPackageTransactionFactory(std::string workDir, std::string installPath,
                                  DeviceConnectionPrompt* prompt);
    ~RapiPackageTransactionFactory() override;

    std::unique_ptr<updaterlib::PackageFileTask>
    _CreatePackageFileTask(updaterlib::PackageTask* task, const updaterlib::PackageFile& file) override;

    // Makes a new connector and connects it; true when the device answers and the device library is
    // loaded. Then finishes what an earlier lost connection left undone on the device.
    bool Connect() override;
    bool CopyDBtoTmp() override;
    bool CopyDBfromTmp() override;

    // How long Connect waits for the device each time.
    void SetConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

    std::shared_ptr<RapiConnector> GetConnector() const;
    const std::string& GetInstallPath() const { return m_installPath; }

protected:
    bool _RemoveTargetFile(const std::string& path) override;
    common::debug::LogChannel& Channel() const override;
    std::vector<std::string> _ListTargetFiles(const std::string& folder) override;
    std::string _TargetPath(const std::string& folder, const std::string& name) const override;
    TargetFile _TargetFileState(const std::string& path) override;
    bool _MoveTargetFile(const std::string& from, const std::string& to) override;
    std::optional<std::string> _TargetFileDigest(const std::string& path) override;
    bool _WriteTargetFile(const std::string& path, const std::string& bytes) override;
    std::optional<std::string> _ReadTargetFile(const std::string& path, std::uint64_t limit) override;
    void _ReadTargetFileHere(const std::string& path,
                             const std::function<void(const std::string& local)>& read) override;

    bool _ReplacesInOneStep() const override;

private:
    bool _FetchDatabase();
    // Puts the whole new copy `fresh` of the database (whose bytes pcCopy holds) in place of target:
    // renamed where the device library renames, else copied again. False leaves `fresh` whole.
    bool _PutInPlace(RapiConnector& connector, const std::string& pcCopy, const std::string& fresh,
                     const std::string& target);

    const std::string m_installPath;
    DeviceConnectionPrompt* const m_prompt;
    int m_connectTimeoutMs;
    mutable std::mutex m_connectorLock;
    std::shared_ptr<RapiConnector> m_connector;
};
