#include "updaterlib/CatalogueMerge.h"

#include "libs/common/debug/Log.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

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
    : m_db(db), m_findGroup(db), m_insertPackage(db), m_updatePackage(db), m_insertFile(db), m_updateFileUrl(db),
      m_deleteFiles(db), m_deleteMembership(db), m_insertMembership(db), m_deletePackage(db)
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

    return _InsertNewAndUpdateOldGroups(groups) && _LoadStoredPackages() && _MarkPackagesOutdated(packages) &&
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

std::string CatalogueMerge::_Key(const std::string& name, const std::string& version, int32_t type)
{
    std::string key;
    key.reserve(name.size() + version.size() + 16);
    key.append(name).push_back('\0');
    key.append(version).push_back('\0');
    key.append(std::to_string(type));
    return key;
}

bool CatalogueMerge::_LoadStoredPackages()
{
    m_stored.clear();
    m_groupIds.clear();
    m_orphanGroups.clear();
    m_db.ClearFailure();
    std::unordered_map<int32_t, StoredPackage*> byId;
    {
        Command rows(m_db);
        if (!rows.Create("SELECT id, name, version, type, status, outdated, mandatory, size, translation, description, "
                         "skin_width, skin_height, skin_density, voice_speaker, voice_lang, country_code, map_format, "
                         "map_provider, map_release, recommended FROM rov_packages"))
            return false;
        const auto integer = [&rows](int column) {
            return rows.IsNull(column) ? std::nullopt : std::optional<int64_t>(rows.GetInt64(column));
        };
        const auto text = [&rows](int column) {
            return rows.IsNull(column) ? std::nullopt : std::optional<std::string>(rows.GetText(column));
        };
        while (rows.GetRow())
        {
            // A row whose key columns hold NULL matches no catalogue package.
            if (rows.IsNull(1) || rows.IsNull(2) || rows.IsNull(3))
                continue;
            StoredPackage& stored = m_stored[_Key(rows.GetText(1), rows.GetText(2), rows.GetInt(3))];
            stored.id = rows.GetInt(0);
            stored.name = rows.GetText(1);
            stored.type = rows.GetInt(3);
            stored.status = integer(4);
            PackageColumns& columns = stored.columns;
            columns.outdated = integer(5);
            columns.mandatory = integer(6);
            columns.size = integer(7);
            columns.translation = text(8);
            columns.description = text(9);
            columns.skinWidth = integer(10);
            columns.skinHeight = integer(11);
            columns.skinDensity = integer(12);
            columns.voiceSpeaker = text(13);
            columns.voiceLanguage = text(14);
            columns.countryCode = text(15);
            columns.mapFormat = integer(16);
            columns.mapProvider = integer(17);
            columns.mapRelease = integer(18);
            columns.recommended = integer(19);
            byId[stored.id] = &stored;
        }
    }
    Command files(m_db);
    Command members(m_db);
    Command groups(m_db);
    if (m_db.HasFailed() ||
        !files.Create("SELECT pkgid, file_path, target_dir, md5, source_path FROM rov_package_files ORDER BY id") ||
        !members.Create("SELECT pkgid, gid FROM rov_grouped_packages ORDER BY rowid") ||
        !groups.Create("SELECT id, name FROM rov_groups"))
        return false;
    while (files.GetRow())
    {
        const auto owner = byId.find(files.GetInt(0));
        if (owner != byId.end())
            owner->second->files.push_back({files.GetText(1), files.GetText(2), files.GetText(3), files.GetText(4)});
    }
    while (members.GetRow())
    {
        const int32_t packageId = members.GetInt(0);
        const auto owner = byId.find(packageId);
        (owner != byId.end() ? owner->second->groups : m_orphanGroups[packageId]).push_back(members.GetInt(1));
    }
    while (groups.GetRow())
    {
        if (!groups.IsNull(1))
            m_groupIds.emplace(groups.GetText(1), groups.GetInt(0));
    }
    return !m_db.HasFailed();
}

