/*
 * Builds the install/uninstall package tree from the tables a GridModelSource supplies and keeps
 * one Record per package id with running byte sums. Reload calls _AddGroups, which recurses
 * through subgroups and hands each group's packages to _AddPackages; that is where records are
 * created and the sums first set. Later check clicks reach OnItemClicked, which moves the record's
 * operation and adjusts the sums. CheckItems then copies the check to every row of that package
 * id, and the summary callback fires. Summary turns the two sums into display lines.
 */
#include "tools/rovenna_wizard/grid/model/InstallGridModel.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Columns of the package and group tables.
constexpr uint32_t kPackageId = 0;
constexpr uint32_t kPackageName = 1;
constexpr uint32_t kPackageSize = 2;
constexpr uint32_t kPackageMandatory = 3;
constexpr uint32_t kPackageDescription = 5;
constexpr uint32_t kPackageStatus = 7;
constexpr uint32_t kPackageType = 9;
constexpr uint32_t kPackageOldSize = 12;
constexpr uint32_t kGroupId = 0;
constexpr uint32_t kGroupName = 1;
constexpr uint32_t kGroupDescription = 5;

constexpr int32_t kStatusPreparing = 2;
constexpr int32_t kStatusPrepared = 3;
constexpr int32_t kStatusInstalled = 4;
constexpr int32_t kTypeSkin = 2;
constexpr int32_t kTypeTranslation = 8;

constexpr int32_t kOperationNone = 1;
constexpr int32_t kOperationRemove = 2;
constexpr int32_t kOperationInstall = 4;

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The format string receives the value alone and the prefix is prepended, so the prefix may
// contain '%' safely; 64 bytes bound the formatted number.
std::string Format(const char* format, const std::string& prefix, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return prefix + buffer;
}

} // namespace

InstallGridModel::InstallGridModel() = default;

InstallGridModel::~InstallGridModel() = default;

void InstallGridModel::InitColumns(const std::string& nameTitle, const std::string& sizeTitle,
                                   int32_t sizeWidth)
{
    // The view is reset before the tree is emptied, so the next Reload asks the source for
    // install-view tables.
    m_uninstallView = false;
    DeleteAll();
    SetCheckBoxes(true);
    DeleteAllColumns();
    InsertColumn(0, nameTitle, Align::Left, kNameColumnWidth);
    // The size column is never narrower than kSizeColumnWidth: a sizeWidth of 50 yields 70, one of
    // 90 yields 90.
    InsertColumn(1, sizeTitle, Align::Left, std::max(sizeWidth, kSizeColumnWidth));
}

bool InstallGridModel::Reload(const GridModelSource& source)
{
    // Parent -1 asks for the top-level groups. A missing source function or a null table returns
    // false before DeleteAll, so the current tree and records stay as they were.
    GridModelSource::Table groups = source.createGroupModel ? source.createGroupModel(-1, _View()) : nullptr;
    if (!groups)
        return false;
    DeleteAll();
    // The grid is told of the new tree only after the whole build, and the summary callback
    // follows so the host reads the fresh sums.
    _AddGroups(source, *groups, nullptr);
    NotifyChanged();
    _SummaryChanged();
    return true;
}

void InstallGridModel::_AddGroups(const GridModelSource& source,
                                  const velmarlib::graphic::AbstractDataAdapter& groups, CTreeItem* parent)
{
    for (int32_t row = 0; row < groups.GetRowCount(); ++row)
    {
        const uint32_t r = static_cast<uint32_t>(row);
        const int32_t id = groups.GetInt(r, kGroupId);
        GridModelSource::Table packages =
            source.createPackageModel ? source.createPackageModel(id, _View()) : nullptr;
        // Both tables are fetched first because a group row is created only if at least one of
        // them has rows.
        GridModelSource::Table subgroups = source.createGroupModel(id, _View());
        if (!packages || !subgroups)
            continue;
        const bool hasPackages = packages->GetRowCount() > 0;
        const bool hasSubgroups = subgroups->GetRowCount() > 0;
        // A group whose subgroup table has rows still gets a row even if every one of those
        // subgroups is later skipped.
        if (!hasPackages && !hasSubgroups)
            continue;

        auto info = std::make_unique<CItemInfo>();
        const std::string name = Text(groups.GetString(r, kGroupName));
        const std::string description = Text(groups.GetString(r, kGroupDescription));
        info->SetItemText(description.empty() ? name : name + " (" + description + ")");
        // Group rows keep a hidden check (1 in the install view, 0 in uninstall) and a user flag
        // of false, which makes OnItemClicked and CheckItems ignore them.
        info->SetCheck(m_uninstallView ? 0 : 1);
        info->SetCheckShown(false);
        info->SetCheckStyle(0);
        info->SetImage(-1);
        info->SetUserFlag(false);
        CTreeItem* node =
            parent ? InsertItem(parent, std::move(info), false) : InsertRootItem(std::move(info));

        if (hasSubgroups)
            _AddGroups(source, *subgroups, node);
        if (hasPackages)
            _AddPackages(*packages, node);
        // Only top-level groups call ExpandAll, after their whole subtree has been inserted; that
        // call covers the nested groups below them.
        if (!parent)
        {
            int32_t last = -1;
            ExpandAll(node, last);
        }
    }
}

