#pragma once

#include "updaterlib/Package.h"
#include "updaterlib/TaskError.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace updaterlib
{

class PackageFileTask;
class PackageTask;
class PackageTransaction;
class PackageTransactionHost;

// Builds a transaction from a list of packages: one package task per package and one file task per
// file. The two task creators are virtual; this factory makes the local tasks, which download into
// the work folder and install by renaming there.
class PackageTransactionFactory
{
public:
    PackageTransactionFactory();
    virtual ~PackageTransactionFactory();

    // A transaction (mode 0 prepare, 1 process) with the removals first, then the installs; null when
    // a task could not be made. Packages with nothing to do get no task.
    std::unique_ptr<PackageTransaction> CreateTransaction(PackageTransactionHost* host, int32_t mode,
                                                          const std::vector<Package>& packages);

    // The pause after a failed download is failures² times this base; given to every new transaction.
    void SetRetryDelayBaseMs(int32_t ms) { m_retryDelayBaseMs = ms; }

    virtual std::unique_ptr<PackageTask> _CreatePackageTask(PackageTransaction* transaction,
                                                            const Package& package);
    virtual std::unique_ptr<PackageFileTask> _CreatePackageFileTask(PackageTask* task,
                                                                    const PackageFile& file);

    // The points of a process transaction at which the target must be in line with it: before the
    // first file there is changed (the removed packages no longer claim their files, and what the run
    // is about to do is on record), and at the end.
    enum class TargetPoint
    {
        BeforeChanges,
        AfterSuccess,
        AfterFailure,
        // The end of a process has put back or dropped what it could of the replaced old versions'
        // kept files (its result is not used).
        SetAsideSettled
    };
    // Brings the target's package database in line at the point; runs on the service thread. An error
    // before the removals ends the transaction before it changes the target, and one after a success
    // turns it into a failure. The local tasks keep the database next to the files themselves:
    // nothing to do here.
    virtual TaskError _OnTargetPoint(PackageTransaction& transaction, TargetPoint point);
    // Whether the target's file names ignore case, so that two packages' files that differ only in
    // case would take one place there. The local file system's do not.
    virtual bool _TargetIgnoresCase() const;

private:
    int32_t m_retryDelayBaseMs;
};

} // namespace updaterlib
