#pragma once

#include "updaterlib/PackageFileTask.h"

#include <string>

namespace updaterlib
{

// A file task whose target is a folder of the local file system: the work folder is the install
// folder itself, the download waits there under the file's name plus "~", and installing it is a
// rename to the final name. Progress is counted in files.
class LocalPackageFileTask : public PackageFileTask
{
public:
    LocalPackageFileTask(PackageTask* owner, const PackageFile& file);
    ~LocalPackageFileTask() override;

    // 1 once the file is finished, else 0.
    uint64_t GetInstallProgress() override;
    uint64_t GetRemoveProgress() override;
    TaskError InstallImpl() override;
    TaskError UninstallImpl() override;
    // The old version's file is kept under its name plus "~old".
    TaskError SetAsideImpl() override;
    TaskError RestoreImpl() override;
    TaskError DropAsideImpl() override;
    // The installed file becomes the download again.
    TaskError TakeBackImpl(bool& downloadKept) override;

    // The file's place in the install folder, with "~" while its package is being prepared.
    std::string _GetTargetPath() const;

private:
    std::string _GetFinalPath() const;
};

} // namespace updaterlib
