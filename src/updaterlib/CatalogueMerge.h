#pragma once

#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/RowValues.h"
#include "updaterlib/Group.h"
#include "updaterlib/Package.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace updaterlib
{

class PackageDatabase;

// One merge of the server's catalogue into the package database. The caller holds the database lock
// and an immediate transaction, and rolls it back when Run fails. The statements of the merge are
// prepared once and re-bound per row; they are finalized when the object goes, which must happen
// before the transaction ends.
//
// Groups are inserted or updated and their closure rebuilt; every package not on the target is marked
// outdated, then the catalogue's packages are inserted or updated (a package that is not yet being
// prepared follows the server's size, checksums and file list) and their memberships replaced;
// outdated packages that are not on the target and groups without packages are deleted.
//
// The package rows, their files and memberships are read once, in three scans, and compared with the
// catalogue as they are read: only a package the catalogue changes is read again and written, so
// merging a catalogue that did not change costs little more than reading the tables.
class CatalogueMerge
{
public:
    explicit CatalogueMerge(PackageDatabase& db);
    CatalogueMerge(const CatalogueMerge&) = delete;
    CatalogueMerge& operator=(const CatalogueMerge&) = delete;

    // Merges the catalogue; each group receives its row id. Packages whose files would land outside
    // their folder are left out with a logged error.
    bool Run(std::vector<Group>& groups, const std::vector<Package>& packages);

private:
    struct StoredFile
    {
        std::string filePath;
        std::string targetDir;
        std::string md5;
        std::string sourcePath;
    };

    // A package row as the merge found it or last wrote it, with its files and the groups it is in,
    // both in row order.
    struct StoredPackage
    {
        int32_t id = -1;
        std::optional<int64_t> status;
        std::optional<int64_t> size;
        std::vector<StoredFile> files;
        std::vector<int32_t> groups;
    };

    // What the scan of the tables found for one catalogue package.
    struct Found
    {
        int32_t id = -1; // -1: no row
        bool repeated = false; // the catalogue listed the package before
        bool sameRow = false;
        bool sameFiles = true;
        bool sameGroups = true;
        std::size_t files = 0;        // stored file rows
        std::size_t groups = 0;       // stored memberships
        std::size_t wantedGroups = 0; // the catalogue's groups, each once
    };

    // A row the catalogue does not list.
    struct Unlisted
    {
        int32_t id;
        std::string name; // empty with type -1 when the row has no key
        int32_t type;
        std::optional<int64_t> status;
        std::optional<int64_t> outdated;
        std::optional<int64_t> mandatory;
    };

    bool _InsertNewAndUpdateOldGroups(std::vector<Group>& groups);
    bool _InsertGroup(Group& group);
    bool _UpdateGroup(Group& group);
    // True in `unchanged` when the parents and the closure passes would leave every row as it is.
    bool _ClosureUnchanged(const std::vector<Group>& groups, bool& unchanged);
    bool _SetParentsAndDropClosure(const std::vector<Group>& groups);
    bool _RebuildClosure(const std::vector<Group>& groups);
    bool _ScanStored();
    bool _SameRow(const data::sqlite::RowValues& row, const Package& package) const;
    bool _MarkPackagesOutdated();
    bool _InsertNewAndUpdateOldPackages();
    bool _FetchStored(const Package& package, StoredPackage& stored);
    bool _InsertPackage(const Package& package, StoredPackage& stored);
    bool _BindPackageColumns(data::sqlite::Command& statement, const Package& package);
    bool _InsertPackageFile(const PackageFile& file, int32_t packageId);
    bool _UpdatePackage(const Package& package, StoredPackage& stored, bool sameRow);
    bool _UpdatePackageFiles(const Package& package, StoredPackage& stored);
    bool _UpdatePackageMembershipInGroups(const Package& package, StoredPackage& stored);
    bool _DeleteOutdatedPackages();
    bool _DeletePackage(int32_t id);
    bool _DeleteEmptyGroups();

    // The ids of the package's groups in its order, each once; false (logged when `log`) when one is
    // unknown.
    bool _WantedGroups(const Package& package, int32_t packageId, std::vector<int32_t>& ids, bool log) const;

    // Lookups with cached statements. False when no row comes back; HasFailed on the database then
    // tells a failure from a missing row.
    bool _FindGroupId(const std::string& name, int32_t& id);
    // Prepares the statement on first use.
    bool _Prepare(data::sqlite::Command& statement, const char* sql);

    PackageDatabase& m_db;
    data::sqlite::Command m_findGroup;
    data::sqlite::Command m_insertGroup;
    data::sqlite::Command m_selectGroup;
    data::sqlite::Command m_updateGroup;
    data::sqlite::Command m_insertPackage;
    data::sqlite::Command m_updatePackage;
    data::sqlite::Command m_insertFile;
    data::sqlite::Command m_updateFileUrl;
    data::sqlite::Command m_deleteFiles;
    data::sqlite::Command m_deleteMembership;
    data::sqlite::Command m_insertMembership;
    data::sqlite::Command m_deletePackage;

    // The catalogue's packages that are merged, in its order, with what the scan found for each.
    std::vector<const Package*> m_packages;
    std::vector<Found> m_found;
    std::vector<Unlisted> m_unlisted;
    // Every group's id by name, read once the groups are stored; memberships whose package row is
    // gone, by package id (a new row that gets such an id replaces them).
    std::unordered_map<std::string, int32_t> m_groupIds;
    std::unordered_map<int32_t, std::vector<int32_t>> m_orphanGroups;
};

} // namespace updaterlib
