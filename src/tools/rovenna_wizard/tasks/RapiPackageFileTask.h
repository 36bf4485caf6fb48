#pragma once

#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"

#include <cstdint>
#include <memory>
#include <string>

class RapiConnector;

// Installs a package file onto the connected device: copied in 64 KiB chunks into the install folder
// there, left read-only (except "cvars.bin"). Errors carry the device's own error code.
class RapiPackageFileTask : public WizardPackageFileTask
{
public:
    RapiPackageFileTask(updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
                        std::string workDir, std::string installPath,
                        std::shared_ptr<RapiConnector> connector, std::shared_ptr<TargetChangeLog> changes);
    ~RapiPackageFileTask() override;

    updaterlib::TaskError UninstallImpl() override;

protected:
    char TargetSeparator() const override { return '\\'; }
    common::debug::LogChannel& Channel() const override;

    // Not connected: ERROR_DEVICE_NOT_CONNECTED.
    updaterlib::TaskError _Ready() const override;
    TargetEntry _Probe(const std::string& path) const override;
    updaterlib::TaskError _Rename(const std::string& from, const std::string& to) override;
    updaterlib::TaskError _Copy(const std::string& source, const std::string& destination) override;
    updaterlib::TaskError _Delete(const std::string& relative) override;
    // A device library without its optional rename: files are copied under their own names, and an
    // old version's are deleted instead of kept aside.
    bool _CanRename() const override;

private:
    std::shared_ptr<RapiConnector> m_connector;
};