bool CatalogueMerge::_MarkPackagesOutdated(const std::vector<Package>& packages)
{
    // Every row that is neither being prepared nor prepared nor installed is marked outdated, and so
    // is every other version of a catalogue package, whatever its status; no row stays mandatory. A
    // row the catalogue lists gets both flags from the catalogue in the next step, so only the rows
    // it does not list are written here, and only where a flag changes.
    std::unordered_set<std::string> listed;
    std::unordered_set<std::string> listedNames;
    for (const Package& package : packages)
    {
        listed.insert(_Key(package.name, package.version, package.type));
        listedNames.insert(_Key(package.name, std::string(), package.type));
    }
    Command markOutdated(m_db);
    Command clearMandatory(m_db);
    if (!markOutdated.Create("UPDATE rov_packages SET outdated=1 WHERE id=:id") ||
        !clearMandatory.Create("UPDATE rov_packages SET mandatory=0 WHERE id=:id"))
    {
        LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
        return false;
    }
    for (auto& [key, stored] : m_stored)
    {
        if (listed.count(key) != 0)
            continue;
        PackageColumns& columns = stored.columns;
        const bool mark = (stored.status && *stored.status < 2) ||
                          listedNames.count(_Key(stored.name, std::string(), stored.type)) != 0;
        if (mark && columns.outdated != 1)
        {
            if (!markOutdated.Bind(stored.id, ":id") || !markOutdated.Execute())
            {
                LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
                return false;
            }
            columns.outdated = 1;
        }
        if (columns.mandatory && *columns.mandatory != 0)
        {
            if (!clearMandatory.Bind(stored.id, ":id") || !clearMandatory.Execute())
            {
                LOG_ERROR(PackageDb, "Failed to unmark all mandatory packages.");
                return false;
            }
            columns.mandatory = 0;
        }
    }
    return true;
}

