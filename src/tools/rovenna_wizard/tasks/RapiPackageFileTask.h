#pragma once

#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"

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

    updaterlib::TaskError InstallImpl() override;
    updaterlib::TaskError UninstallImpl() override;

protected:
    char TargetSeparator() const override { return '\\'; }
    common::debug::LogChannel& Channel() const override;

private:
    std::shared_ptr<RapiConnector> m_connector;
};
