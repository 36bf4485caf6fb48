/*
 * Merges a parsed catalogue of groups and packages into the package database. The database holds
 * the group rows with their parent links, a closure table of (group, contained group) pairs, the
 * package rows, their file rows and their group memberships. Run filters the packages, then runs
 * the steps in a fixed order and stops at the first one that fails. Groups are stored first so
 * that their ids exist. _ScanStored then reads the stored tables once and fills m_found,
 * m_unlisted, m_orphanGroups and m_groupIds. The later steps use these to skip packages that
 * already match and to write only changed rows.
 */
#include "updaterlib/CatalogueMerge.h"

#include "libs/common/debug/Log.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"
#include "libs/data/sqlite/RowValues.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>

namespace updaterlib
{

using common::debug::channels::PackageDb;
using data::sqlite::Command;
using data::sqlite::RowValues;

namespace
{

// Inserts a new package with the catalogue's own status, operation and size. The outdated column
// is not named, so the table decides its value for a new row.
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

// Reads the column as raw bytes and views them without copying. A null data pointer gives an empty
// view.
std::string_view TextOf(Command& row, int column)
{
    const data::sqlite::Blob bytes = row.GetData(column);
    return bytes.data == nullptr ? std::string_view()
                                 : std::string_view(static_cast<const char*>(bytes.data), bytes.size);
}

std::string_view TextOf(const RowValues& row, int column)
{
    return row.GetText(column);
}

// The column holds the text (an empty text is not NULL). Row is a Command on its current row or the
// values VisitRows hands over.
template <typename Row> bool SameText(Row& row, int column, const std::string& text)
{
    return !row.IsNull(column) && TextOf(row, column) == text;
}

// A NULL column never equals a value, so a NULL always counts as changed.
template <typename Row> bool SameInt(Row& row, int column, int64_t value)
{
    return !row.IsNull(column) && row.GetInt64(column) == value;
}

// The column holds the digest in lower-case hexadecimal (an empty text for no digest).
bool SameMd5(const RowValues& row, int column, const std::vector<uint8_t>& md5)
{
    // Compares nibble by nibble instead of building a hex string. Byte 0x0a must appear as "0a",
    // so upper-case digits, or a length other than twice the byte count, count as a difference. An
    // empty digest matches only an empty text.
    static constexpr char kDigits[] = "0123456789abcdef";
    if (row.IsNull(column))
        return false;
    const std::string_view hex = row.GetText(column);
    if (hex.size() != md5.size() * 2)
        return false;
    for (std::size_t i = 0; i < md5.size(); ++i)
    {
        if (hex[2 * i] != kDigits[md5[i] >> 4] || hex[2 * i + 1] != kDigits[md5[i] & 0xF])
            return false;
    }
    return true;
}

// A package's name, version and type, looked up without copying the texts.
struct KeyView
{
    // Views into strings owned elsewhere: the catalogue package's fields for the keys that are
    // stored, and the row's text for a lookup. A key is valid only while its source is.
    std::string_view name;
    std::string_view version;
    int32_t type;

