#pragma once

#include "updaterlib/PackageTask.h"

namespace updaterlib
{

// A package task of the local file system; it counts its work in files.
class LocalPackageTask : public PackageTask
{
public:
    LocalPackageTask(PackageTransaction* transaction, const Package& package);
    ~LocalPackageTask() override;

    // The number of files when the package is being installed (removed), else 0.
    uint64_t GetInstallTotal() override;
    uint64_t GetRemoveTotal() override;
};

} // namespace updaterlib
