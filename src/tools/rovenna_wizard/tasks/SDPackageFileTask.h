#pragma once

#include "tools/rovenna_wizard/tasks/WizardPackageFileTask.h"

#include <memory>
#include <string>

// Installs a package file onto a storage card or another drive of the PC with the wizard's file
// copy, into the install folder there.
class SDPackageFileTask : public WizardPackageFileTask
{
public:
    SDPackageFileTask(updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
                      std::string workDir, std::string installPath, std::shared_ptr<TargetChangeLog> changes);
    ~SDPackageFileTask() override;

    updaterlib::TaskError InstallImpl() override;
    updaterlib::TaskError UninstallImpl() override;
    updaterlib::TaskError SetAsideImpl() override;
    updaterlib::TaskError RestoreImpl() override;
    updaterlib::TaskError DropAsideImpl() override;

protected:
    char TargetSeparator() const override { return '/'; }
    common::debug::LogChannel& Channel() const override;

private:
    // Renames `from` to `to`, replacing it; nothing to do when `from` is not there.
    updaterlib::TaskError _MoveIfPresent(const std::string& from, const std::string& to);
};