    // Compares the texts and not the pointers, so a view into a row's buffer finds a key built
    // from a catalogue package.
    bool operator==(const KeyView&) const = default;
};

struct KeyViewHash
{
    std::size_t operator()(const KeyView& key) const
    {
        const std::hash<std::string_view> hash;
        // Mixes the two text hashes and the type with the factor 31. Hashes 5 and 7 with type 2
        // give (5*31+7)*31+2 = 5024. Overflow wraps, because size_t arithmetic is unsigned.
        return (hash(key.name) * 31 + hash(key.version)) * 31 + static_cast<std::size_t>(key.type);
    }
};

} // namespace

// Each statement member is only tied to the database here. _Prepare compiles it on first use, and
// every later call reuses it.
CatalogueMerge::CatalogueMerge(PackageDatabase& db)
    : m_db(db), m_findGroup(db), m_insertGroup(db), m_selectGroup(db), m_updateGroup(db), m_insertPackage(db), m_updatePackage(db),
      m_insertFile(db), m_updateFileUrl(db), m_deleteFiles(db), m_deleteMembership(db), m_insertMembership(db),
      m_deletePackage(db)
{
}

bool CatalogueMerge::_Prepare(Command& statement, const char* sql)
{
    // Compiles the SQL only once, and a statement that is already prepared keeps its first SQL.
    // Every call site of a member must therefore pass the same text, as the shared delete
    // statements do.
    return statement.IsPrepared() || statement.Create(sql);
}

bool CatalogueMerge::Run(std::vector<Group>& groups, const std::vector<Package>& packages)
{
    // These are pointers into the caller's vector, so those packages must stay alive and unmoved
    // until Run returns.
    m_packages.clear();
    m_packages.reserve(packages.size());
    for (const Package& package : packages)
    {
        std::string reason;
        // A package that fails the path check is logged and left out. The merge then treats it as
        // absent from the catalogue, so its stored rows are handled like any unlisted row.
        if (HasSafeFilePaths(package, reason))
        {
            m_packages.push_back(&package);
            continue;
        }
        LOG_ERROR(PackageDb, "Package '%s' version '%s' left out of the merge: %s") % package.name % package.version %
            reason;
    }
    // The order matters. Groups need ids before the scan maps names to ids. The outdated marks
    // must come before the delete pass. Empty groups are judged only after the memberships are
    // settled. The chain reports false at the first step that fails.
    return _InsertNewAndUpdateOldGroups(groups) && _ScanStored() && _MarkPackagesOutdated() &&
           _InsertNewAndUpdateOldPackages() && _DeleteOutdatedPackages() && _DeleteEmptyGroups();
}

bool CatalogueMerge::_FindGroupId(const std::string& name, int32_t& id)
{
    // Clearing the failure first lets callers tell "no such group" from a failed step through
    // HasFailed, since both return false. The statement is reset after a hit so that it does not
    // stay on an open row.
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
        // A stored group takes its id from the table and a new group takes the id from its insert,
        // so every group holds a valid id before the closure check. A lookup that failed, as
        // opposed to one that found nothing, ends the merge and inserts no duplicate.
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
    // The parents pass and the closure rebuild run only when the check predicts that they would
    // change something. A check that fails ends the merge.
    bool unchanged = false;
    if (!_ClosureUnchanged(groups, unchanged))
        return false;
    return unchanged || (_SetParentsAndDropClosure(groups) && _RebuildClosure(groups));
}

bool CatalogueMerge::_ClosureUnchanged(const std::vector<Group>& groups, bool& unchanged)
{
    // Predicts the closure that the two passes would leave and compares it with the stored one.
    // The return value says whether the check worked, and unchanged holds its answer.
    unchanged = false;
    m_db.ClearFailure();
    std::unordered_map<int32_t, std::optional<int32_t>> parents;
    std::unordered_map<int32_t, std::vector<int32_t>> children;
    std::set<std::pair<int32_t, int32_t>> closure;
    Command rows(m_db);
    Command pairs(m_db);
    if (!rows.Create("SELECT id, parent FROM rov_groups ORDER BY id") ||
        !pairs.Create("SELECT gid, contains FROM rov_recursive_groups"))
        return false;
    while (rows.GetRow())
    {
        const int32_t id = rows.GetInt(0);
        // A NULL parent is kept as nullopt, so that the comparison below treats it as different
        // from any named parent.
        parents[id] = rows.IsNull(1) ? std::nullopt : std::optional<int32_t>(rows.GetInt(1));
        if (!rows.IsNull(1))
            children[rows.GetInt(1)].push_back(id);
    }
    while (pairs.GetRow())
    {
        // A closure row with a NULL cannot be predicted. The check gives up with unchanged still
        // false, which sends the merge through the rebuild.
        if (pairs.IsNull(0) || pairs.IsNull(1))
            return !m_db.HasFailed();
        closure.emplace(pairs.GetInt(0), pairs.GetInt(1));
    }
    if (m_db.HasFailed())
        return false;
    // The parents pass would write no parent, and the closure it and the rebuild leave holds the rows
    // there are: the rows of other groups that contain none of the catalogue's, and for each catalogue
    // group itself and every group below it in the stored tree.
    std::set<int32_t> listed;
    for (const Group& group : groups)
    {
        int32_t parentId = -1;
        // A catalogue group whose named parent exists but differs from the stored one would make
        // the parents pass write, so the answer is "changed". A group inserted in this merge has
        // no stored parent yet and takes this path too.
        if (!group.parentName.empty() && _FindGroupId(group.parentName, parentId) && parents[group.id] != parentId)
            return true;
        if (m_db.HasFailed())
            return false;
        listed.insert(group.id);
    }
    std::set<std::pair<int32_t, int32_t>> expected;
    for (const auto& [gid, contains] : closure)
    {
        if (listed.count(gid) == 0 && listed.count(contains) == 0)
            expected.emplace(gid, contains);
    }
    // For stored groups 1 above 2 above 3, with 1 listed, the walk from 1 expects the rows (1,1),
    // (1,2) and (1,3).
    for (const int32_t top : listed)
    {
        std::deque<int32_t> queue{top};
        while (!queue.empty())
        {
            // A group met twice is a cycle, which the rebuild refuses with its own failure.
            if (!expected.emplace(top, queue.front()).second)
                return true;
            const auto below = children.find(queue.front());
            if (below != children.end())
                queue.insert(queue.end(), below->second.begin(), below->second.end());
            queue.pop_front();
        }
    }
    // Set equality ignores the order of the rows, so the same pairs read in another order still
    // count as unchanged.
    unchanged = expected == closure;
    return true;
}

bool CatalogueMerge::_InsertGroup(Group& group)
{
    int32_t parentId = -1;
    // A parent name that is not stored yet is written as NULL here. The closure check then sees a
    // differing parent, so the parents pass sets it once that group exists.
    const bool hasParent = !group.parentName.empty() && _FindGroupId(group.parentName, parentId);
    Command& insert = m_insertGroup;
    if (!_Prepare(insert, "INSERT INTO rov_groups ( name, translation, type, parent, description, required) VALUES ( "
                          ":name, :translation, :type, :parent, :description, :required)") ||
        !insert.Bind(std::string_view(group.name), ":name") ||
        !insert.Bind(std::string_view(group.translation), ":translation") || !insert.Bind(group.type, ":type") ||
        !(hasParent ? insert.Bind(parentId, ":parent") : insert.BindNull(":parent")) ||
        !insert.Bind(std::string_view(group.description), ":description") ||
        !insert.Bind(group.required, ":required") || !insert.Execute())
        return false;
    // The new row id becomes the group's id, which the closure passes and the package memberships
    // use later.
    group.id = static_cast<int32_t>(m_db.GetLastInsertRowId());
    return true;
}

bool CatalogueMerge::_UpdateGroup(Group& group)
{
    if (!_Prepare(m_selectGroup, "SELECT parent, translation, type, required, description FROM rov_groups WHERE "
                                 "name=:name") ||
        !m_selectGroup.Reset() || !m_selectGroup.Bind(std::string_view(group.name), ":name") || !m_selectGroup.GetRow())
        return false;
    // -1 stands for "no parent" in this function, whether the stored value is NULL or the
    // catalogue places the group at the top.
    const int32_t storedParent = m_selectGroup.IsNull(0) ? -1 : m_selectGroup.GetInt(0);
    // A named parent is set by the parents pass; a group the catalogue places at the top goes there.
    const int32_t parent = group.parentName.empty() ? -1 : storedParent;
    // The comparison uses the parent that this update would write, not the catalogue's parent. A
    // group whose only change is its named parent is therefore left to the parents pass. A stored
    // parent of 7 on a group the catalogue puts at the top makes parent -1, which is not 7, so the
    // row is rewritten with -1.
    const bool same = SameInt(m_selectGroup, 0, parent) && SameText(m_selectGroup, 1, group.translation) &&
                      SameInt(m_selectGroup, 2, group.type) && SameInt(m_selectGroup, 3, group.required) &&
                      SameText(m_selectGroup, 4, group.description);
    // Reset before the update, so that the select does not keep a row of the same table open.
    m_selectGroup.Reset();
    if (same)
        return true;
    if (!_Prepare(m_updateGroup, "UPDATE rov_groups SET translation=:translation, type=:type, parent=:parent, "
                                 "required=:required, description=:description WHERE id=:id") ||
        !m_updateGroup.Bind(std::string_view(group.translation), ":translation") ||
        !m_updateGroup.Bind(group.type, ":type") || !m_updateGroup.Bind(parent, ":parent") ||
        !m_updateGroup.Bind(group.required, ":required") ||
        !m_updateGroup.Bind(std::string_view(group.description), ":description") ||
        !m_updateGroup.Bind(group.id, ":id") || !m_updateGroup.Execute())
    {
        LOG_ERROR(PackageDb, "Failed to update group record, id %i, display name=%s, type=%d, parent name=%s id=%d, "
                             "required:%i, e:%d") %
            group.id % group.translation % group.type % group.parentName % parent % group.required %
            m_db.GetLastError().code;
        return false;
    }
    return true;
}

// Writes each named parent that exists, and drops every closure row whose contained group is a
// catalogue group. The ancestors that may have changed lose those rows, and the rebuild writes the
// rows that belong to the catalogue groups again. A top group keeps the parent that _UpdateGroup
// wrote.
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
    // The tree is read once: the passes before changed the parents, and the rebuild changes none.
    std::unordered_map<int32_t, std::vector<int32_t>> children;
    {
        Command rows(m_db);
        // The typeof filter leaves out NULL parents, so a group at the top is listed as nobody's
        // child.
        if (!rows.Create("SELECT id, parent FROM rov_groups WHERE typeof(parent) = 'integer' ORDER BY id"))
            return false;
        m_db.ClearFailure();
        while (rows.GetRow())
            children[rows.GetInt(1)].push_back(rows.GetInt(0));
        if (m_db.HasFailed())
            return false;
    }
    Command insert(m_db);
    Command drop(m_db);
    if (!insert.Create("INSERT INTO rov_recursive_groups (gid, contains) VALUES (:gid, :parent_id)") ||
        !drop.Create("DELETE FROM rov_recursive_groups WHERE :gid IN (gid)"))
        return false;
    for (const Group& group : groups)
    {
        // Each catalogue group's own rows are removed before its walk, so what remains for it is
        // exactly the group itself and everything below it in the tree that was read.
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
            if (const auto below = children.find(current); below != children.end())
                queue.insert(queue.end(), below->second.begin(), below->second.end());
            queue.pop_front();
        }
    }
    return true;
}

