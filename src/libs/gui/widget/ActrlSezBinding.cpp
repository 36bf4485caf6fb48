// Cloning row templates under generated ids and binding the copies to a data record or a string-table
// row.

#include "libs/common/debug/Log.h"
#include "libs/common/ui/StringTable.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/DataRecord.h"
#include "libs/gui/widget/NameId.h"
#include "libs/gui/widget/WalkDepth.h"

#include <charconv>
#include <optional>
#include <string_view>

using gui::widget::NameId;
using gui::widget::WidgetBase;
namespace bind = gui::widget::bind;
namespace behaviour = gui::widget::behaviour;

namespace
{
// Where a copy's data comes from: a record, or a row of a string table (where an empty cell is absent).
struct RowData
{
    // A record takes precedence: Find consults it first and never falls through to the table, so a
    // key the record lacks is absent even when a table is also set.
    const gui::widget::DataRecord* record = nullptr;
    const common::util::StringTable* table = nullptr;
    std::int32_t row = -1;

    // Returns the value for a key. A record gives nullopt only when the key is missing, so an
    // empty record value still counts as present. A table needs a non-negative row, and there an
    // empty cell also counts as absent.
    std::optional<std::string_view> Find(std::uint32_t key) const
    {
        if (record != nullptr)
        {
            if (const common::string::Utf8String* value = record->Find(key))
                return std::string_view(value->c_str(), value->ByteLength());
            return std::nullopt;
        }
        if (table != nullptr && row >= 0)
        {
            const std::string_view cell = table->GetByName(static_cast<std::size_t>(row), key);
            if (!cell.empty())
                return cell;
        }
        return std::nullopt;
    }

    // A record gives its leading decimal digits; a table cell must be a whole decimal number (a cell
    // that is not gives the default, with a warning).
    std::int32_t Number(std::uint32_t key, std::int32_t absent) const
    {
        // For a record, text such as "12px" gives 12, and text that does not start with a number
        // gives 0, not the default. For a table, "12px" or an out-of-range number logs a warning
        // and gives the default. A leading minus is accepted on both paths, a leading plus on
        // neither.
        const std::optional<std::string_view> value = Find(key);
        if (!value)
            return absent;
        std::int32_t number = 0;
        const char* end = value->data() + value->size();
        const auto [stop, error] = std::from_chars(value->data(), end, number);
        if (record != nullptr)
            return error == std::errc() ? number : 0;
        if (error != std::errc() || stop != end)
        {
            LOG_WARNING(common::debug::channels::Dialogs, "Row %d: '%s' is not a number") % row %
                std::string(*value);
            return absent;
        }
        return number;
    }
};

// A placement word with the alignment a table cell names ("Right"/"Bottom" far edge, "Hcenter"/
// "Vcenter" centre, anything else near edge), its offset kept.
std::uint32_t Aligned(std::uint32_t word, std::optional<std::string_view> cell, std::string_view far,
                      std::string_view centre)
{
    // The alignment bits are cleared first, so an absent cell leaves the word at the near edge. An
    // empty optional compares unequal to both keywords.
    word &= gui::widget::placement::kOffsetMask;
    if (cell == far)
        word += gui::widget::placement::kFarEdge;
    else if (cell == centre)
        word |= gui::widget::placement::kCentre;
    return word;
}
} // namespace

// Copies the template control and, recursively, its unbound neighbours and its children under
// newly allocated ids. It returns the copy's id, or 0 when the template is not loaded, the walk
// depth is exhausted, no id is free or the widget cannot be created.
std::uint32_t ActrlSez::CloneBlok(std::uint32_t templateId, std::uint32_t parentId)
{
    gui::widget::WalkDepth depth;
    AcsBlok* templ = Find(templateId);
    if (!depth || templ == nullptr)
        return 0;
    const std::uint32_t id = AllocTempId();
    if (id == 0)
        return 0;
    std::unique_ptr<WidgetBase> made = WidgetBase::Create(templ->widget->m_type);
    if (!made)
        return 0;
    WidgetBase& source = *templ->widget;
    WidgetBase& widget = *made;
    // The block takes the widget. The reference taken above stays valid because only the owning
    // pointer moves.
    auto* block = new AcsBlok(std::move(made), true);
    // The copy goes in front of the top block, among the loaded controls outside the stack, and is
    // indexed before its neighbours and children are cloned.
    _InsertBeforeTop(block);
    IndexInsert(id, block);
    widget.ApplyProperties(id, source);
    _Prepare(widget);
    // The parent is set after ApplyProperties so that the given parent is the one kept.
    widget.m_parentId = parentId;
    widget.UpdateMemory();
    widget.MarkRedraw();
    // A neighbour marked as data-bound is not cloned here; _Bind replaces its id from the data. A
    // failed clone leaves the link 0.
    if (!(source.m_binding & bind::kNeighbour1) && source.m_neighbour1 != 0)
        widget.m_neighbour1 = CloneBlok(source.m_neighbour1, id);
    if (!(source.m_binding & bind::kNeighbour2) && source.m_neighbour2 != 0)
        widget.m_neighbour2 = CloneBlok(source.m_neighbour2, id);
    // The child list still holds the template's child ids. Each is replaced in order by its clone,
    // and failed clones are dropped from the end. Example: children {a,b,c} where b fails give
    // clones {a',c'}; these overwrite the first two slots and the third is removed.
    std::vector<std::uint32_t> clones;
    for (std::uint32_t child : widget.GetChildren())
        if (const std::uint32_t clone = CloneBlok(child, id))
            clones.push_back(clone);
    std::copy(clones.begin(), clones.end(), widget.MutableChildren().begin());
    while (widget.GetChildren().size() > clones.size())
        widget.RemoveChild(widget.GetChildren().back());
    return id;
}

