/*
 * Builds a PackageTransaction from a list of packages. For each package it makes a package task
 * through the virtual creator, then one file task for each file of that task's package record, and
 * sorts the task into removals or installs. All removals are added to the transaction before any
 * install. If any allocation fails, the function returns null, and the unique_ptrs destroy the
 * partly built transaction and every task made so far. The transaction receives this factory's
 * retry delay base and is handed the factory itself before any task exists.
 */
#include "updaterlib/PackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "updaterlib/LocalPackageFileTask.h"
#include "updaterlib/LocalPackageTask.h"
#include "updaterlib/PackageState.h"
#include "updaterlib/PackageTransaction.h"

#include <new>

namespace updaterlib
{

namespace channels = common::debug::channels;

// Starts from PackageTransaction's default base, which SetRetryDelayBaseMs can replace before the
// next CreateTransaction.
PackageTransactionFactory::PackageTransactionFactory()
    : m_retryDelayBaseMs(PackageTransaction::kDefaultRetryDelayBaseMs)
{
}

PackageTransactionFactory::~PackageTransactionFactory() = default;

std::unique_ptr<PackageTask> PackageTransactionFactory::_CreatePackageTask(PackageTransaction* transaction,
                                                                           const Package& package)
{
    try
    {
        // Only bad_alloc is caught here; any other exception from the task's constructor
        // propagates to the caller of CreateTransaction.
        return std::make_unique<LocalPackageTask>(transaction, package);
    }
    catch (const std::bad_alloc&)
    {
        LOG_ERROR(channels::PackageTransactionFactory, "Failed to allocate memory for PackageTask.");
        // A null task makes CreateTransaction abandon the whole transaction, not just this
        // package.
        return nullptr;
    }
}

std::unique_ptr<PackageFileTask> PackageTransactionFactory::_CreatePackageFileTask(PackageTask* task,
                                                                                   const PackageFile& file)
{
    try
    {
        return std::make_unique<LocalPackageFileTask>(task, file);
    }
    catch (const std::bad_alloc&)
    {
        LOG_ERROR(channels::PackageTransactionFactory, "Failed to allocate memory for PackageFileTask.");
        return nullptr;
    }
}

// Every point succeeds, so a local transaction is never stopped or turned into a failure by this
// hook.
TaskError PackageTransactionFactory::_OnTargetPoint(PackageTransaction&, TargetPoint)
{
    return TaskError::Success();
}

bool PackageTransactionFactory::_TargetIgnoresCase() const
{
    // Names that differ only in case count as different places on the target.
    return false;
}

std::unique_ptr<PackageTransaction>
PackageTransactionFactory::CreateTransaction(PackageTransactionHost* host, int32_t mode,
                                             const std::vector<Package>& packages)
{
    std::unique_ptr<PackageTransaction> transaction;
    try
    {
        transaction = std::make_unique<PackageTransaction>(host, mode);
    }
    catch (const std::bad_alloc&)
    {
        LOG_ERROR(channels::PackageTransactionFactory, "Failed to allocate memory for PackageTransaction.");
        return nullptr;
    }
    // Set before any task is added, so every task of the transaction sees the same base.
    transaction->SetRetryDelayBaseMs(m_retryDelayBaseMs);
    transaction->SetFactory(this);
    std::vector<std::unique_ptr<PackageTask>> removals;
    std::vector<std::unique_ptr<PackageTask>> installs;
    for (const Package& package : packages)
    {
        // An early return here destroys the transaction together with the tasks and file tasks
        // already made.
        std::unique_ptr<PackageTask> task = _CreatePackageTask(transaction.get(), package);
        if (!task)
            return nullptr;
        // Walks the files of the package record the task holds, not of the input element.
        for (const PackageFile& file : task->GetPackage().files)
        {
            std::unique_ptr<PackageFileTask> fileTask = _CreatePackageFileTask(task.get(), file);
            if (!fileTask)
                return nullptr;
            task->AddFileTask(std::move(fileTask));
        }
        const Package& record = task->GetPackage();
        // A removal of a package that is not already available, or an install of one that is not
        // already installed, gets a place. For example, operation install with status installed
        // matches neither branch, so its task and file tasks are destroyed at the end of the
        // iteration. Other operations are dropped the same way.
        if (record.operation == kPackageOperationRemove && record.status != kPackageStatusAvailable)
            removals.push_back(std::move(task));
        else if (record.operation == kPackageOperationInstall && record.status != kPackageStatusInstalled)
            installs.push_back(std::move(task));
    }
    // Removals go first whatever the input order: input [install A, remove B] gives the
    // transaction order B, A.
    for (std::unique_ptr<PackageTask>& task : removals)
        transaction->AddTask(std::move(task));
    for (std::unique_ptr<PackageTask>& task : installs)
        transaction->AddTask(std::move(task));
    return transaction;
}

} // namespace updaterlib