// Maps the package's group names to ids in catalogue order and drops repeats: the names a, b, a
// with ids 4 and 9 give 4, 9. One unknown name fails the whole list. It is logged only when log is
// set, so the scan can call this silently and the write step can call it with a message.
bool CatalogueMerge::_WantedGroups(const Package& package, int32_t packageId, std::vector<int32_t>& ids,
                                   bool log) const
{
    ids.clear();
    for (const std::string& grpName : package.groups)
    {
        const auto group = m_groupIds.find(grpName);
        if (group == m_groupIds.end())
        {
            if (log)
                LOG_VARS(PackageDb, common::debug::LevelError, "Failed to find group id.", packageId, grpName);
            return false;
        }
        // A group named twice is one membership.
        if (std::find(ids.begin(), ids.end(), group->second) == ids.end())
            ids.push_back(group->second);
    }
    return true;
}



// The columns of the scan's package query from index 4: status, outdated, mandatory, size, translation,
// description, skin_width, skin_height, skin_density, voice_speaker, voice_lang, country_code, map_format,
// map_provider, map_release, recommended.
bool CatalogueMerge::_SameRow(const RowValues& row, const Package& package) const
{
    // A NULL status counts as "under way" here. This matches the CASE in kUpdatePackage, where
    // NULL<2 is not true and the stored size stays. Name, version, type and operation are not
    // compared: the first three are the lookup key.
    const bool preparing = row.IsNull(4) || row.GetInt64(4) >= 2;
    // The size follows the catalogue only while nothing of the package is on its way to the target.
    return SameInt(row, 5, ToInt(package.outdated)) && SameInt(row, 6, ToInt(package.mandatory)) &&
           (preparing || SameInt(row, 7, static_cast<int64_t>(package.size))) &&
           SameText(row, 8, package.translation) && SameText(row, 9, package.description) &&
           SameInt(row, 10, package.skinWidth) && SameInt(row, 11, package.skinHeight) &&
           SameInt(row, 12, package.skinDensity) && SameText(row, 13, package.voiceSpeaker) &&
           SameText(row, 14, package.voiceLanguage) && SameText(row, 15, package.countryCode) &&
           SameInt(row, 16, package.mapFormat) && SameInt(row, 17, package.mapProvider) &&
           SameInt(row, 18, package.mapRelease) && SameInt(row, 19, ToInt(package.recommended));
}