WidgetBase* ActrlSez::BindRecord(std::uint32_t templateId, std::uint32_t copyId,
                                 const gui::widget::DataRecord* record)
{
    // Record binding: there is no table, so the row and the selection play no part.
    return _Bind(templateId, copyId, record, -1, -1, 0, nullptr);
}

WidgetBase* ActrlSez::BindTableRow(std::uint32_t templateId, std::uint32_t copyId, std::int32_t row,
                                   std::int32_t selectedRow, std::uint32_t selectedId,
                                   const common::util::StringTable* table)
{
    // Table binding: the row selects the cells, and selectedRow with selectedId marks the selected
    // row's text control.
    return _Bind(templateId, copyId, nullptr, row, selectedRow, selectedId, table);
}

WidgetBase* ActrlSez::_Bind(std::uint32_t templateId, std::uint32_t copyId,
                            const gui::widget::DataRecord* record, std::int32_t row, std::int32_t selectedRow,
                            std::uint32_t selectedId, const common::util::StringTable* table)
{
    // Walks the template and its copy in parallel and applies the data to each copy whose template
    // has binding bits. It returns the copy, or null when either control is not loaded or the
    // depth is exhausted.
    gui::widget::WalkDepth depth;
    AcsBlok* templBlock = Find(templateId);
    AcsBlok* copyBlock = Find(copyId);
    if (!depth || templBlock == nullptr || copyBlock == nullptr)
        return nullptr;
    WidgetBase& templ = *templBlock->widget;
    WidgetBase& copy = *copyBlock->widget;
    // The table is dropped when a record is given, so every later check that tests "table and no
    // record" describes the table path.
    const RowData data{record, record == nullptr ? table : nullptr, row};

    // The walk stops at the first index where either side has no child. When the counts differ,
    // only the common leading children are bound.
    const bool all = templ.m_type == gui::widget::kTypeSelector;
    for (std::int32_t i = 0;; ++i)
    {
        const std::uint32_t templChild = templ.GetChild(i, all);
        const std::uint32_t copyChild = copy.GetChild(i, all);
        if (templChild == 0 || copyChild == 0)
            break;
        _Bind(templChild, copyChild, record, row, selectedRow, selectedId, table);
    }
    // Unbound neighbours were cloned by CloneBlok, so their pairs are walked here. Bound ones are
    // reassigned further down instead.
    if (!(templ.m_binding & bind::kNeighbour1))
        _Bind(templ.m_neighbour1, copy.m_neighbour1, record, row, selectedRow, selectedId, table);
    if (!(templ.m_binding & bind::kNeighbour2))
        _Bind(templ.m_neighbour2, copy.m_neighbour2, record, row, selectedRow, selectedId, table);

    const std::uint16_t binding = templ.m_binding;
    // Dialogs and templates with no binding bits keep what was cloned; their children and
    // neighbours have already been bound above.
    if (templ.m_type == gui::widget::kTypeDialog || binding == 0)
        return &copy;

    gui::ResourceArchive* container = GetContainer();
    if (binding & bind::kActions)
    {
        if (record != nullptr || table == nullptr)
            copy.ParseActions(templ, record);
        else
            copy.ParseActionsFromRow(templ, static_cast<std::size_t>(row), *table);
        LoadActionTargets(container, copyBlock, copy.m_parentId);
    }
    if (table != nullptr && record == nullptr)
    {
        // Alignment is read only from table cells. The initial word is overwritten too, so the new
        // alignment is also the one a later reset returns to.
        if (binding & bind::kAlignX)
        {
            copy.m_xWord = copy.m_initialXWord =
                Aligned(copy.m_xWord, data.Find(templ.m_alignXKey), "Right", "Hcenter");
            copy.m_mask |= gui::widget::prop::kPlacement;
        }
        if (binding & bind::kAlignY)
        {
            copy.m_yWord = copy.m_initialYWord =
                Aligned(copy.m_yWord, data.Find(templ.m_alignYKey), "Bottom", "Vcenter");
            copy.m_mask |= gui::widget::prop::kPlacement;
        }
    }
    // The three background states are handled in this order. The style control currently linked is
    // released before its id is replaced, and an absent value clears the style.
    static constexpr std::uint16_t kStyleBits[3] = {bind::kStyleNormal, bind::kStyleState1,
                                                    bind::kStyleDisabled};
    for (int state = 0; state < 3; ++state)
    {
        if (!(binding & kStyleBits[state]) || templ.m_styleId[state] == 0)
            continue;
        if (WidgetBase* present = FindWidget(copy.m_styleId[state]))
            ReleaseResources(*present);
        if (const std::optional<std::string_view> value = data.Find(templ.m_styleId[state]))
        {
            copy.SetStyleId(NameId(*value), state);
            LoadStyle(copy.m_styleId[state]);
            copy.ApplyStyleBackground(state);
        }
        else
        {
            copy.m_styleId[state] = 0;
        }
    }
    for (int which = 0; which < 2; ++which)
    {
        // A bound neighbour's id is the NameId of its cell text. It is loaded with the copy as
        // parent. When there is no value the link becomes 0 and no mask bit is set.
        if (!(binding & (which == 0 ? bind::kNeighbour1 : bind::kNeighbour2)))
            continue;
        std::uint32_t& link = which == 0 ? copy.m_neighbour1 : copy.m_neighbour2;
        if (WidgetBase* present = FindWidget(link))
            ReleaseResources(*present);
        const std::optional<std::string_view> value =
            data.Find(which == 0 ? templ.m_neighbour1 : templ.m_neighbour2);
        link = value ? NameId(*value) : 0;
        if (link != 0)
        {
            copy.m_mask |= which == 0 ? gui::widget::prop::kNeighbour1 : gui::widget::prop::kNeighbour2;
            LoadBlok(container, link, copy.m_id, false, false);
        }
    }
    // A missing value becomes 0, but a missing enabled field becomes 1, so a copy stays enabled
    // unless its data says otherwise. Example: a table cell "0" sets the disabled flag.
    if (binding & bind::kValue)
        copy.SetValue(data.Number(static_cast<std::uint32_t>(templ.m_value), 0), false);
    if (binding & bind::kEnabled)
    {
        copy.m_enabled = data.Number(static_cast<std::uint32_t>(templ.m_enabled), 1);
        copy.m_mask |= gui::widget::prop::kEnabled;
        if (copy.m_enabled == 0)
            copy.m_flags |= behaviour::kDisabled;
        else
            copy.m_flags &= ~behaviour::kDisabled;
    }
    if (binding & bind::kText)
    {
        // The template's text names the field to read: its NameId is the key.
        const std::string_view templText = templ.GetText();
        if (const std::optional<std::string_view> value = data.Find(NameId(templText)))
        {
            copy.SetText(value->data(), value->size(), false);
            if (table != nullptr && record == nullptr)
            {
                // The selected-row flag is set only when both the row and this template's id match
                // the selection.
                if (row == selectedRow && templ.m_id == selectedId)
                    copy.m_flags |= behaviour::kSelectedRow;
                else
                    copy.m_flags &= ~behaviour::kSelectedRow;
            }
            if (copy.m_type == gui::widget::kTypeTextBox)
            {
                copy.m_dataText = true;
                // A text box sized by its content changes size with new text, so its parent is
                // laid out again.
                if (copy.m_limitByContent)
                    if (WidgetBase* parent = FindWidget(copy.m_parentId))
                        gui::widget::LayoutTopLevel(1, m_layoutWidth, *parent, m_layoutHeight);
            }
            ResolveIniText(copy);
            if (copy.m_type == gui::widget::kTypeTextBox && !(copy.m_binding & bind::kText))
                copy.RebuildText();
        }
        else
        {
            // An absent field clears the text instead of keeping the template's text.
            copy.SetText("", 0, false);
        }
    }
    // The remaining fields are bound as well. Resources are loaded only when a field was found,
    // but memory and the redraw mark are updated in every case.
    const bool found = record != nullptr || table == nullptr ? WidgetBase::BindFields(copy, templ, record)
                                                             : WidgetBase::BindRowFields(copy, templ, row, table);
    if (found)
        copy.LoadResources(m_kindTag);
    copy.UpdateMemory();
    copy.MarkRedraw();
    return &copy;
}
