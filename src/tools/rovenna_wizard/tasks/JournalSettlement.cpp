/*
 * Repairs the target after interrupted runs, using their journal and the work folder's copy of the
 * package database. Settle walks each run's places: it removes partial copies, brings back or
 * drops files moved aside, and removes what the run wrote to places that were free. It records old
 * versions as installed again when their files are whole, and returns whatever failed as unsettled
 * runs. _SettleStrays then settles made names whose token no given run carries, by file digests
 * alone.
 */
#include "tools/rovenna_wizard/tasks/JournalSettlement.h"

#include "libs/common/debug/Log.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/PackageState.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace
{

using common::debug::channels::VelWizard;
using TargetJournal::Place;
using updaterlib::FilePlaceKey;

const char* Text(sqlite3_stmt* statement, int column)
{
    // A NULL column reads as an empty string, so Records and Rows never hold null text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? text : "";
}

} // namespace

// One file of a package as the database lists it: its folder, its path in that folder, its MD5 and
// its mode.
struct JournalSettlement::Row
{
    std::string folder;
    std::string path;
    std::string md5;
    int mode = 0;
};

struct JournalSettlement::Record
{
    // The id stays -1 unless the record was loaded from the database.
    std::int32_t id = -1;
    std::string name;
    std::string version;
    int status = 0;
    std::vector<Row> rows;

    bool Matches(const TargetJournal::Package& entry) const
    {
        // A journal entry matches only with the same id, name and version, so an id that now holds
        // another name or version does not match.
        return id == entry.id && name == entry.name && version == entry.version;
    }
};