bool CatalogueMerge::_ScanStored()
{
    m_groupIds.clear();
    m_orphanGroups.clear();
    m_unlisted.clear();
    // m_found runs parallel to m_packages: entry i describes package i and starts with no stored
    // row found.
    m_found.assign(m_packages.size(), Found{});
    std::unordered_map<KeyView, std::size_t, KeyViewHash> positions;
    positions.reserve(m_packages.size());
    for (std::size_t i = 0; i < m_packages.size(); ++i)
    {
        const Package& package = *m_packages[i];
        // A later package with the same name, version and type is marked repeated. The map keeps
        // the first position, so the row scan only ever fills in the first copy.
        m_found[i].repeated = !positions.emplace(KeyView{package.name, package.version, package.type}, i).second;
    }

    m_db.ClearFailure();
    Command groups(m_db);
    if (!groups.Create("SELECT id, name FROM rov_groups"))
        return false;
    while (groups.GetRow())
    {
        // Groups with a NULL name stay out of the map, so no package can name them. Of two rows
        // with the same name, the first one read is kept.
        if (!groups.IsNull(1))
            m_groupIds.emplace(groups.GetText(1), groups.GetInt(0));
    }

    // The tables are read through VisitRows: a whole table of rows costs about half as much as
    // reading each column through its own call.
    std::unordered_map<int32_t, std::size_t> listedIds;
    std::unordered_set<int32_t> unlistedIds;
    listedIds.reserve(m_packages.size());
    const auto packageRow = [&](const RowValues& row)
    {
        const int32_t id = row.GetInt(0);
        // A row whose key columns hold NULL matches no catalogue package.
        const bool keyed = !row.IsNull(1) && !row.IsNull(2) && !row.IsNull(3);
        const auto position =
            keyed ? positions.find(KeyView{row.GetText(1), row.GetText(2), row.GetInt(3)}) : positions.end();
        // A row with the key of a catalogue package fills that package's record and joins
        // listedIds, so that its files and memberships are compared below.
        if (position != positions.end())
        {
            Found& found = m_found[position->second];
            found.id = id;
            found.sameRow = _SameRow(row, *m_packages[position->second]);
            listedIds.emplace(id, position->second);
            return;
        }
        const auto integer = [&row](int column)
        { return row.IsNull(column) ? std::nullopt : std::optional<int64_t>(row.GetInt64(column)); };
        // Any other row is remembered with its status, outdated and mandatory values for the
        // outdated pass. A row with NULL keys is kept with an empty name and type -1.
        unlistedIds.insert(id);
        m_unlisted.push_back({id, keyed ? std::string(row.GetText(1)) : std::string(), keyed ? row.GetInt(3) : -1,
                              integer(4), integer(5), integer(6)});
    };
    if (!m_db.VisitRows("id, name, version, type, status, outdated, mandatory, size, translation, description, "
                        "skin_width, skin_height, skin_density, voice_speaker, voice_lang, country_code, map_format, "
                        "map_provider, map_release, recommended",
                        "rov_packages", packageRow))
        return false;

    // Files and memberships in row order, each compared with the catalogue's in its order.
    const auto fileRow = [&](const RowValues& row)
    {
        // Files of unlisted packages are skipped. Each row is compared with the next wanted file
        // by its position, so wanted a, b against stored b, a fails both comparisons.
        const auto owner = listedIds.find(row.GetInt(0));
        if (owner == listedIds.end())
            return;
        Found& found = m_found[owner->second];
        const std::vector<PackageFile>& wanted = m_packages[owner->second]->files;
        // files counts every stored row, including rows past the end of the wanted list, so the
        // final check catches extra rows as well as missing ones.
        const std::size_t at = found.files++;
        found.sameFiles = found.sameFiles && at < wanted.size() && SameText(row, 1, wanted[at].filePath) &&
                          SameText(row, 2, wanted[at].targetDir) && SameMd5(row, 3, wanted[at].md5) &&
                          SameText(row, 4, wanted[at].sourcePath);
    };
    if (!m_db.VisitRows("pkgid, file_path, target_dir, md5, source_path", "rov_package_files ORDER BY id", fileRow))
        return false;
    std::vector<int32_t> wanted;
    // Caches the wanted ids of the last package seen. It is rebuilt whenever a row's package
    // differs from the previous row's, so interleaved rows cost only extra rebuilds and change no
    // result.
    int32_t wantedFor = -1;
    const auto membershipRow = [&](const RowValues& row)
    {
        const int32_t packageId = row.GetInt(0);
        const auto owner = listedIds.find(packageId);
        if (owner == listedIds.end())
        {
            // A membership whose package row does not exist at all is kept under its package id.
            // An insert that gets that id adopts the list as its stored memberships, so the
            // membership step replaces them and does not add to them.
            if (unlistedIds.count(packageId) == 0)
                m_orphanGroups[packageId].push_back(row.GetInt(1));
            return;
        }
        Found& found = m_found[owner->second];
        if (wantedFor != packageId)
        {
            wantedFor = packageId;
            // A group the catalogue names but the table lacks fails the merge later, with its message.
            found.sameGroups = _WantedGroups(*m_packages[owner->second], packageId, wanted, false) && found.sameGroups;
            found.wantedGroups = wanted.size();
        }
        const std::size_t at = found.groups++;
        found.sameGroups = found.sameGroups && at < wanted.size() && wanted[at] == row.GetInt(1);
    };
    if (!m_db.VisitRows("pkgid, gid", "rov_grouped_packages ORDER BY rowid", membershipRow))
        return false;
    for (std::size_t i = 0; i < m_found.size(); ++i)
    {
        Found& found = m_found[i];
        found.sameFiles = found.sameFiles && found.files == m_packages[i]->files.size();
        // With no stored memberships, a package matches only if its group list is empty. Otherwise
        // every row must have matched and the count must equal the deduplicated wanted list.
        found.sameGroups = found.groups == 0 ? m_packages[i]->groups.empty()
                                             : found.sameGroups && found.groups == found.wantedGroups;
    }
    return true;
}

