#include "updaterlib/CatalogueMerge.h"

#include "libs/common/debug/Log.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"

#include <algorithm>
#include <deque>

namespace updaterlib
{

using common::debug::channels::PackageDb;
using data::sqlite::Command;

namespace
{

constexpr const char* kInsertPackage =
    "INSERT INTO rov_packages (name, mandatory, translation, description, version, type, status, operation, size, "
    "skin_width, skin_height, skin_density, voice_speaker, voice_lang, country_code, map_format, map_provider, "
    "map_release, recommended) VALUES (:name, :mandatory, :translation, :description, :version, :type, :status, "
    ":operation, :size, :skin_width, :skin_height, :skin_density, :voice_speaker, :voice_lang, :country_code, "
    ":map_format, :map_provider, :map_release, :recommended)";

// The size follows the catalogue only while nothing of the package is on its way to the target.
constexpr const char* kUpdatePackage =
    "UPDATE rov_packages SET translation=:translation, outdated=:outdated, description=:description, type=:type, "
    "mandatory=:mandatory, skin_width=:skin_width, skin_height=:skin_height, skin_density=:skin_density, "
    "voice_lang=:voice_lang, voice_speaker=:voice_speaker, country_code=:country_code, map_format=:map_format, "
    "map_provider=:map_provider, map_release=:map_release, recommended=:recommended, "
    "size=CASE WHEN status<2 THEN :size ELSE size END WHERE id=:id";

int32_t ToInt(bool flag)
{
    return flag ? 1 : 0;
}

} // namespace

CatalogueMerge::CatalogueMerge(PackageDatabase& db)
    : m_db(db), m_findGroup(db), m_findPackage(db), m_insertPackage(db), m_updatePackage(db), m_insertFile(db),
      m_selectFiles(db), m_updateFileUrl(db), m_deleteFiles(db), m_deleteMembership(db), m_insertMembership(db),
      m_deletePackage(db)
{
}

bool CatalogueMerge::_Prepare(Command& statement, const char* sql)
{
    return statement.IsPrepared() || statement.Create(sql);
}

bool CatalogueMerge::Run(std::vector<Group>& groups, std::vector<Package>& packages)
{
    std::vector<Package> safe;
    safe.reserve(packages.size());
    for (Package& package : packages)
    {
        std::string reason;
        if (HasSafeFilePaths(package, reason))
        {
            safe.push_back(std::move(package));
            continue;
        }
        LOG_ERROR(PackageDb, "Package '%s' version '%s' left out of the merge: %s") % package.name % package.version %
            reason;
    }
    packages = std::move(safe);

    return _InsertNewAndUpdateOldGroups(groups) && _MarkPackagesOutdated(packages) &&
           _InsertNewAndUpdateOldPackages(packages) && _DeleteOutdatedPackages() && _DeleteEmptyGroups();
}

bool CatalogueMerge::_FindGroupId(const std::string& name, int32_t& id)
{
    m_db.ClearFailure();
    if (!_Prepare(m_findGroup, "SELECT id FROM rov_groups WHERE name=?") || !m_findGroup.Reset() ||
        !m_findGroup.Bind(std::string_view(name), 1) || !m_findGroup.GetRow())
        return false;
    id = m_findGroup.GetInt(0);
    m_findGroup.Reset();
    return true;
}

bool CatalogueMerge::_FindPackage(const Package& package, int32_t& id, int32_t& status)
{
    m_db.ClearFailure();
    if (!_Prepare(m_findPackage, "SELECT id, status FROM rov_packages WHERE name=? AND version=? AND type=?") ||
        !m_findPackage.Reset() || !m_findPackage.Bind(std::string_view(package.name), 1) ||
        !m_findPackage.Bind(std::string_view(package.version), 2) || !m_findPackage.Bind(package.type, 3) ||
        !m_findPackage.GetRow())
        return false;
    id = m_findPackage.GetInt(0);
    status = m_findPackage.GetInt(1);
    m_findPackage.Reset();
    return true;
}

bool CatalogueMerge::_InsertNewAndUpdateOldGroups(std::vector<Group>& groups)
{
    for (Group& group : groups)
    {
        int32_t id = -1;
        bool stored = false;
        if (_FindGroupId(group.name, id))
        {
            group.id = id;
            stored = _UpdateGroup(group);
        }
        else if (m_db.HasFailed())
        {
            LOG_ERROR(PackageDb, "Failed to search existing record.");
            return false;
        }
        else
        {
            stored = _InsertGroup(group);
        }
        if (!stored)
            return false;
    }
    return _SetParentsAndDropClosure(groups) && _RebuildClosure(groups);
}

bool CatalogueMerge::_InsertGroup(Group& group)
{
    int32_t parentId = -1;
    const bool hasParent = !group.parentName.empty() && _FindGroupId(group.parentName, parentId);
    Command insert(m_db);
    if (!insert.Create("INSERT INTO rov_groups ( name, translation, type, parent, description, required) VALUES ( "
                       ":name, :translation, :type, :parent, :description, :required)") ||
        !insert.Bind(std::string_view(group.name), ":name") ||
        !insert.Bind(std::string_view(group.translation), ":translation") || !insert.Bind(group.type, ":type") ||
        !(hasParent ? insert.Bind(parentId, ":parent") : insert.BindNull(":parent")) ||
        !insert.Bind(std::string_view(group.description), ":description") ||
        !insert.Bind(group.required, ":required") || !insert.Execute())
        return false;
    group.id = static_cast<int32_t>(m_db.GetLastInsertRowId());
    return true;
}

bool CatalogueMerge::_UpdateGroup(Group& group)
{
    int32_t storedParent = -1;
    if (!m_db.GetGroupParent(group.name, storedParent))
        return false;
    // A named parent is set by the parents pass; a group the catalogue places at the top goes there.
    const int32_t parent = group.parentName.empty() ? -1 : storedParent;
    Command update(m_db);
    if (!update.Create("UPDATE rov_groups SET translation=:translation, type=:type, parent=:parent, "
                       "required=:required, description=:description WHERE id=:id") ||
        !update.Bind(std::string_view(group.translation), ":translation") || !update.Bind(group.type, ":type") ||
        !update.Bind(parent, ":parent") || !update.Bind(group.required, ":required") ||
        !update.Bind(std::string_view(group.description), ":description") || !update.Bind(group.id, ":id") ||
        !update.Execute())
    {
        LOG_ERROR(PackageDb, "Failed to update group record, id %i, display name=%s, type=%d, parent name=%s id=%d, "
                             "required:%i, e:%d") %
            group.id % group.translation % group.type % group.parentName % parent % group.required %
            m_db.GetLastError().code;
        return false;
    }
    return true;
}

bool CatalogueMerge::_SetParentsAndDropClosure(const std::vector<Group>& groups)
{
    Command setParent(m_db);
    Command dropClosure(m_db);
    if (!setParent.Create("UPDATE rov_groups SET parent=:parent WHERE id=:id") ||
        !dropClosure.Create("DELETE FROM rov_recursive_groups WHERE contains=:id"))
        return false;
    for (const Group& group : groups)
    {
        int32_t parentId = -1;
        if (!group.parentName.empty() && _FindGroupId(group.parentName, parentId))
        {
            if (!setParent.Bind(parentId, ":parent") || !setParent.Bind(group.id, ":id") || !setParent.Execute())
                return false;
        }
        else if (m_db.HasFailed())
        {
            return false;
        }
        if (!dropClosure.Bind(group.id, ":id") || !dropClosure.Execute())
            return false;
    }
    return true;
}

bool CatalogueMerge::_RebuildClosure(const std::vector<Group>& groups)
{
    Command insert(m_db);
    Command children(m_db);
    Command drop(m_db);
    if (!insert.Create("INSERT INTO rov_recursive_groups (gid, contains) VALUES (:gid, :parent_id)") ||
        !children.Create("SELECT id FROM rov_groups WHERE parent=:parent") ||
        !drop.Create("DELETE FROM rov_recursive_groups WHERE :gid IN (gid)"))
        return false;
    for (const Group& group : groups)
    {
        if (!drop.Bind(group.id, ":gid") || !drop.Execute())
            return false;
        // Breadth first over the stored tree. A cycle brings a pair back, which the primary key refuses,
        // so the walk always ends.
        std::deque<int32_t> queue{group.id};
        while (!queue.empty())
        {
            const int32_t current = queue.front();
            if (!insert.Bind(group.id, ":gid") || !insert.Bind(current, ":parent_id") || !insert.Execute())
                return false;
            if (!children.Bind(current, ":parent"))
                return false;
            m_db.ClearFailure();
            while (children.GetRow())
                queue.push_back(children.GetInt(0));
            if (m_db.HasFailed() || !children.Reset())
                return false;
            queue.pop_front();
        }
    }
    return true;
}

bool CatalogueMerge::_MarkPackagesOutdated(const std::vector<Package>& packages)
{
    if (!m_db.ExecuteNonQuery("UPDATE rov_packages SET outdated=1 WHERE status<2"))
    {
        LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
        return false;
    }
    if (!m_db.ExecuteNonQuery("UPDATE rov_packages SET mandatory=0 WHERE mandatory"))
    {
        LOG_ERROR(PackageDb, "Failed to unmark all mandatory packages.");
        return false;
    }
    Command mark(m_db);
    if (!mark.Create("UPDATE rov_packages SET outdated=1 WHERE name=:name AND type=:type AND version!=:version"))
    {
        LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
        return false;
    }
    for (const Package& package : packages)
    {
        if (!mark.Bind(std::string_view(package.name), ":name") || !mark.Bind(package.type, ":type") ||
            !mark.Bind(std::string_view(package.version), ":version") || !mark.Execute())
        {
            LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
            return false;
        }
    }
    return true;
}

bool CatalogueMerge::_InsertNewAndUpdateOldPackages(std::vector<Package>& packages)
{
    for (Package& package : packages)
    {
        int32_t id = -1;
        int32_t status = 0;
        bool stored = false;
        if (_FindPackage(package, id, status))
        {
            package.id = id;
            stored = _UpdatePackage(package, status);
        }
        else if (m_db.HasFailed())
        {
            return false;
        }
        else
        {
            stored = _InsertPackage(package);
        }
        if (!stored)
            return false;
        if (!_UpdatePackageMembershipInGroups(package))
        {
            LOG_VARS(PackageDb, common::debug::LevelError, "Failed group membership update.", package.GetName());
            return false;
        }
    }
    return true;
}

bool CatalogueMerge::_BindPackageColumns(Command& statement, const Package& package)
{
    return statement.Bind(ToInt(package.mandatory), ":mandatory") &&
           statement.Bind(std::string_view(package.translation), ":translation") &&
           statement.Bind(std::string_view(package.description), ":description") &&
           statement.Bind(package.type, ":type") && statement.Bind(int32_t{package.skinWidth}, ":skin_width") &&
           statement.Bind(int32_t{package.skinHeight}, ":skin_height") &&
           statement.Bind(int32_t{package.skinDensity}, ":skin_density") &&
           statement.Bind(std::string_view(package.voiceSpeaker), ":voice_speaker") &&
           statement.Bind(std::string_view(package.voiceLanguage), ":voice_lang") &&
           statement.Bind(std::string_view(package.countryCode), ":country_code") &&
           statement.Bind(package.mapFormat, ":map_format") && statement.Bind(package.mapProvider, ":map_provider") &&
           statement.Bind(package.mapRelease, ":map_release") &&
           statement.Bind(ToInt(package.recommended), ":recommended");
}

bool CatalogueMerge::_InsertPackage(Package& package)
{
    if (!_Prepare(m_insertPackage, kInsertPackage) || !m_insertPackage.Bind(std::string_view(package.name), ":name") ||
        !m_insertPackage.Bind(std::string_view(package.version), ":version") ||
        !m_insertPackage.Bind(package.status, ":status") || !m_insertPackage.Bind(package.operation, ":operation") ||
        !m_insertPackage.Bind(package.size, ":size") || !_BindPackageColumns(m_insertPackage, package) ||
        !m_insertPackage.Execute())
    {
        LOG_ERROR(PackageDb, "Failed to create new package record.");
        return false;
    }
    package.id = static_cast<int32_t>(m_db.GetLastInsertRowId());
    return _InsertPackageFiles(package);
}

bool CatalogueMerge::_InsertPackageFiles(const Package& package)
{
    for (const PackageFile& file : package.files)
    {
        if (!_InsertPackageFile(file, package.id))
            return false;
    }
    return true;
}

bool CatalogueMerge::_InsertPackageFile(const PackageFile& file, int32_t packageId)
{
    if (!_Prepare(m_insertFile, "INSERT INTO rov_package_files ( pkgid, file_path, md5, target_dir, source_path, mode) "
                                "VALUES (:package_id, :file_path, :md5, :target_dir, :source_path, :mode)") ||
        !m_insertFile.Bind(packageId, ":package_id") || !m_insertFile.Bind(std::string_view(file.filePath), ":file_path") ||
        !m_insertFile.Bind(std::string_view(Md5ToHex(file)), ":md5") ||
        !m_insertFile.Bind(std::string_view(file.targetDir), ":target_dir") ||
        !m_insertFile.Bind(std::string_view(file.sourcePath), ":source_path") || !m_insertFile.Bind(file.mode, ":mode") ||
        !m_insertFile.Execute())
    {
        LOG_ERROR(PackageDb, "Failed to create new package file record.");
        return false;
    }
    return true;
}

bool CatalogueMerge::_UpdatePackage(Package& package, int32_t storedStatus)
{
    if (!_Prepare(m_updatePackage, kUpdatePackage) || !m_updatePackage.Bind(package.id, ":id") ||
        !m_updatePackage.Bind(ToInt(package.outdated), ":outdated") ||
        !m_updatePackage.Bind(package.size, ":size") || !_BindPackageColumns(m_updatePackage, package) ||
        !m_updatePackage.Execute())
    {
        LOG_ERROR(PackageDb, "Failed to update package record %d.") % package.id;
        return false;
    }
    return _UpdatePackageFiles(package, storedStatus);
}

bool CatalogueMerge::_LoadStoredFiles(int32_t packageId, std::vector<StoredFile>& files)
{
    files.clear();
    if (!_Prepare(m_selectFiles, "SELECT id, file_path, target_dir, md5, source_path FROM rov_package_files "
                                 "WHERE pkgid=:pkgid ORDER BY id") ||
        !m_selectFiles.Bind(packageId, ":pkgid"))
        return false;
    m_db.ClearFailure();
    while (m_selectFiles.GetRow())
    {
        files.push_back({m_selectFiles.GetInt(0), m_selectFiles.GetText(1), m_selectFiles.GetText(2),
                         m_selectFiles.GetText(3), m_selectFiles.GetText(4)});
    }
    return !m_db.HasFailed();
}

bool CatalogueMerge::_UpdatePackageFiles(const Package& package, int32_t storedStatus)
{
    std::vector<StoredFile> stored;
    if (!_LoadStoredFiles(package.id, stored))
        return false;

    const auto sameFile = [](const StoredFile& row, const PackageFile& file) {
        return row.filePath == file.filePath && row.targetDir == file.targetDir && row.md5 == Md5ToHex(file);
    };
    const bool sameList =
        stored.size() == package.files.size() &&
        std::equal(stored.begin(), stored.end(), package.files.begin(), sameFile);

    // While nothing of the package is on its way to the target, its files follow the server: a
    // corrected checksum or file list replaces the stored rows, which hold nothing worth keeping yet.
    if (storedStatus < 2 && !sameList)
    {
        if (!_Prepare(m_deleteFiles, "DELETE FROM rov_package_files WHERE pkgid = :package_id") ||
            !m_deleteFiles.Bind(package.id, ":package_id") || !m_deleteFiles.Execute())
            return false;
        for (const PackageFile& file : package.files)
        {
            PackageFile fresh = file;
            fresh.mode = kFileModeNotPresent;
            if (!_InsertPackageFile(fresh, package.id))
                return false;
        }
        return true;
    }

    // Otherwise only the download address of a stored file changes; digests and modes stay.
    if (!_Prepare(m_updateFileUrl, "UPDATE rov_package_files SET source_path=:url WHERE pkgid=:pkgid AND "
                                   "file_path=:file_path AND target_dir=:target_dir"))
        return false;
    for (const PackageFile& file : package.files)
    {
        const bool unchanged = std::any_of(stored.begin(), stored.end(), [&file](const StoredFile& row) {
            return row.filePath == file.filePath && row.targetDir == file.targetDir && row.sourcePath == file.sourcePath;
        });
        if (unchanged)
            continue;
        if (!m_updateFileUrl.Bind(std::string_view(file.sourcePath), ":url") ||
            !m_updateFileUrl.Bind(package.id, ":pkgid") ||
            !m_updateFileUrl.Bind(std::string_view(file.filePath), ":file_path") ||
            !m_updateFileUrl.Bind(std::string_view(file.targetDir), ":target_dir") || !m_updateFileUrl.Execute())
            return false;
    }
    return true;
}

bool CatalogueMerge::_UpdatePackageMembershipInGroups(const Package& package)
{
    const int32_t packageId = package.id;
    if (!_Prepare(m_deleteMembership, "DELETE FROM rov_grouped_packages WHERE pkgid = :package_id") ||
        !m_deleteMembership.Bind(packageId, ":package_id") || !m_deleteMembership.Execute())
    {
        LOG_VARS(PackageDb, common::debug::LevelError, "Failed to clean old membership of package.", packageId);
        return false;
    }
    if (!_Prepare(m_insertMembership, "INSERT INTO rov_grouped_packages (pkgid, gid) VALUES(:package_id, :group_id)"))
    {
        LOG_VARS(PackageDb, common::debug::LevelError, "Failed to update package membership in groups.", packageId);
        return false;
    }
    for (std::size_t i = 0; i < package.groups.size(); ++i)
    {
        const std::string& grpName = package.groups[i];
        // A group named twice is one membership.
        if (std::find(package.groups.begin(), package.groups.begin() + static_cast<std::ptrdiff_t>(i), grpName) !=
            package.groups.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        int32_t groupId = -1;
        if (!_FindGroupId(grpName, groupId))
        {
            LOG_VARS(PackageDb, common::debug::LevelError, "Failed to find group id.", packageId, grpName);
            return false;
        }
        if (!m_insertMembership.Reset() || !m_insertMembership.Bind(packageId, ":package_id") ||
            !m_insertMembership.Bind(groupId, ":group_id") || !m_insertMembership.Execute())
        {
            LOG_VARS(PackageDb, common::debug::LevelError, "Failed to insert package member ship in group.", packageId,
                     grpName);
            return false;
        }
    }
    return true;
}

bool CatalogueMerge::_DeleteOutdatedPackages()
{
    std::vector<int32_t> ids;
    {
        Command select(m_db);
        if (!select.Create("SELECT id FROM rov_packages WHERE outdated = 1 AND status <= :status") ||
            !select.Bind(int32_t{1}, ":status"))
            return false;
        m_db.ClearFailure();
        while (select.GetRow())
            ids.push_back(select.GetInt(0));
        if (m_db.HasFailed())
            return false;
    }
    for (int32_t id : ids)
    {
        if (!_DeletePackage(id))
            return false;
    }
    return true;
}

bool CatalogueMerge::_DeletePackage(int32_t id)
{
    if (!_Prepare(m_deleteMembership, "DELETE FROM rov_grouped_packages WHERE pkgid = :package_id") ||
        !_Prepare(m_deleteFiles, "DELETE FROM rov_package_files WHERE pkgid = :package_id") ||
        !_Prepare(m_deletePackage, "DELETE FROM rov_packages WHERE id = :package_id"))
        return false;
    return m_deleteMembership.Bind(id, ":package_id") && m_deleteMembership.Execute() &&
           m_deleteFiles.Bind(id, ":package_id") && m_deleteFiles.Execute() && m_deletePackage.Bind(id, ":package_id") &&
           m_deletePackage.Execute();
}

bool CatalogueMerge::_DeleteEmptyGroups()
{
    if (!m_db.ExecuteNonQuery("DELETE FROM rov_groups WHERE NOT EXISTS ( SELECT 1 FROM rov_grouped_packages AS gp "
                              "JOIN rov_recursive_groups AS rg ON (gp.gid=rg.contains) WHERE rg.gid = rov_groups.id)"))
    {
        LOG_ERROR(PackageDb, "Failed to delete empty groups.");
        return false;
    }
    // Closure rows and memberships that name a deleted group would otherwise outlive it.
    if (!m_db.ExecuteNonQuery("DELETE FROM rov_recursive_groups WHERE gid NOT IN (SELECT id FROM rov_groups) "
                              "OR contains NOT IN (SELECT id FROM rov_groups)") ||
        !m_db.ExecuteNonQuery("DELETE FROM rov_grouped_packages WHERE gid NOT IN (SELECT id FROM rov_groups)"))
    {
        LOG_ERROR(PackageDb, "Failed to delete the closure rows of deleted groups.");
        return false;
    }
    return true;
}

} // namespace updaterlib
