#pragma once

#include "libs/data/sqlite/Command.h"
#include "updaterlib/Group.h"
#include "updaterlib/Package.h"

#include <cstdint>
#include <optional>
#include <string>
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
// The package rows, their files and memberships are read once, in three scans, and compared in
// memory: a row is written only where the catalogue changes it, so merging a catalogue that did not
// change costs little more than reading the tables.
class CatalogueMerge
{
public:
    explicit CatalogueMerge(PackageDatabase& db);
    CatalogueMerge(const CatalogueMerge&) = delete;
    CatalogueMerge& operator=(const CatalogueMerge&) = delete;

    // Merges copies of the catalogue; each group and package receives its row id. Packages whose
    // files would land outside their folder are left out with a logged error.
    bool Run(std::vector<Group>& groups, std::vector<Package>& packages);

private:
    struct StoredFile
    {
        std::string filePath;
        std::string targetDir;
        std::string md5;
        std::string sourcePath;
    };

    // The columns of a package row that a catalogue package sets. Columns that may hold NULL keep it
    // apart from any value.
    struct PackageColumns
    {
        std::optional<int64_t> outdated;
        std::optional<int64_t> mandatory;
        std::optional<int64_t> size;
        std::optional<std::string> translation;
        std::optional<std::string> description;
        std::optional<int64_t> skinWidth;
        std::optional<int64_t> skinHeight;
        std::optional<int64_t> skinDensity;
        std::optional<std::string> voiceSpeaker;
        std::optional<std::string> voiceLanguage;
        std::optional<std::string> countryCode;
        std::optional<int64_t> mapFormat;
        std::optional<int64_t> mapProvider;
        std::optional<int64_t> mapRelease;
        std::optional<int64_t> recommended;

        bool operator==(const PackageColumns&) const = default;
    };

    // A package row as the merge found it or last wrote it, with its files and the groups it is in,
    // both in row order: the merge writes only what differs.
    struct StoredPackage
    {
        int32_t id = -1;
        std::string name;
        int32_t type = 0;
        std::optional<int64_t> status;
        PackageColumns columns;
        std::vector<StoredFile> files;
        std::vector<int32_t> groups;
    };

    bool _InsertNewAndUpdateOldGroups(std::vector<Group>& groups);
    bool _InsertGroup(Group& group);
    bool _UpdateGroup(Group& group);
    bool _SetParentsAndDropClosure(const std::vector<Group>& groups);
    bool _RebuildClosure(const std::vector<Group>& groups);
    bool _LoadStoredPackages();
    bool _MarkPackagesOutdated(const std::vector<Package>& packages);
    bool _InsertNewAndUpdateOldPackages(std::vector<Package>& packages);
    bool _InsertPackage(Package& package, StoredPackage& stored);
    bool _BindPackageColumns(data::sqlite::Command& statement, const Package& package);
    bool _InsertPackageFile(const PackageFile& file, int32_t packageId);
    bool _UpdatePackage(Package& package, StoredPackage& stored);
    bool _UpdatePackageFiles(const Package& package, StoredPackage& stored);
    bool _UpdatePackageMembershipInGroups(const Package& package, StoredPackage& stored);
    bool _DeleteOutdatedPackages();
    bool _DeletePackage(int32_t id);
    bool _DeleteEmptyGroups();

    // The columns as the catalogue package leaves a row of the given status and size.
    static PackageColumns _ColumnsOf(const Package& package, const std::optional<int64_t>& status,
                                     const std::optional<int64_t>& storedSize);
    static std::string _Key(const std::string& name, const std::string& version, int32_t type);

    // Lookups with cached statements. False when no row comes back; HasFailed on the database then
    // tells a failure from a missing row.
    bool _FindGroupId(const std::string& name, int32_t& id);
    // Prepares the statement on first use.
    bool _Prepare(data::sqlite::Command& statement, const char* sql);

    PackageDatabase& m_db;
    data::sqlite::Command m_findGroup;
    data::sqlite::Command m_insertPackage;
    data::sqlite::Command m_updatePackage;
    data::sqlite::Command m_insertFile;
    data::sqlite::Command m_updateFileUrl;
    data::sqlite::Command m_deleteFiles;
    data::sqlite::Command m_deleteMembership;
    data::sqlite::Command m_insertMembership;
    data::sqlite::Command m_deletePackage;

    // Read once after the groups are stored: every package row by name, version and type, every
    // group's id by name, and memberships whose package row is gone, by package id (a new row that
    // gets such an id replaces them).
    std::unordered_map<std::string, StoredPackage> m_stored;
    std::unordered_map<std::string, int32_t> m_groupIds;
    std::unordered_map<int32_t, std::vector<int32_t>> m_orphanGroups;
};

} // namespace updaterlib