bool CatalogueMerge::_MarkPackagesOutdated()
{
    // Every row that is neither being prepared nor prepared nor installed is marked outdated, and so
    // is every other version of a catalogue package, whatever its status; no row stays mandatory. A
    // row the catalogue lists gets both flags from the catalogue in the next step, so only the rows
    // it does not list are written here, and only where a flag changes.
    if (m_unlisted.empty())
        return true;
    std::unordered_set<KeyView, KeyViewHash> listedNames;
    for (const Package* package : m_packages)
        listedNames.insert(KeyView{package->name, std::string_view(), package->type});
    Command markOutdated(m_db);
    Command clearMandatory(m_db);
    if (!markOutdated.Create("UPDATE rov_packages SET outdated=1 WHERE id=:id") ||
        !clearMandatory.Create("UPDATE rov_packages SET mandatory=0 WHERE id=:id"))
    {
        LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
        return false;
    }
    for (const Unlisted& row : m_unlisted)
    {
        // A stored row of name x and type 1 with status 3 is marked when the catalogue lists
        // another version of x. A row with status 3 and a name the catalogue lacks is left alone.
        const bool mark = (row.status && *row.status < 2) || listedNames.count(KeyView{row.name, {}, row.type}) != 0;
        // Writes only where the value changes. A NULL outdated counts as a change and is set to 1.
        if (mark && row.outdated != 1 && (!markOutdated.Bind(row.id, ":id") || !markOutdated.Execute()))
        {
            LOG_ERROR(PackageDb, "Failed to mark all packages as outdated.");
            return false;
        }
        // A NULL mandatory is left as it is, and only a nonzero value is cleared.
        if (row.mandatory && *row.mandatory != 0 && (!clearMandatory.Bind(row.id, ":id") || !clearMandatory.Execute()))
        {
            LOG_ERROR(PackageDb, "Failed to unmark all mandatory packages.");
            return false;
        }
    }
    return true;
}

