#pragma once

#include "libs/common/debug/LogChannel.h"
#include "tools/rovenna_wizard/tasks/TargetChangeLog.h"
#include "tools/rovenna_wizard/tasks/TargetDatabaseRecord.h"
#include "tools/rovenna_wizard/tasks/TargetJournal.h"
#include "updaterlib/PackageTransactionFactory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The base of the wizard's transaction factories: makes the package tasks, checks that the target is
// ready and carries the package database "packages" between the target's install folder and the work
// folder.
//
// The work folder's database is the one the update service changes, file by file, as the tasks
// install and remove; the target's database must never claim a file that is missing or partial
// there. So a process copies the work folder's database to the target before it deletes the first
// file (the removed packages no longer claim theirs by then) and again at its end when it changed
// files there (success, failure or cancel); the file tasks copy each file under a temporary name
// that is renamed when the file is whole. When a copy of the database fails (the target went away),
// the target's database is stale: the factory then keeps the work folder's database instead of
// fetching the stale one, and pushes it (and deletes what failed copies left behind) once the target
// is back. Before a process changes the target, the journal of its run goes there (TargetJournal);
// fetching the database finishes what the runs of a journal left (a killed process, a target that
// went away), by the journal and the database alone.
//
// The database is never written over one that another program (another wizard) changed on the target
// since this run fetched or last wrote it: the work folder's copy is then not the newer one. The write
// is refused, nothing is changed on the target, and the next fetch takes the target's database.
//
// The factory's own operations run on the UI thread; the copies during a transaction run on the
// update service thread, while no other operation of the factory runs.
class WizardPackageTransactionFactory : public updaterlib::PackageTransactionFactory
{
public:
    explicit WizardPackageTransactionFactory(std::string workDir);
    ~WizardPackageTransactionFactory() override;

    // A plain package task.
    std::unique_ptr<updaterlib::PackageTask> _CreatePackageTask(updaterlib::PackageTransaction* transaction,
                                                                const updaterlib::Package& package) override;
    // Before the first change of a process: a new run with its own names, whose journal goes to the
    // target, then the package database, which knows the run's packages. At the end: deletes what
    // failed copies left, makes the database forget the packages whose files are no longer all on the
    // target (taking back what this run wrote for them), copies the database to the target when files
    // changed there, and deletes the journal once nothing of the run is left to settle. Nothing is done
    // before the first change when another program changed the target's database
    // (_CheckTargetDatabaseUnchanged).
    updaterlib::TaskError _OnTargetPoint(updaterlib::PackageTransaction& transaction,
                                         TargetPoint point) override;
    // The device's storage and the storage cards it reads ignore case; a drive of the PC tells.
    bool _TargetIgnoresCase() const override;

    // The target is ready.
    virtual bool Connect();
    // Copies the target's package database into the work folder.
    virtual bool CopyDBtoTmp();
    // Copies "package.dat" (when next to the program) and the package database to the target.
    virtual bool CopyDBfromTmp();

    // True while the target's database lags behind the files changed there.
    bool IsTargetDatabaseStale() const { return m_targetDbStale.load(); }
    // True when the last check found that another program had changed the target's database (until
    // the next fetch): the work folder's copy is not written there, and the list must be loaded from
    // the target again.
    bool IsTargetDatabaseChanged() const { return m_targetDbChanged.load(); }

    // What an installation writes to the target besides the package files: the package database and
    // "package.dat" (the bytes of the work folder's copies; the database's new copy lies beside the
    // old one until it replaces it, and a target that cannot rename holds it twice for a while).
    std::uint64_t GetDatabaseBytes() const;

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

    // What a package database fetched from the target is fit for.
    enum class DatabaseHealth
    {
        Usable,
        Damaged, // SQLite does not find it whole and sound
        Newer    // written by a newer version, whose schema this one does not know
    };
    static DatabaseHealth CheckDatabase(const std::string& path);

protected:
    // The new copy of the database takes the old one's place in one step (a rename), not by a second
    // copy.
    virtual bool _ReplacesInOneStep() const { return true; }
    // Deletes a file on the target (a leftover of a failed copy); true when it is gone.
    virtual bool _RemoveTargetFile(const std::string& path) = 0;
    virtual common::debug::LogChannel& Channel() const = 0;