bool CatalogueMerge::_InsertNewAndUpdateOldPackages(std::vector<Package>& packages)
{
    for (Package& package : packages)
    {
        const auto [found, isNew] = m_stored.try_emplace(_Key(package.name, package.version, package.type));
        StoredPackage& stored = found->second;
        const bool written = isNew ? _InsertPackage(package, stored) : _UpdatePackage(package, stored);
        if (!written)
            return false;
        if (!_UpdatePackageMembershipInGroups(package, stored))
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

CatalogueMerge::PackageColumns CatalogueMerge::_ColumnsOf(const Package& package,
                                                          const std::optional<int64_t>& status,
                                                          const std::optional<int64_t>& storedSize)
{
    PackageColumns columns;
    columns.outdated = ToInt(package.outdated);
    columns.mandatory = ToInt(package.mandatory);
    // The size follows the catalogue only while nothing of the package is on its way to the target.
    columns.size = status && *status < 2 ? std::optional<int64_t>(static_cast<int64_t>(package.size)) : storedSize;
    columns.translation = package.translation;
    columns.description = package.description;
    columns.skinWidth = package.skinWidth;
    columns.skinHeight = package.skinHeight;
    columns.skinDensity = package.skinDensity;
    columns.voiceSpeaker = package.voiceSpeaker;
    columns.voiceLanguage = package.voiceLanguage;
    columns.countryCode = package.countryCode;
    columns.mapFormat = package.mapFormat;
    columns.mapProvider = package.mapProvider;
    columns.mapRelease = package.mapRelease;
    columns.recommended = ToInt(package.recommended);
    return columns;
}

bool CatalogueMerge::_InsertPackage(Package& package, StoredPackage& stored)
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
    stored.id = package.id;
    stored.name = package.name;
    stored.type = package.type;
    stored.status = package.status;
    stored.columns = _ColumnsOf(package, stored.status, static_cast<int64_t>(package.size));
    if (const auto orphans = m_orphanGroups.find(package.id); orphans != m_orphanGroups.end())
    {
        stored.groups = std::move(orphans->second);
        m_orphanGroups.erase(orphans);
    }
    for (const PackageFile& file : package.files)
    {
        if (!_InsertPackageFile(file, package.id))
            return false;
        stored.files.push_back({file.filePath, file.targetDir, Md5ToHex(file), file.sourcePath});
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

bool CatalogueMerge::_UpdatePackage(Package& package, StoredPackage& stored)
{
    package.id = stored.id;
    PackageColumns columns = _ColumnsOf(package, stored.status, stored.columns.size);
    if (columns != stored.columns)
    {
        if (!_Prepare(m_updatePackage, kUpdatePackage) || !m_updatePackage.Bind(package.id, ":id") ||
            !m_updatePackage.Bind(ToInt(package.outdated), ":outdated") ||
            !m_updatePackage.Bind(package.size, ":size") || !_BindPackageColumns(m_updatePackage, package) ||
            !m_updatePackage.Execute())
        {
            LOG_ERROR(PackageDb, "Failed to update package record %d.") % package.id;
            return false;
        }
        stored.columns = std::move(columns);
    }
    return _UpdatePackageFiles(package, stored);
}

bool CatalogueMerge::_UpdatePackageFiles(const Package& package, StoredPackage& stored)
{
    const auto sameFile = [](const StoredFile& row, const PackageFile& file) {
        return row.filePath == file.filePath && row.targetDir == file.targetDir && row.md5 == Md5ToHex(file);
    };
    const bool sameList = stored.files.size() == package.files.size() &&
                          std::equal(stored.files.begin(), stored.files.end(), package.files.begin(), sameFile);

    // While nothing of the package is on its way to the target, its files follow the server: a
    // corrected checksum or file list replaces the stored rows, which hold nothing worth keeping yet.
    if (stored.status && *stored.status < 2 && !sameList)
    {
        if (!_Prepare(m_deleteFiles, "DELETE FROM rov_package_files WHERE pkgid = :package_id") ||
            !m_deleteFiles.Bind(package.id, ":package_id") || !m_deleteFiles.Execute())
            return false;
        stored.files.clear();
        for (const PackageFile& file : package.files)
        {
            PackageFile fresh = file;
            fresh.mode = kFileModeNotPresent;
            if (!_InsertPackageFile(fresh, package.id))
                return false;
            stored.files.push_back({file.filePath, file.targetDir, Md5ToHex(file), file.sourcePath});
        }
        return true;
    }

    // Otherwise only the download address of a stored file changes; digests and modes stay.
    for (const PackageFile& file : package.files)
    {
        const auto sameAddress = [&file](const StoredFile& row) {
            return row.filePath == file.filePath && row.targetDir == file.targetDir && row.sourcePath == file.sourcePath;
        };
        if (std::any_of(stored.files.begin(), stored.files.end(), sameAddress))
            continue;
        if (!_Prepare(m_updateFileUrl, "UPDATE rov_package_files SET source_path=:url WHERE pkgid=:pkgid AND "
                                       "file_path=:file_path AND target_dir=:target_dir") ||
            !m_updateFileUrl.Bind(std::string_view(file.sourcePath), ":url") ||
            !m_updateFileUrl.Bind(package.id, ":pkgid") ||
            !m_updateFileUrl.Bind(std::string_view(file.filePath), ":file_path") ||
            !m_updateFileUrl.Bind(std::string_view(file.targetDir), ":target_dir") || !m_updateFileUrl.Execute())
            return false;
        for (StoredFile& row : stored.files)
        {
            if (row.filePath == file.filePath && row.targetDir == file.targetDir)
                row.sourcePath = file.sourcePath;
        }
    }
    return true;
}

bool CatalogueMerge::_UpdatePackageMembershipInGroups(const Package& package, StoredPackage& stored)
{
    const int32_t packageId = package.id;
    // The catalogue's groups in its order; a group named twice is one membership.
    std::vector<int32_t> wanted;
    std::vector<const std::string*> names;
    for (const std::string& grpName : package.groups)
    {
        const auto group = m_groupIds.find(grpName);
        if (group == m_groupIds.end())
        {
            LOG_VARS(PackageDb, common::debug::LevelError, "Failed to find group id.", packageId, grpName);
            return false;
        }
        if (std::find(wanted.begin(), wanted.end(), group->second) == wanted.end())
        {
            wanted.push_back(group->second);
            names.push_back(&grpName);
        }
    }
    if (wanted == stored.groups)
        return true;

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
    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        if (!m_insertMembership.Reset() || !m_insertMembership.Bind(packageId, ":package_id") ||
            !m_insertMembership.Bind(wanted[i], ":group_id") || !m_insertMembership.Execute())
        {
            const std::string& grpName = *names[i];
            LOG_VARS(PackageDb, common::debug::LevelError, "Failed to insert package member ship in group.", packageId,
                     grpName);
            return false;
        }
    }
    stored.groups = std::move(wanted);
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