// The work folder's copy of the target's package database, read and written with SQLite directly.
class JournalSettlement::Database
{
public:
    explicit Database(const std::string& path)
    {
        // The database is opened read-write without create, so a missing file leaves it closed.
        // Any handle SQLite returns on failure is closed and cleared, so the destructor then
        // closes null.
        if (sqlite3_open_v2(path.c_str(), &m_handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        {
            sqlite3_close(m_handle);
            m_handle = nullptr;
        }
    }
    ~Database() { sqlite3_close(m_handle); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }

    std::optional<Record> ById(std::int32_t id)
    {
        // The id is an integer turned into text, so it can go into the WHERE clause directly.
        std::vector<Record> records = _Load("WHERE id = " + std::to_string(id));
        if (records.empty())
            return std::nullopt;
        return std::move(records.front());
    }

    // Every package with its files.
    std::vector<Record> All() { return _Load({}); }

    bool NameInstalled(const std::string& name)
    {
        // True when any version of the name is recorded as installed; a failed prepare reads as
        // not installed.
        bool installed = false;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_handle, "SELECT 1 FROM rov_packages WHERE name = ?1 AND status = ?2", -1,
                               &statement, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(statement, 2, updaterlib::kPackageStatusInstalled);
            installed = sqlite3_step(statement) == SQLITE_ROW;
        }
        sqlite3_finalize(statement);
        return installed;
    }

    // The package is installed with every file; false when the database holds no such package.
    bool RecordInstalled(const Record& record)
    {
        // IMMEDIATE takes the write lock before either update, so the package and its files change
        // together or, on rollback, not at all.
        if (sqlite3_exec(m_handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        bool recorded = false;
        sqlite3_stmt* package = nullptr;
        sqlite3_stmt* files = nullptr;
        if (sqlite3_prepare_v2(
                m_handle,
                "UPDATE rov_packages SET status = ?1, operation = ?2 WHERE id = ?3 AND name = ?4 "
                "AND version = ?5",
                -1, &package, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(m_handle, "UPDATE rov_package_files SET mode = ?1 WHERE pkgid = ?2", -1,
                               &files, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_int(package, 1, updaterlib::kPackageStatusInstalled);
            sqlite3_bind_int(package, 2, updaterlib::kPackageOperationNone);
            sqlite3_bind_int(package, 3, record.id);
            sqlite3_bind_text(package, 4, record.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(package, 5, record.version.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(files, 1, updaterlib::kFileModeInstalled);
            sqlite3_bind_int(files, 2, record.id);
            // The package update must change exactly one row matching id, name and version.
            // Otherwise the file update is not run and both are rolled back. Files are updated by
            // pkgid alone, so every file of the package becomes installed.
            recorded = sqlite3_step(package) == SQLITE_DONE && sqlite3_changes(m_handle) == 1 &&
                       sqlite3_step(files) == SQLITE_DONE;
        }
        sqlite3_finalize(package);
        sqlite3_finalize(files);
        sqlite3_exec(m_handle, recorded ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return recorded;
    }

private:
    std::vector<Record> _Load(const std::string& where)
    {
        // Loads the packages, then their files, in two queries. The files query repeats the same
        // condition as a subquery, and index maps each id to its record so each row lands in the
        // right one. A file whose pkgid was not loaded is skipped.
        std::vector<Record> records;
        std::map<std::int32_t, std::size_t> index;
        sqlite3_stmt* statement = nullptr;
        const std::string packages = "SELECT id, name, version, status FROM rov_packages " + where;
        if (sqlite3_prepare_v2(m_handle, packages.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                index[sqlite3_column_int(statement, 0)] = records.size();
                records.push_back({sqlite3_column_int(statement, 0),
                                   Text(statement, 1),
                                   Text(statement, 2),
                                   sqlite3_column_int(statement, 3),
                                   {}});
            }
        }
        sqlite3_finalize(statement);
        const std::string files =
            "SELECT pkgid, target_dir, file_path, md5, mode FROM rov_package_files" +
            (where.empty() ? std::string() : " WHERE pkgid IN (SELECT id FROM rov_packages " + where + ")");
        if (sqlite3_prepare_v2(m_handle, files.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                const auto found = index.find(sqlite3_column_int(statement, 0));
                Row row{Text(statement, 1), Text(statement, 2), Text(statement, 3),
                        sqlite3_column_int(statement, 4)};
                // A place that would leave the install folder is nobody's to settle.
                if (found != index.end() && updaterlib::IsSafeFilePlace(row.folder, row.path))
                    records[found->second].rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(statement);
        return records;
    }

    sqlite3* m_handle = nullptr;
};

JournalSettlement::JournalSettlement(Target& target, std::string databasePath)
    : m_target(target), m_databasePath(std::move(databasePath))
{
}

// Settles each run on its own, then the strays. The outcome lists the runs, or parts of runs, left
// for the next start, whether the database changed, and whether strays remain.
JournalSettlement::Outcome JournalSettlement::Settle(const std::vector<TargetJournal::Run>& runs)
{
    Outcome outcome;
    Database database(m_databasePath);
    if (!database.IsOpen())
    {
        LOG_ERROR(VelWizard, "The package database cannot be opened: the journal of the target stays");
        // Without the database nothing can be decided, so every run stays as given and strays
        // count as left.
        outcome.unsettled = runs;
        outcome.straysLeft = true;
        return outcome;
    }
    // Place keys fold case when the target does, so two spellings of one path meet in a single
    // entry of places.
    const bool ignoreCase = m_target.IgnoresCase();
    for (const TargetJournal::Run& run : runs)
    {
        // What happens at each place the run touched: the install that writes there (recorded as
        // installed or not), the old version whose file lay there, and whether it was free.
        struct PlaceWork
        {
            Place place;
            const Record* install = nullptr;
            bool installRecorded = false;
            bool free = false;
            const Record* old = nullptr;
            bool oldComesBack = false;
        };
        // Only entries the database knows with the same id, name and version take part. olds and
        // oldEntries stay parallel, index for index.
        std::vector<Record> installs;
        std::vector<Record> olds;
        std::vector<const TargetJournal::Package*> oldEntries;
        for (const TargetJournal::Package& entry : run.installs)
        {
            if (std::optional<Record> record = database.ById(entry.id); record && record->Matches(entry))
                installs.push_back(std::move(*record));
            else
                LOG_WARNING(VelWizard, "The journal names package %s %s, which the database does not know") %
                    entry.name % entry.version;
        }
        for (const TargetJournal::Package& entry : run.replaced)
        {
            if (std::optional<Record> record = database.ById(entry.id); record && record->Matches(entry))
            {
                olds.push_back(std::move(*record));
                oldEntries.push_back(&entry);
            }
            else
                LOG_WARNING(VelWizard, "The journal names package %s %s, which the database does not know") %
                    entry.name % entry.version;
        }
        // Keyed by place, so an install and an old version at the same place share one entry. The
        // Record pointers in it point into installs and olds, which do not change after this.
        std::map<std::string, PlaceWork> places;
        for (const Record& install : installs)
        {
            // The record was taken only because an entry matched it, so the search always finds
            // one.
            const auto entry =
                std::find_if(run.installs.begin(), run.installs.end(),
                             [&](const TargetJournal::Package& e) { return install.Matches(e); });
            // The journal's places for this install are those that were free before the run.
            std::set<std::string> free;
            for (const Place& place : entry->places)
                free.insert(FilePlaceKey(place.folder, place.path, ignoreCase));
            for (const Row& row : install.rows)
            {
                const std::string key = FilePlaceKey(row.folder, row.path, ignoreCase);
                PlaceWork& work = places[key];
                work.place = {row.folder, row.path};
                work.install = &install;
                work.installRecorded = install.status == updaterlib::kPackageStatusInstalled;
                work.free = free.count(key) != 0;
            }
        }
        for (std::size_t i = 0; i < olds.size(); ++i)
        {
            const Record& old = olds[i];
            // An earlier wizard kept aside only the files it listed; its names have no token.
            std::set<std::string> listed;
            for (const Place& place : oldEntries[i]->places)
                listed.insert(FilePlaceKey(place.folder, place.path, ignoreCase));
            // An old version comes back only when no version of its name is recorded as installed.
            const bool comesBack = !database.NameInstalled(old.name);
            for (const Row& row : old.rows)
            {
                const std::string key = FilePlaceKey(row.folder, row.path, ignoreCase);
                // Without a token, only the files the journal listed were kept aside.
                if (run.token.empty() && listed.count(key) == 0)
                    continue;
                PlaceWork& work = places[key];
                work.place = {row.folder, row.path};
                work.old = &old;
                work.oldComesBack = comesBack;
            }
        }

        // The replaced packages are carried over whole; installs are added below with only the
        // places still left to settle.
        TargetJournal::Run left{run.token, {}, run.replaced};
        bool settled = true;
        std::set<std::string> freeLeft;
        for (auto& [key, work] : places)
        {
            const std::string target = m_target.PathOf(work.place.folder, work.place.path);
            const std::string aside = TargetJournal::AsideName(target, run.token);
            // Without a token there are no partial copies to remove. With one, the run's partial
            // copy at the place goes first, and a failed removal leaves the place unsettled.
            bool done = run.token.empty() || m_target.Remove(TargetJournal::PartialName(target, run.token));
            const Target::State kept = m_target.FileState(aside);
            // An aside file whose state cannot be learnt keeps the place from being settled.
            if (kept == Target::State::Unreachable)
            {
                done = false;
            }
            else if (work.install != nullptr && work.installRecorded)
            {
                // The new file is the package's: what made room for it goes.
                done = (kept == Target::State::Missing || m_target.Remove(aside)) && done;
            }
            else if (kept == Target::State::Present)
            {
                // The place's file came from the run (what lay there was moved aside first); what was
                // kept comes back, unless it is an old version whose new one is in place.
                const bool back = work.old == nullptr || work.oldComesBack;
                // With no install at the place, nothing is removed before the kept file is moved
                // back or removed.
                const bool cleared = work.install == nullptr || m_target.Remove(target);
                done = cleared && (back ? m_target.Move(aside, target) : m_target.Remove(aside)) && done;
                if (back && done)
                    LOG_WARNING(VelWizard, "Put '%s' back in its place, after an interrupted run") % target;
            }
            else if (work.install != nullptr && work.free)
            {
                // The place was free before the run: whatever is there came from it.
                done = m_target.Remove(target) && done;
            }
            // A free place that could not be settled keeps its mark in the journal, so the next
            // start still treats its file as the run's.
            if (!done)
            {
                settled = false;
                if (work.free)
                    freeLeft.insert(key);
            }
        }
        // After the files are done, each old version not installed in any version is checked at
        // its places; only a whole one is recorded as installed again.
        for (std::size_t i = 0; i < olds.size(); ++i)
        {
            const Record& old = olds[i];
            if (database.NameInstalled(old.name))
                continue;
            // An old version with no files is never taken as whole.
            bool whole = !old.rows.empty();
            for (const Row& row : old.rows)
                whole = whole &&
                        m_target.FileState(m_target.PathOf(row.folder, row.path)) == Target::State::Present;
            if (!whole)
            {
                LOG_WARNING(
                    VelWizard,
                    "Package %s %s, kept aside by an interrupted run, is not whole; it stays recorded as "
                    "not installed") %
                    old.name % old.version;
            }
            else if (database.RecordInstalled(old))
            {
                LOG_WARNING(VelWizard, "Package %s %s is in place again after an interrupted run") %
                    old.name % old.version;
                outcome.databaseChanged = true;
            }
        }
        // A fully settled run is dropped from the journal.
        if (settled)
            continue;
        // What is left is settled again at the next start; a free place that has been settled loses its
        // mark, since a file put back there since is not the run's.
        for (const TargetJournal::Package& entry : run.installs)
        {
            // Every install entry of the run is kept, but only with its free places that are still
            // unsettled.
            TargetJournal::Package kept{entry.id, entry.name, entry.version, {}};
            for (const Place& place : entry.places)
            {
                if (freeLeft.count(FilePlaceKey(place.folder, place.path, ignoreCase)) != 0)
                    kept.places.push_back(place);
            }
            left.installs.push_back(std::move(kept));
        }
        outcome.unsettled.push_back(std::move(left));
    }
    // Tokens of all the given runs, settled in this call or not, are skipped by the stray search.
    std::set<std::string> known;
    for (const TargetJournal::Run& run : runs)
        known.insert(run.token);
    _SettleStrays(database, known, outcome);
    return outcome;
}

// Settles made names whose token no given run has, using only the database and file digests.
// Partial copies are removed. Each file kept aside either helps bring back an old version, returns
// to its place, or is removed where an installed package holds that place.
void JournalSettlement::_SettleStrays(Database& database, const std::set<std::string>& known,
                                      Outcome& outcome)
{
    const bool ignoreCase = m_target.IgnoresCase();
    // The Record and Row pointers in rowsAt point into records, which stays unchanged for the rest
    // of the method.
    const std::vector<Record> records = database.All();
    // Every place the database knows, with the rows there.
    std::map<std::string, std::vector<std::pair<const Record*, const Row*>>> rowsAt;
    std::set<std::string> folders;
    for (const Record& record : records)
    {
        for (const Row& row : record.rows)
        {
            const std::string key = FilePlaceKey(row.folder, row.path, ignoreCase);
            rowsAt[key].push_back({&record, &row});
            const std::size_t slash = key.rfind('/');
            // The folder is the part of the key up to its last slash; a key without a slash gives
            // the empty folder.
            folders.insert(slash == std::string::npos ? std::string() : key.substr(0, slash));
        }
    }
    // The run's names beside the database's files, by token: partial copies go at once.
    struct Kept
    {
        std::string key;
        Place place;
        std::string path;
    };
    std::map<std::string, std::vector<Kept>> keptByToken;
    bool left = false;
    for (const std::string& folder : folders)
    {
        for (const std::string& name : m_target.List(folder))
        {
            const std::optional<TargetJournal::MadeName> made = TargetJournal::ParseMadeName(name);
            // Names that are not made names, and names of a known run, are left alone.
            if (!made || known.count(made->token) != 0)
                continue;
            const std::string key = FilePlaceKey(folder, made->original, ignoreCase);
            const auto known = rowsAt.find(key);
            // A made name at a place the database does not know is not touched.
            if (known == rowsAt.end())
                continue;
            // The first row at the place gives its folder and path as the database spells them.
            const Row& row = *known->second.front().second;
            const std::string path = m_target.PathOf(folder, name);
            // A partial copy is removed at once; a failed removal marks strays as left.
            if (!made->aside)
                left = !m_target.Remove(path) || left;
            else
                keptByToken[made->token].push_back({key, {row.folder, row.path}, path});
        }
    }
    // A place is claimed when an installed package lists an installed-mode file there. A file
    // present at a claimed place is never removed to make room.
    const auto claimed = [&](const std::string& key)
    {
        for (const auto& [record, row] : rowsAt[key])
        {
            if (record->status == updaterlib::kPackageStatusInstalled &&
                row->mode == updaterlib::kFileModeInstalled)
                return true;
        }
        return false;
    };
    // Whether the file at the place is a copy of a file the database knows for a package that is not
    // installed: the run wrote it.
    const auto copiedByRun = [&](const std::string& key, const std::string& target)
    {
        // A file whose digest cannot be read is not counted as the run's.
        const std::optional<std::string> digest = m_target.Digest(target);
        for (const auto& [record, row] : rowsAt[key])
        {
            if (digest && record->status != updaterlib::kPackageStatusInstalled && !row->md5.empty() &&
                row->md5 == *digest)
                return true;
        }
        return false;
    };
    for (auto& [token, keptFiles] : keptByToken)
    {
        // What each kept file holds tells whose it is: an old version's file has the digest its row gives.
        std::map<std::string, std::pair<const Kept*, std::optional<std::string>>> byPlace;
        for (const Kept& kept : keptFiles)
            byPlace[kept.key] = {&kept, m_target.Digest(kept.path)};
        const auto keptFor = [&](const Row& row) -> const Kept*
        {
            const auto found = byPlace.find(FilePlaceKey(row.folder, row.path, ignoreCase));
            // A kept file counts as the row's only when its digest equals the row's MD5; a row
            // without an MD5 never matches.
            return found != byPlace.end() && found->second.second && !row.md5.empty() &&
                           *found->second.second == row.md5
                       ? found->second.first
                       : nullptr;
        };
        // Frees the place of a kept file for it to come back: the file there, if any, must be a copy the
        // run made (the digest of a package that is not installed) and no installed package's.
        const auto freePlace = [&](const Kept& kept)
        {
            const std::string target = m_target.PathOf(kept.place.folder, kept.place.path);
            const Target::State there = m_target.FileState(target);
            // The file at the place is removed only after both checks pass, so a file of unknown
            // origin keeps the kept file from coming back.
            return there == Target::State::Missing ||
                   (there == Target::State::Present && !claimed(kept.key) && copiedByRun(kept.key, target) &&
                    m_target.Remove(target));
        };
        // An old version comes back when it is installed in no version, and each of its files is either
        // kept aside under this token or still in its place.
        std::set<const Record*> candidates;
        for (const Kept& kept : keptFiles)
        {
            for (const auto& [record, row] : rowsAt[kept.key])
            {
                // A candidate is not installed, no version of its name is installed, and at least
                // one kept file belongs to it by digest.
                if (record->status != updaterlib::kPackageStatusInstalled && keptFor(*row) != nullptr &&
                    !database.NameInstalled(record->name))
                    candidates.insert(record);
            }
        }
        std::set<std::string> used;
        for (const Record* record : candidates)
        {
            // Every row needs a kept file of its own or a file present at its place; otherwise the
            // candidate is skipped before anything moves.
            const bool possible =
                std::all_of(record->rows.begin(), record->rows.end(),
                            [&](const Row& row)
                            {
                                return keptFor(row) != nullptr ||
                                       m_target.FileState(m_target.PathOf(row.folder, row.path)) ==
                                           Target::State::Present;
                            });
            if (!possible)
                continue;
            bool whole = true;
            for (const Row& row : record->rows)
            {
                const Kept* kept = keptFor(row);
                // A row already present at its place needs no move. A kept file moved for an
                // earlier candidate is not moved again, and this does not make the current one
                // less whole.
                if (kept == nullptr || used.count(kept->key) != 0)
                    continue;
                if (freePlace(*kept) && m_target.Move(kept->path, m_target.PathOf(row.folder, row.path)))
                    used.insert(kept->key);
                else
                    whole = false;
            }
            // Only a record whose kept files all came back is recorded as installed. A partial
            // return stays as it is and is not undone.
            if (whole && database.RecordInstalled(*record))
            {
                LOG_WARNING(VelWizard, "Package %s %s is in place again after an interrupted run") %
                    record->name % record->version;
                outcome.databaseChanged = true;
            }
        }
        // Kept files that no candidate took are settled by their place alone.
        for (const Kept& kept : keptFiles)
        {
            if (used.count(kept.key) != 0)
                continue;
            bool done = false;
            if (claimed(kept.key))
                done = m_target.Remove(kept.path); // an installed package holds the place: not needed
            else if (freePlace(kept))
                done = m_target.Move(kept.path, m_target.PathOf(kept.place.folder, kept.place.path));
            // Any kept file that was neither moved nor removed marks strays as left.
            left = !done || left;
        }
    }
    outcome.straysLeft = left;
}
