#pragma once

#include "libs/common/debug/LogChannel.h"
#include "libs/common/eventloop/ListenerBase.h"
#include "tools/rovenna_wizard/tasks/TargetChangeLog.h"
#include "updaterlib/PackageTransactionFactory.h"

#include <atomic>
#include <memory>
#include <string>

namespace updaterlib
{
class TransactionStatusEvent;
}

// The base of the wizard's transaction factories: makes the package tasks, checks that the target is
// ready and carries the package database "packages" between the target's install folder and the work
// folder.
//
// The work folder's database is the one the update service changes, file by file, as the tasks
// install and remove. Whenever a transaction that changed files on the target ends (success, failure
// or cancel), the factory copies that database back to the target, so that the target's database
// tells the truth about the target's files. When that copy fails (the target went away), the target's
// database is stale: the factory then keeps the work folder's database instead of fetching the stale
// one, and pushes it (and deletes what failed copies left behind) once the target is back.
//
// The factory's own operations run on the UI thread; the copy back at the end of a transaction runs
// on the update service thread, while no other operation of the factory runs.
class WizardPackageTransactionFactory : public updaterlib::PackageTransactionFactory,
                                        public common::eventloop::ListenerBase
{
public:
    explicit WizardPackageTransactionFactory(std::string workDir);
    ~WizardPackageTransactionFactory() override;

    // A plain package task; the factory watches the end of its transaction.
    std::unique_ptr<updaterlib::PackageTask> _CreatePackageTask(updaterlib::PackageTransaction* transaction,
                                                                const updaterlib::Package& package) override;

    // The target is ready.
    virtual bool Connect();
    // Copies the target's package database into the work folder.
    virtual bool CopyDBtoTmp();
    // Copies "package.dat" (when next to the program) and the package database to the target.
    virtual bool CopyDBfromTmp();

    // True while the target's database lags behind the files changed there.
    bool IsTargetDatabaseStale() const { return m_targetDbStale.load(); }

    // The folder "package.dat" is taken from; the program's own folder unless set.
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }

    const std::string& GetWorkDir() const { return m_workDir; }

    // "packages" and "package.dat".
    static constexpr const char* kDatabaseName = "packages";
    static constexpr const char* kPackageDatName = "package.dat";
    // The database goes to the target under this name first, so that a copy cut off midway (the
    // process killed, the target pulled) never leaves a torn "packages": the next fetch finishes an
    // interrupted replacement from a whole copy, or ignores a torn one.
    static constexpr const char* kDatabaseNewName = "packages.new";

    // SQLite finds the file whole and sound.
    static bool IsSoundDatabase(const std::string& path);

protected:
    // Deletes a file on the target (a leftover of a failed copy); true when it is gone.
    virtual bool _RemoveTargetFile(const std::string& path) = 0;
    virtual common::debug::LogChannel& Channel() const = 0;

    // Before the database is fetched from the target: deletes leftovers of failed copies and, when the
    // target's database is stale, pushes the work folder's one instead. Returns false when the
    // target's database is still stale (the work folder's database must then be kept).
    bool _ResolvePending();
    // Records the outcome of a copy of the database to the target.
    bool _DatabaseCopiedBack(bool copied);
    // "package.dat" next to the program, or empty when there is none.
    std::string _PackageDatSource() const;

    const std::string m_workDir;
    const std::shared_ptr<TargetChangeLog> m_changes;

private:
    void OnTransactionStatus(updaterlib::TransactionStatusEvent* event);

    std::string m_programFolder;
    std::atomic<bool> m_targetDbStale{false};
};
