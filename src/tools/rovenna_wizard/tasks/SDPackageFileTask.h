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

    updaterlib::TaskError UninstallImpl() override;

protected:
    char TargetSeparator() const override { return '/'; }
    common::debug::LogChannel& Channel() const override;

    updaterlib::TaskError _Ready() const override;
    TargetEntry _Probe(const std::string& path) const override;
    updaterlib::TaskError _Rename(const std::string& from, const std::string& to) override;
    updaterlib::TaskError _Copy(const std::string& source, const std::string& destination) override;
    updaterlib::TaskError _Delete(const std::string& relative) override;
};