    // Before the database is fetched from the target: deletes leftovers of failed copies and, when the
    // target's database is stale, pushes the work folder's one instead. Returns false when the
    // target's database is still stale (the work folder's database must then be kept).
    bool _ResolvePending();
    // Records the outcome of a copy of the database to the target, with the error of a failed one.
    bool _DatabaseCopiedBack(bool copied, std::uint32_t error = 0);
    // Refuses (kTaskErrorOther, kTaskCodeTargetDatabaseChanged) when the target's package database is
    // no longer what this run fetched or last wrote there: another program changed it, and the work
    // folder's copy must not be written over it. A database that is gone costs nothing and is no
    // refusal. An I/O error when the target cannot be read to tell.
    // Made before the first change of a process to the target and before every write of the database.
    updaterlib::TaskError _CheckTargetDatabaseUnchanged();
    // Before the database is written to the target: false when the check refuses; a target that cannot
    // be read to tell counts as a failed copy.
    bool _MayWriteDatabase();
    // After a fetch (fetched: the work folder holds the target's database now): learns what the
    // target's database holds.
    void _RecordFetchedDatabase(bool fetched);
    // Calls `read` with a file of this PC that holds the bytes of the target's file (the file itself
    // where the target is a drive of the PC); not at all when they cannot be had.
    virtual void _ReadTargetFileHere(const std::string& path,
                                     const std::function<void(const std::string& local)>& read) = 0;
    // The names of the files in a folder of the install folder (relative, '/' separators) and the
    // target path of a file in it.
    virtual std::vector<std::string> _ListTargetFiles(const std::string& folder) = 0;
    virtual std::string _TargetPath(const std::string& folder, const std::string& name) const = 0;
    // "package.dat" next to the program, or empty when there is none.
    std::string _PackageDatSource() const;

    // Single files on the target, by their target paths.
    enum class TargetFile
    {
        Present,
        Missing,
        Unreachable // the target did not answer (a device that went away)
    };
    virtual TargetFile _TargetFileState(const std::string& path) = 0;
    // Renames `from` to `to` when `to` is free; an existing file there is never replaced.
    virtual bool _MoveTargetFile(const std::string& from, const std::string& to) = 0;
    // The MD5 digest of a target file, lower-case hexadecimal; nothing when it cannot be read.
    virtual std::optional<std::string> _TargetFileDigest(const std::string& path) = 0;
    // Creates or replaces the file with the bytes, whole or not at all.
    virtual bool _WriteTargetFile(const std::string& path, const std::string& bytes) = 0;
    // The file's bytes; nothing when it is missing, unreadable or longer than the limit.
    virtual std::optional<std::string> _ReadTargetFile(const std::string& path, std::uint64_t limit) = 0;

    // After the database was fetched: finishes what the runs of the target's journal left
    // (JournalSettlement), copies the database to the target when that recorded an old version as
    // installed again, and deletes the journal once everything is settled.
    void _SettleJournal();

    const std::string m_workDir;
    const std::shared_ptr<TargetChangeLog> m_changes;

private:
    class JournalTarget;

    // The journal of the transaction's run: every install with the places that are free now, and
    // every old version it keeps aside; after the runs still unsettled.
    updaterlib::TaskError _WriteJournal(updaterlib::PackageTransaction& transaction);
    void _DeleteJournalWhenSettled(updaterlib::PackageTransaction& transaction);
    // Records as not installed every installed package one of whose files is not on the target, and
    // takes back what this run wrote for those it installed; such a package of the transaction fails
    // with kTaskCodeFilesGone, and its error comes back.
    updaterlib::TaskError _ForgetMissingPackages(updaterlib::PackageTransaction& transaction);
    void _RemoveLeftovers();
    std::string _JournalPath() const;
    std::string _WorkDatabase() const;
    // A database file of the install folder ("packages", or "packages.new" that a cut-off replacement
    // left): its content (TargetDatabaseRecord) and whether it is a whole database; nothing when it
    // cannot be read.
    struct TargetDatabase
    {
        std::string content;
        bool whole = false;
    };
    std::optional<TargetDatabase> _TargetDatabase(const char* name);

    std::string m_programFolder;
    // Runs of the target's journal that are not settled yet: the next journal keeps them.
    std::vector<TargetJournal::Run> m_unsettled;
    // The runs of the journal this factory last wrote to the target, while it is there.
    std::vector<TargetJournal::Run> m_journalRuns;
    // The journal waits for the target's database, which is stale: the next copy of the database
    // settles it.
    std::atomic<bool> m_settleAfterDatabase{false};
    std::atomic<bool> m_targetDbStale{false};
    std::atomic<bool> m_targetDbChanged{false};
    std::atomic<std::uint32_t> m_copyError{0};
    TargetDatabaseRecord m_targetDb;
};
