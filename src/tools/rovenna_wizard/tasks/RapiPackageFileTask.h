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

    updaterlib::TaskError InstallImpl() override;
    updaterlib::TaskError UninstallImpl() override;
    // A device that cannot rename files cannot keep one aside: the old version's file is deleted.
    updaterlib::TaskError SetAsideImpl() override;
    updaterlib::TaskError RestoreImpl() override;
    updaterlib::TaskError DropAsideImpl() override;

protected:
    char TargetSeparator() const override { return '\\'; }
    common::debug::LogChannel& Channel() const override;

private:
    // The device's error when it is reachable, else ERROR_DEVICE_NOT_CONNECTED; false (and error
    // set) when the file task cannot use the device.
    bool _Connected(std::uint32_t& error) const;
    // Renames `from` to `to` on the device, replacing it; nothing to do when `from` is not there.
    updaterlib::TaskError _MoveIfPresent(const std::string& from, const std::string& to);

    std::shared_ptr<RapiConnector> m_connector;
};
