#pragma once

#include "tools/rovenna_wizard/grid/model/InstallGridModel.h"
#include "tools/rovenna_wizard/grid/model/TreeGridModel.h"
#include "updaterlib/GroupModel.h"
#include "updaterlib/PackageModel.h"

#include <memory>
#include <string>
#include <vector>

namespace grid::test
{

// The install grid's tables straight from a package database, as the update service hands them out.
inline GridModelSource SourceOf(updaterlib::PackageDatabase& db)
{
    return {[&db](int32_t parent, int32_t view) -> GridModelSource::Table
            { return std::make_unique<updaterlib::GroupModel>(db, parent, view); },
            [&db](int32_t group, int32_t view) -> GridModelSource::Table
            { return std::make_unique<updaterlib::PackageModel>(db, group, view); }};
}

// The shown rows, each as two spaces per level below the roots, the text, and "[x]" / "[ ]" for a
// shown check ("#" marks a locked one).
inline std::vector<std::string> ShownRows(const TreeGridModel& model)
{
    std::vector<std::string> rows;
    for (int32_t row = 0; row < model.GetRowCount(); ++row)
    {
        const CTreeItem* item = model.GetTreeItem(row);
        const CItemInfo* info = item->GetInfo();
        std::string line(static_cast<size_t>(2 * (item->GetLevel() - 1)), ' ');
        line += info->GetItemText();
        if (info->IsCheckShown())
            line += std::string(info->GetCheck() ? " [x]" : " [ ]") + (info->IsCheckLocked() ? "#" : "");
        rows.push_back(line);
    }
    return rows;
}

// The row whose column-0 text begins with `prefix`; -1 when none.
inline int32_t FindRow(const TreeGridModel& model, const std::string& prefix, int32_t after = -1)
{
    for (int32_t row = after + 1; row < model.GetRowCount(); ++row)
    {
        if (model.GetTreeItem(row)->GetInfo()->GetItemText().rfind(prefix, 0) == 0)
            return row;
    }
    return -1;
}

} // namespace grid::test
