/*
 * Gives a local package task its totals in files: the package's file count for whichever side,
 * install or remove, its operation names, and zero for the other side.
 */
#include "updaterlib/LocalPackageTask.h"

#include "updaterlib/PackageState.h"

namespace updaterlib
{

LocalPackageTask::LocalPackageTask(PackageTransaction* transaction, const Package& package)
    : PackageTask(package, transaction)
{
}

LocalPackageTask::~LocalPackageTask() = default;

uint64_t LocalPackageTask::GetInstallTotal()
{
    return GetPackage().operation == kPackageOperationInstall ? GetPackage().files.size() : 0;
}

uint64_t LocalPackageTask::GetRemoveTotal()
{
    return GetPackage().operation == kPackageOperationRemove ? GetPackage().files.size() : 0;
}

} // namespace updaterlib
