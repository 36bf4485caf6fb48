/*
 * Loads one group's packages from the package database into an in-memory table and serves it
 * through the data adapter interface. The constructor runs one query under the database lock,
 * choosing the install or uninstall SQL by view. It binds the status and group parameters and
 * copies each result row into a Row, so later reads touch only that vector. Cells are addressed by
 * row index and Column enum: strings come back as pointers into the rows, numbers as 64-bit values
 * or clamped to 32 bits. Out-of-range rows or columns give nullptr or -1.
 */
#include "updaterlib/PackageModel.h"

#include "libs/common/thread/ScopedLock.h"
#include "libs/data/sqlite/Command.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageState.h"

#include <algorithm>
#include <limits>

namespace updaterlib
{
namespace
{

// Shared by both views. The trailing space lets either FROM clause follow directly, and the
// aliases are the names _Load looks up with ColumnIndex.
constexpr const char* kSelectList =
    "SELECT package.id, COALESCE(package.translation, package.name) name, package.description, "
    "package.version, package.mandatory, package.outdated, package.type, package.status, "
    "package.operation, package.size, package.country_code country_code, package.map_format map_format, "
    "package.map_provider map_provider, package.map_release map_release, "
    "package.recommended recommended, old_package.version old_version, old_package.size old_size, "
    "old_package.id old_id ";

// The LEFT JOIN pairs each listed package with an installed package of the same name. A package
// with no such match still appears, with NULL old_ columns.
constexpr const char* kInstallSql =
    "FROM rov_packages package "
    "INNER JOIN rov_grouped_packages ON rov_grouped_packages.pkgid = package.id "
    "LEFT JOIN rov_packages old_package ON old_package.name = package.name "
    "AND old_package.status = :installedStatus "
    "WHERE package.status <= :preparingStatus AND rov_grouped_packages.gid = :groupId "
    "AND package.outdated = 0 "
    "ORDER BY package.translation COLLATE WCSCOLL, package.name";

// The constant one-row join gives the old_ columns that the shared select list names: NULL version
// and size, and -1 id.
constexpr const char* kUninstallSql =
    "FROM rov_packages package "
    "INNER JOIN rov_grouped_packages ON rov_grouped_packages.pkgid = package.id "
    "JOIN (SELECT NULL version, NULL size, -1 id) old_package "
    "WHERE status IN (:installedStatus, :preparedStatus) AND rov_grouped_packages.gid = :groupId "
    "ORDER BY package.translation COLLATE WCSCOLL, package.name";

struct ColumnInfo
{
    const char* name;
    int32_t type;
};

constexpr int32_t kText = velmarlib::graphic::AbstractDataAdapter::kColumnText;
constexpr int32_t kNumber = velmarlib::graphic::AbstractDataAdapter::kColumnNumber;

// Indexed by the Column enum, so the order must follow it entry for entry; for example,
// kColumns[kSize] is {"size", kNumber}.
constexpr ColumnInfo kColumns[PackageModel::kColumnCount] = {
    {"id", kNumber},          {"name", kText},         {"size", kNumber},       {"mandatory", kNumber},
    {"outdated", kNumber},    {"description", kText},  {"version", kText},      {"status", kNumber},
    {"operation", kNumber},   {"type", kNumber},       {"old_id", kNumber},     {"old_version", kText},
    {"old_size", kNumber},    {"country_code", kText}, {"map_format", kNumber}, {"map_provider", kNumber},
    {"map_release", kNumber}, {"recommended", kNumber}};

// Saturates instead of wrapping: 5000000000 becomes 2147483647, while -1 stays -1.
int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

PackageModel::PackageModel(PackageDatabase& database, int32_t groupId, int32_t view)
{
    _Load(database, groupId, view);
}

PackageModel::~PackageModel() = default;

void PackageModel::_Load(PackageDatabase& database, int32_t groupId, int32_t view)
{
    // Any other view leaves the model with no rows.
    if (view != kModelViewInstall && view != kModelViewUninstall)
        return;
    // The service thread merges catalogues on the same connection: hold its lock for the whole query.
    common::thread::ScopedLock lock(database.GetLock());
    if (!database.IsOpen())
        return;
    // Each group of the list runs this statement: it is prepared once and kept.
    const std::string sql =
        std::string(kSelectList) + (view == kModelViewInstall ? kInstallSql : kUninstallSql);
    // A null statement leaves the model empty.
    data::sqlite::Command* const statement = database.KeptStatement(sql);
    if (statement == nullptr)
        return;
    data::sqlite::Command& command = *statement;
    // The && chain stops at the first failed bind. The install view binds :preparingStatus and the
    // uninstall view :preparedStatus, matching the placeholders of its own SQL.
    bool bound =
        command.Bind(kPackageStatusInstalled, ":installedStatus") && command.Bind(groupId, ":groupId");
    bound = bound && (view == kModelViewInstall ? command.Bind(kPackageStatusPreparing, ":preparingStatus")
                                                : command.Bind(kPackageStatusPrepared, ":preparedStatus"));
    if (!bound)
        return;
    // The columns by name, looked up once: a group may list tens of thousands of packages.
    const int id = command.ColumnIndex("id"), oldId = command.ColumnIndex("old_id"),
              name = command.ColumnIndex("name"), description = command.ColumnIndex("description"),
              version = command.ColumnIndex("version"), mandatory = command.ColumnIndex("mandatory"),
              outdated = command.ColumnIndex("outdated"), type = command.ColumnIndex("type"),
              status = command.ColumnIndex("status"), operation = command.ColumnIndex("operation"),
              size = command.ColumnIndex("size"), oldVersion = command.ColumnIndex("old_version"),
              oldSize = command.ColumnIndex("old_size"), countryCode = command.ColumnIndex("country_code"),
              mapFormat = command.ColumnIndex("map_format"),
              mapProvider = command.ColumnIndex("map_provider"),
              mapRelease = command.ColumnIndex("map_release"),
              recommended = command.ColumnIndex("recommended");
    // Each row the statement steps to is appended in query order, so m_rows keeps the SQL sort.
    while (command.GetRow())
    {
        Row& row = m_rows.emplace_back();
        row.id = command.GetInt(id);
        row.oldId = command.GetInt(oldId);
        row.name = command.GetText(name);
        row.description = command.GetText(description);
        row.version = command.GetText(version);
        row.mandatory = command.GetInt(mandatory) != 0;
        row.outdated = command.GetInt(outdated) != 0;
        row.type = command.GetInt(type);
        row.status = command.GetInt(status);
        row.operation = command.GetInt(operation);
        row.size = command.GetInt64(size);
        row.oldVersion = command.GetText(oldVersion);
        row.oldSize = command.GetInt64(oldSize);
        row.countryCode = command.GetText(countryCode);
        row.mapFormat = command.GetInt(mapFormat);
        row.mapProvider = command.GetInt(mapProvider);
        row.mapRelease = command.GetInt(mapRelease);
        row.recommended = command.GetInt(recommended) != 0;
    }
}

int32_t PackageModel::GetRowCount() const
{
    // The size is narrowed to int32_t, the type the adapter interface returns.
    return static_cast<int32_t>(m_rows.size());
}

int32_t PackageModel::GetColumnCount() const
{
    return kColumnCount;
}

const char* PackageModel::GetString(uint32_t row, uint32_t column) const
{
    // The pointers returned stay valid while the model lives, since m_rows is filled only in the
    // constructor.
    if (row >= m_rows.size())
        return nullptr;
    const Row& r = m_rows[row];
    switch (column)
    {
    case kName:
        return r.name.c_str();
    case kDescription:
        return r.description.c_str();
    case kVersion:
        return r.version.c_str();
    case kOldVersion:
        return r.oldVersion.c_str();
    case kCountryCode:
        return r.countryCode.c_str();
    default:
        return nullptr;
    }
}

int32_t PackageModel::GetInt(uint32_t row, uint32_t column) const
{
    // A size of 3000000000 bytes reads back through this method as 2147483647; GetInt64 gives the
    // exact value.
    return Clamp32(GetInt64(row, column));
}

int64_t PackageModel::GetInt64(uint32_t row, uint32_t column) const
{
    // A bad row or a non-numeric column gives -1. The caller cannot tell this from a stored -1,
    // such as old_id in the uninstall view.
    if (row >= m_rows.size())
        return -1;
    const Row& r = m_rows[row];
    switch (column)
    {
    case kId:
        return r.id;
    case kSize:
        return r.size;
    case kMandatory:
        return r.mandatory ? 1 : 0;
    case kOutdated:
        return r.outdated ? 1 : 0;
    case kStatus:
        return r.status;
    case kOperation:
        return r.operation;
    case kType:
        return r.type;
    case kOldId:
        return r.oldId;
    case kOldSize:
        return r.oldSize;
    case kMapFormat:
        return r.mapFormat;
    case kMapProvider:
        return r.mapProvider;
    case kMapRelease:
        return r.mapRelease;
    case kRecommended:
        return r.recommended ? 1 : 0;
    default:
        return -1;
    }
}

int32_t PackageModel::GetColumnType(uint32_t column) const
{
    // Out-of-range columns report kNoColumn, so callers can tell them from real text or number
    // columns.
    return column < kColumnCount ? kColumns[column].type : kNoColumn;
}

const char* PackageModel::GetColumnName(uint32_t column) const
{
    return column < kColumnCount ? kColumns[column].name : nullptr;
}

} // namespace updaterlib
