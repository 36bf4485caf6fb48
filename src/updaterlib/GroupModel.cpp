/*
 * Loads, under the database lock, the child groups of one parent that the install or uninstall
 * view lists, and keeps them as rows of a table adapter. The constructor runs the query once. The
 * getters then serve the copied rows by row and column index, so the model does not touch the
 * database again. The column table and the Column enum share one order, which the type and name
 * lookups rely on.
 */
#include "updaterlib/GroupModel.h"

#include "libs/common/thread/ScopedLock.h"
#include "libs/data/sqlite/Command.h"
#include "updaterlib/PackageDatabase.h"

#include <string>

namespace updaterlib
{
namespace
{

// The view names the kind of package a listed group must hold, directly or in a subgroup.
std::string GroupSql(const char* containView)
{
    // The view name is pasted into the text twice, once for the child count and once for the
    // group's own filter, so each distinct view yields its own kept statement.
    const std::string view(containView);
    return "SELECT g.id id, COALESCE(g.translation, g.name) name, g.type type, "
           "(SELECT COUNT(*) FROM rov_groups child INNER JOIN " +
           view +
           " c ON c.id = child.id "
           "WHERE child.parent = g.id) children_count, "
           "g.description description, g.required required "
           "FROM rov_groups AS g INNER JOIN " +
           view +
           " c ON c.id = g.id "
           // COALESCE(g.parent, -1) = :PARENT_ID, written so that the index on the parent serves it: every
           // group of the tree asks for its children.
           "WHERE (g.parent = :PARENT_ID OR (g.parent IS NULL AND :PARENT_ID = -1)) "
           "ORDER BY g.id";
}

// Name and adapter type of one column, indexed by the Column enum.
struct ColumnInfo
{
    const char* name;
    int32_t type;
};

constexpr int32_t kText = velmarlib::graphic::AbstractDataAdapter::kColumnText;
constexpr int32_t kNumber = velmarlib::graphic::AbstractDataAdapter::kColumnNumber;

// Listed in the same order as the Column enum, since GetColumnType and GetColumnName index this
// array by the enum value.
constexpr ColumnInfo kColumns[GroupModel::kColumnCount] = {
    {"group_id", kNumber},       {"group_name", kText}, {"group_type", kNumber},
    {"children_count", kNumber}, {"required", kNumber}, {"description", kText}};

} // namespace

GroupModel::GroupModel(PackageDatabase& database, int32_t parentId, int32_t view) : m_parentId(parentId)
{
    _Load(database, view);
}

GroupModel::~GroupModel() = default;

void GroupModel::_Load(PackageDatabase& database, int32_t view)
{
    // Any view value other than install or uninstall maps to null and leaves the model with no
    // rows.
    const char* containView = view == kModelViewInstall     ? "rov_group_contain_package_to_install"
                              : view == kModelViewUninstall ? "rov_group_contain_package_to_uninstall"
                                                            : nullptr;
    if (!containView)
        return;
    // The service thread merges catalogues on the same connection: hold its lock for the whole query.
    common::thread::ScopedLock lock(database.GetLock());
    if (!database.IsOpen())
        return;
    // Each group of the tree runs this statement for its children: it is prepared once and kept.
    data::sqlite::Command* const statement = database.KeptStatement(GroupSql(containView));
    // A missing statement or a failed bind also leaves the model empty rather than partly filled.
    if (statement == nullptr || !statement->Bind(m_parentId, ":PARENT_ID"))
        return;
    data::sqlite::Command& command = *statement;
    // Column indexes are looked up by alias once, before the loop, and reused for every row.
    const int id = command.ColumnIndex("id"), name = command.ColumnIndex("name"),
              type = command.ColumnIndex("type"), childrenCount = command.ColumnIndex("children_count"),
              description = command.ColumnIndex("description"), required = command.ColumnIndex("required");
    // Reads until GetRow returns false; the rows read so far stay in the model.
    while (command.GetRow())
    {
        Row& row = m_rows.emplace_back();
        row.id = command.GetInt(id);
        row.name = command.GetText(name);
        row.type = command.GetInt(type);
        row.childrenCount = command.GetInt(childrenCount);
        row.description = command.GetText(description);
        row.required = command.GetInt(required);
    }
}

int32_t GroupModel::GetRowCount() const
{
    return static_cast<int32_t>(m_rows.size());
}

int32_t GroupModel::GetColumnCount() const
{
    return kColumnCount;
}

const char* GroupModel::GetString(uint32_t row, uint32_t column) const
{
    // An out-of-range row, or any column that is not text, gives null.
    if (row >= m_rows.size())
        return nullptr;
    switch (column)
    {
    case kGroupName:
        return m_rows[row].name.c_str();
    case kDescription:
        return m_rows[row].description.c_str();
    default:
        return nullptr;
    }
}

int32_t GroupModel::GetInt(uint32_t row, uint32_t column) const
{
    // -1 marks an out-of-range row or a column that is not a number.
    if (row >= m_rows.size())
        return -1;
    const Row& r = m_rows[row];
    switch (column)
    {
    case kGroupId:
        return r.id;
    case kGroupType:
        return r.type;
    case kChildrenCount:
        return r.childrenCount;
    case kRequired:
        return r.required;
    default:
        return -1;
    }
}

int32_t GroupModel::GetColumnType(uint32_t column) const
{
    // Column indexes past the table give kNoColumn for the type and null for the name.
    return column < kColumnCount ? kColumns[column].type : kNoColumn;
}

const char* GroupModel::GetColumnName(uint32_t column) const
{
    return column < kColumnCount ? kColumns[column].name : nullptr;
}

} // namespace updaterlib
