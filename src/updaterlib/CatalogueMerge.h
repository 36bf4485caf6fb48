#pragma once

#include "libs/data/sqlite/Command.h"
#include "updaterlib/Group.h"
#include "updaterlib/Package.h"

#include <cstdint>
#include <string>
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
        int32_t id;
        std::string filePath;
        std::string targetDir;
        std::string md5;
        std::string sourcePath;
    };

    bool _InsertNewAndUpdateOldGroups(std::vector<Group>& groups);
    bool _InsertGroup(Group& group);
    bool _UpdateGroup(Group& group);
    bool _SetParentsAndDropClosure(const std::vector<Group>& groups);
    bool _RebuildClosure(const std::vector<Group>& groups);
    bool _MarkPackagesOutdated(const std::vector<Package>& packages);
    bool _InsertNewAndUpdateOldPackages(std::vector<Package>& packages);
    bool _InsertPackage(Package& package);
    bool _BindPackageColumns(data::sqlite::Command& statement, const Package& package);
    bool _InsertPackageFiles(const Package& package);
    bool _InsertPackageFile(const PackageFile& file, int32_t packageId);
    bool _UpdatePackage(Package& package, int32_t storedStatus);
    bool _UpdatePackageFiles(const Package& package, int32_t storedStatus);
    bool _LoadStoredFiles(int32_t packageId, std::vector<StoredFile>& files);
    bool _UpdatePackageMembershipInGroups(const Package& package);
    bool _DeleteOutdatedPackages();
    bool _DeletePackage(int32_t id);
    bool _DeleteEmptyGroups();

    // Lookups with cached statements. False when no row comes back; HasFailed on the database then
    // tells a failure from a missing row.
    bool _FindGroupId(const std::string& name, int32_t& id);
    bool _FindPackage(const Package& package, int32_t& id, int32_t& status);
    // Prepares the statement on first use.
    bool _Prepare(data::sqlite::Command& statement, const char* sql);

    PackageDatabase& m_db;
    data::sqlite::Command m_findGroup;
    data::sqlite::Command m_findPackage;
    data::sqlite::Command m_insertPackage;
    data::sqlite::Command m_updatePackage;
    data::sqlite::Command m_insertFile;
    data::sqlite::Command m_selectFiles;
    data::sqlite::Command m_updateFileUrl;
    data::sqlite::Command m_deleteFiles;
    data::sqlite::Command m_deleteMembership;
    data::sqlite::Command m_insertMembership;
    data::sqlite::Command m_deletePackage;
};

} // namespace updaterlib