bool CatalogueMerge::_FetchStored(const Package& package, StoredPackage& stored)
{
    // Reads the stored row for the package's key, with its files and memberships in table order.
    // False with no failure set means that no row has that key. Failures in either loop show up in
    // the HasFailed check at the end.
    m_db.ClearFailure();
    Command row(m_db);
    if (!row.Create("SELECT id, status, size FROM rov_packages WHERE name=? AND version=? AND type=?") ||
        !row.Bind(std::string_view(package.name), 1) || !row.Bind(std::string_view(package.version), 2) ||
        !row.Bind(package.type, 3) || !row.GetRow())
        return false;
    stored.id = row.GetInt(0);
    stored.status = row.IsNull(1) ? std::nullopt : std::optional<int64_t>(row.GetInt64(1));
    stored.size = row.IsNull(2) ? std::nullopt : std::optional<int64_t>(row.GetInt64(2));
    Command files(m_db);
    Command members(m_db);
    if (!files.Create("SELECT file_path, target_dir, md5, source_path FROM rov_package_files WHERE pkgid=? "
                      "ORDER BY id") ||
        !files.Bind(stored.id, 1) ||
        !members.Create("SELECT gid FROM rov_grouped_packages WHERE pkgid=? ORDER BY rowid") ||
        !members.Bind(stored.id, 1))
        return false;
    while (files.GetRow())
        stored.files.push_back({files.GetText(0), files.GetText(1), files.GetText(2), files.GetText(3)});
    while (members.GetRow())
        stored.groups.push_back(members.GetInt(0));
    return !m_db.HasFailed();
}