void InstallGridModel::_AddPackages(const velmarlib::graphic::AbstractDataAdapter& packages, CTreeItem* group)
{
    for (int32_t row = 0; row < packages.GetRowCount(); ++row)
    {
        const uint32_t r = static_cast<uint32_t>(row);
        const int32_t id = packages.GetInt(r, kPackageId);
        const int32_t status = packages.GetInt(r, kPackageStatus);
        const int32_t type = packages.GetInt(r, kPackageType);
        const bool mandatory = packages.GetInt(r, kPackageMandatory) != 0;
        // Byte counts at full width: a map may be larger than 2 GB.
        const int64_t size = packages.GetInt64(r, kPackageSize);
        const int64_t oldSize = packages.GetInt64(r, kPackageOldSize);
        const std::string name = Text(packages.GetString(r, kPackageName));
        const std::string description = Text(packages.GetString(r, kPackageDescription));

        auto info = std::make_unique<CItemInfo>();
        info->SetItemText(description.empty() ? name : name + " (" + description + ")");
        // Bytes become megabytes with two decimals and no prefix: 1572864 bytes gives "1.50 MB".
        info->AddSubItemText(Format("%.2f MB", "", static_cast<double>(size) / 1024.0 / 1024.0));
        info->SetCheckShown(true);
        info->SetCheckStyle(CItemInfo::kCheckNormal);
        int32_t operation = kOperationNone;
        if (!m_uninstallView)
        {
            // In the install view, mandatory, preparing, skin and translation packages start
            // checked with operation install. A mandatory package is also locked, and its
            // application image replaces the preparing image.
            const bool preChosen =
                mandatory || status == kStatusPreparing || type == kTypeSkin || type == kTypeTranslation;
            if (preChosen)
                operation = kOperationInstall;
            info->SetCheck(preChosen ? 1 : 0);
            if (status == kStatusPreparing)
                info->SetImage(kImageDeviceLight);
            if (mandatory)
            {
                info->SetCheckStyle(CItemInfo::kCheckLocked);
                info->SetImage(kImageApplication);
            }
        }
        else
        {
            // In the uninstall view every package starts unchecked with operation none, so only
            // clicks add to m_secondSum.
            info->SetCheck(0);
            if (status == kStatusInstalled)
                info->SetImage(mandatory ? kImageApplication : kImageDeviceDark);
            else if (status == kStatusPrepared)
                info->SetImage(kImageDeviceLight);
        }

        // A package met again under another group shares the first row's record: its bytes count once.
        const auto [record, added] = m_records.try_emplace(id, Record{id, size, oldSize, operation});
        // Only the first sighting of an id adds to the sums. A later row of the same id takes its
        // check from the stored operation rather than its own pre-chosen state: a 50 MB package
        // under two groups adds 50 MB once.
        if (added && operation == kOperationInstall)
        {
            m_chosenSize += size;
            m_secondSum += oldSize;
        }
        else if (!added)
        {
            info->SetCheck(record->second.operation == kOperationNone ? 0 : 1);
        }
        // The package id stored on the row is what OnItemClicked and CheckItems use to find the
        // record.
        info->SetUserValue(id);
        info->SetUserFlag(true);
        InsertItem(group, std::move(info), false);
    }
}

