#pragma once

#include "libs/common/ui/AbstractDataAdapter.h"
#include "updaterlib/PackageModelView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace updaterlib
{

class PackageDatabase;

// The child groups of one group as a table, a snapshot taken when the model is built: those that hold,
// directly or below, a package of the view's kind (something to install, or something to remove), each
// with the number of its own children that the same view lists. Parent -1 lists the top-level groups
// (a NULL parent counts as -1). Rows come in row-id order, which is the order the groups were first
// stored in.
//
// Built on the caller's thread under the database lock; keeps no reference to the database and is read
// on its owner's thread only.
class GroupModel : public velmarlib::graphic::AbstractDataAdapter
{
public:
    enum Column : uint32_t
    {
        kGroupId = 0,
        kGroupName,
        kGroupType,
        kChildrenCount,
        kRequired,
        kDescription,
        kColumnCount
    };

    GroupModel(PackageDatabase& database, int32_t parentId, int32_t view);
    ~GroupModel() override;

    int32_t GetParentId() const noexcept { return m_parentId; }

    int32_t GetRowCount() const override;
    int32_t GetColumnCount() const override;
    const char* GetString(uint32_t row, uint32_t column) const override;
    int32_t GetInt(uint32_t row, uint32_t column) const override;
    int32_t GetColumnType(uint32_t column) const override;
    const char* GetColumnName(uint32_t column) const override;

private:
    struct Row
    {
        int32_t id = 0;
        std::string name;
        int32_t type = 0;
        int32_t childrenCount = 0;
        int32_t required = 0;
        std::string description;
    };

    void _Load(PackageDatabase& database, int32_t view);

    int32_t m_parentId;
    std::vector<Row> m_rows;
};

} // namespace updaterlib
