#pragma once

#include "libs/common/ui/AbstractDataAdapter.h"
#include "updaterlib/PackageModelView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace updaterlib
{

class PackageDatabase;

// The direct packages of one group as a table, a snapshot taken when the model is built. The install
// view lists the packages that are available or being prepared and not outdated, each with the
// installed package of the same name as its old version; the uninstall view lists the prepared and
// installed ones, outdated or not, without an old version. Rows are sorted by display name in the
// database's collation, then by name.
//
// Built on the caller's thread; the query runs under the database lock, so it never meets a merge
// half-done on the service thread. The model keeps no reference to the database afterwards and is
// read on its owner's thread only.
class PackageModel : public velmarlib::graphic::AbstractDataAdapter
{
public:
    enum Column : uint32_t
    {
        kId = 0,
        kName,
        kSize,
        kMandatory,
        kOutdated,
        kDescription,
        kVersion,
        kStatus,
        kOperation,
        kType,
        kOldId,
        kOldVersion,
        kOldSize,
        kCountryCode,
        kMapFormat,
        kMapProvider,
        kMapRelease,
        kRecommended,
        kColumnCount
    };

    PackageModel(PackageDatabase& database, int32_t groupId, int32_t view);
    ~PackageModel() override;

    int32_t GetRowCount() const override;
    int32_t GetColumnCount() const override;
    const char* GetString(uint32_t row, uint32_t column) const override;
    int32_t GetInt(uint32_t row, uint32_t column) const override;
    int64_t GetInt64(uint32_t row, uint32_t column) const override;
    int32_t GetColumnType(uint32_t column) const override;
    const char* GetColumnName(uint32_t column) const override;

private:
    struct Row
    {
        int32_t id = 0;
        int32_t oldId = 0;
        std::string name;
        std::string description;
        std::string version;
        std::string oldVersion;
        std::string countryCode;
        bool mandatory = false;
        bool outdated = false;
        bool recommended = false;
        int32_t status = 0;
        int32_t operation = 0;
        int32_t type = 0;
        int64_t size = 0; // bytes
        int64_t oldSize = 0;
        int32_t mapFormat = 0;
        int32_t mapProvider = 0;
        int32_t mapRelease = 0;
    };

    void _Load(PackageDatabase& database, int32_t groupId, int32_t view);

    std::vector<Row> m_rows;
};

} // namespace updaterlib