void InstallGridModel::OnItemClicked(CItemInfo* info, int32_t)
{
    // Group rows (user flag false) and locked mandatory packages never change a record.
    if (!info || !info->GetUserFlag() || info->IsCheckLocked())
        return;
    const auto found = m_records.find(info->GetUserValue());
    if (found == m_records.end())
        return;
    Record& record = found->second;
    // The check is read as it now stands, and the record is moved to match. The sums change only
    // when the operation actually changes, so a repeated call with the same state does not count
    // twice.
    const bool checked = info->GetCheck() != 0;
    if (m_uninstallView)
    {
        if (checked && record.operation != kOperationRemove)
        {
            record.operation = kOperationRemove;
            m_secondSum += record.size;
        }
        else if (!checked && record.operation != kOperationNone)
        {
            record.operation = kOperationNone;
            m_secondSum -= record.size;
        }
    }
    else
    {
        if (checked && record.operation != kOperationInstall)
        {
            record.operation = kOperationInstall;
            m_chosenSize += record.size;
            m_secondSum += record.oldSize;
        }
        else if (!checked && record.operation != kOperationNone)
        {
            record.operation = kOperationNone;
            m_chosenSize -= record.size;
            m_secondSum -= record.oldSize;
        }
    }
    // Sets the same check on every other row of this package id, so a package shown under several
    // groups stays consistent.
    CheckItems(record.id, info->GetCheck());
    _SummaryChanged();
}

void InstallGridModel::CheckItems(int32_t id, int32_t state)
{
    // With no rows shown, nothing is visited and no change notice is sent.
    if (GetRowCount() == 0)
        return;
    bool changed = false;
    ForEachItem(
        [&](CTreeItem& item)
        {
            CItemInfo* info = item.GetInfo();
            if (info->GetUserFlag() && info->GetUserValue() == id && info->GetCheck() != state)
            {
                info->SetCheck(state);
                changed = true;
            }
        });
    if (changed)
        NotifyChanged();
}

bool InstallGridModel::OnCellClicked(const HitInfo&)
{
    return false;
}

void InstallGridModel::OnAllDeleted()
{
    // Records and both sums are cleared together, so the sums never include packages that are
    // gone.
    m_records.clear();
    m_chosenSize = 0;
    m_secondSum = 0;
}

bool InstallGridModel::CanDeleteItem(CTreeItem*, int32_t)
{
    return false;
}

std::vector<std::pair<int32_t, int32_t>> InstallGridModel::GetChosenPackages() const
{
    std::vector<std::pair<int32_t, int32_t>> chosen;
    chosen.reserve(m_records.size());
    for (const auto& [id, record] : m_records)
        chosen.emplace_back(id, record.operation);
    return chosen;
}

const InstallGridModel::Record* InstallGridModel::FindRecord(int32_t id) const
{
    const auto found = m_records.find(id);
    return found == m_records.end() ? nullptr : &found->second;
}

bool InstallGridModel::IsAnyChosen() const
{
    for (const auto& [id, record] : m_records)
    {
        if (record.operation != kOperationNone)
            return true;
    }
    return false;
}

std::string InstallGridModel::SizeText(const std::string& prefix, int64_t bytes)
{
    const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
    // The GB form is used only above 1024 MB: 1610612736 bytes is 1536 MB, giving prefix + " 1.50
    // GB". Negative byte counts always take the MB form.
    if (megabytes > 1024.0)
        return Format(" %.2f GB", prefix, megabytes / 1024.0);
    return Format(" %.2f MB", prefix, megabytes);
}

InstallGridModel::SummaryLines InstallGridModel::Summary(const std::string& chosenPrefix,
                                                         const std::string& neededPrefix,
                                                         const std::string& freedPrefix) const
{
    // In the install view, choosing 300 MB that replaces 100 MB leaves a balance of 200 MB needed,
    // while choosing 100 MB over 300 MB gives -200 MB. In the uninstall view the chosen size stays
    // 0, so the balance is minus the bytes chosen for removal.
    const int64_t balance = m_chosenSize - m_secondSum;
    SummaryLines lines;
    lines.chosen = SizeText(chosenPrefix, m_uninstallView ? m_secondSum : m_chosenSize);
    const bool frees = m_uninstallView || balance < 0;
    // When space is freed and a freed prefix is given, the negated balance is shown, for example
    // "200.00 MB" freed. Without one, the needed prefix shows the signed value, such as "-200.00
    // MB".
    lines.balance =
        frees && !freedPrefix.empty() ? SizeText(freedPrefix, -balance) : SizeText(neededPrefix, balance);
    return lines;
}

void InstallGridModel::_SummaryChanged()
{
    // No callback set means the change passes silently.
    if (m_summaryCallback)
        m_summaryCallback();
}