bool CatalogueMerge::_InsertNewAndUpdateOldPackages()
{
    for (std::size_t i = 0; i < m_packages.size(); ++i)
    {
        const Package& package = *m_packages[i];
        const Found& found = m_found[i];
        // A package that matches in its row, files and memberships is not written at all. A
        // repeated package is always handled, because its first copy may just have changed the
        // row.
        if (!found.repeated && found.id >= 0 && found.sameRow && found.sameFiles && found.sameGroups)
            continue;
        // A package listed again was written by this merge: what it holds now is read back.
        StoredPackage stored;
        bool written = false;
        if (found.repeated || found.id >= 0)
        {
            if (!_FetchStored(package, stored))
            {
                // A package listed once whose row vanished after the scan, or any failed read,
                // ends the merge. A repeat that finds no row is inserted.
                if (m_db.HasFailed() || !found.repeated)
                    return false;
                written = _InsertPackage(package, stored);
            }
            else
            {
                // The row update is skipped only for a first copy whose row matched. A repeat
                // always writes its own values over the row.
                written = _UpdatePackage(package, stored, !found.repeated && found.sameRow);
            }
        }
        else
        {
            written = _InsertPackage(package, stored);
        }
        if (!written)
            return false;
        // Called even when only the files differed. It returns early when the memberships already
        // match.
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
    // Binds the columns that the insert and the update share. Each caller binds the rest itself.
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

bool CatalogueMerge::_InsertPackage(const Package& package, StoredPackage& stored)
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
    // The new id may equal a package id that only memberships still name. Those orphan memberships
    // become the stored list, so the membership step compares against them.
    stored.id = static_cast<int32_t>(m_db.GetLastInsertRowId());
    if (const auto orphans = m_orphanGroups.find(stored.id); orphans != m_orphanGroups.end())
    {
        stored.groups = std::move(orphans->second);
        m_orphanGroups.erase(orphans);
    }
    for (const PackageFile& file : package.files)
    {
        // Files are inserted with the catalogue's own mode, unlike the replacement in
        // _UpdatePackageFiles.
        if (!_InsertPackageFile(file, stored.id))
            return false;
    }
    return true;
}

bool CatalogueMerge::_InsertPackageFile(const PackageFile& file, int32_t packageId)
{
    // The digest is stored as the text that Md5ToHex gives. _UpdatePackageFiles compares stored
    // digests through the same function.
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

bool CatalogueMerge::_UpdatePackage(const Package& package, StoredPackage& stored, bool sameRow)
{
    // When sameRow is set, the package row stays as stored and only its files are checked.
    if (!sameRow &&
        (!_Prepare(m_updatePackage, kUpdatePackage) || !m_updatePackage.Bind(stored.id, ":id") ||
         !m_updatePackage.Bind(ToInt(package.outdated), ":outdated") || !m_updatePackage.Bind(package.size, ":size") ||
         !_BindPackageColumns(m_updatePackage, package) || !m_updatePackage.Execute()))
    {
        LOG_ERROR(PackageDb, "Failed to update package record %d.") % stored.id;
        return false;
    }
    return _UpdatePackageFiles(package, stored);
}

bool CatalogueMerge::_UpdatePackageFiles(const Package& package, StoredPackage& stored)
{
    const auto sameFile = [](const StoredFile& row, const PackageFile& file) {
        // Source paths are left out of this comparison, so a changed download address alone does
        // not replace the rows. The loop below changes it in place.
        return row.filePath == file.filePath && row.targetDir == file.targetDir && row.md5 == Md5ToHex(file);
    };
    const bool sameList = stored.files.size() == package.files.size() &&
                          std::equal(stored.files.begin(), stored.files.end(), package.files.begin(), sameFile);

    // While nothing of the package is on its way to the target, its files follow the server: a
    // corrected checksum or file list replaces the stored rows, which hold nothing worth keeping yet.
    if (stored.status && *stored.status < 2 && !sameList)
    {
        if (!_Prepare(m_deleteFiles, "DELETE FROM rov_package_files WHERE pkgid = :package_id") ||
            !m_deleteFiles.Bind(stored.id, ":package_id") || !m_deleteFiles.Execute())
            return false;
        for (const PackageFile& file : package.files)
        {
            PackageFile fresh = file;
            // Replacement rows are always marked not present, whatever mode the catalogue gives.
            fresh.mode = kFileModeNotPresent;
            if (!_InsertPackageFile(fresh, stored.id))
                return false;
        }
        return true;
    }

    // Otherwise only the download address of a stored file changes; digests and modes stay.
    for (const PackageFile& file : package.files)
    {
        const auto sameAddress = [&file](const StoredFile& row) {
            return row.filePath == file.filePath && row.targetDir == file.targetDir && row.sourcePath == file.sourcePath;
        };
        // A stored row with the same path, directory and address needs nothing. A catalogue file
        // with no stored row still runs the update, which then changes no row.
        if (std::any_of(stored.files.begin(), stored.files.end(), sameAddress))
            continue;
        if (!_Prepare(m_updateFileUrl, "UPDATE rov_package_files SET source_path=:url WHERE pkgid=:pkgid AND "
                                       "file_path=:file_path AND target_dir=:target_dir") ||
            !m_updateFileUrl.Bind(std::string_view(file.sourcePath), ":url") ||
            !m_updateFileUrl.Bind(stored.id, ":pkgid") ||
            !m_updateFileUrl.Bind(std::string_view(file.filePath), ":file_path") ||
            !m_updateFileUrl.Bind(std::string_view(file.targetDir), ":target_dir") || !m_updateFileUrl.Execute())
            return false;
        // Keeps the fetched list in step with the table, so a later catalogue file with the same
        // path and directory sees the new address.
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
    const int32_t packageId = stored.id;
    std::vector<int32_t> wanted;
    if (!_WantedGroups(package, packageId, wanted, true))
        return false;
    // The lists must match in both content and order. Stored 9, 4 against wanted 4, 9 is rewritten
    // in full.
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
    for (const int32_t groupId : wanted)
    {
        // Reset before each rebind, since the statement has run for the previous group.
        if (!m_insertMembership.Reset() || !m_insertMembership.Bind(packageId, ":package_id") ||
            !m_insertMembership.Bind(groupId, ":group_id") || !m_insertMembership.Execute())
        {
            // Looks the name up backwards, only so that the log message can name the group.
            const auto named = std::find_if(m_groupIds.begin(), m_groupIds.end(),
                                            [groupId](const auto& entry) { return entry.second == groupId; });
            const std::string grpName = named != m_groupIds.end() ? named->first : std::string();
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
        // Status 1 or below qualifies: an outdated row with status 1 is deleted, while a status of
        // 2 or a NULL status stays, because NULL<=1 is not true. All ids are read and the select
        // closed before any delete runs.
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
    // Memberships and files go before the package row, so when all three succeed no child row
    // names the deleted package.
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
    // A group counts as non-empty only through its closure rows: the memberships of the group and
    // of every group the closure lists below it. A group without a closure row for itself is
    // deleted even if packages name it directly.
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
