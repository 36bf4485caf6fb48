// Binding a copied widget's sound and bitmap names to the values of a data record or a string-table row.

#include "libs/common/ui/StringTable.h"
#include "libs/gui/widget/DataRecord.h"
#include "libs/gui/widget/NameId.h"
#include "libs/gui/widget/WidgetBase.h"

#include <string>

namespace gui::widget
{

// A null record makes every lookup absent, so each bound name of the copy is emptied and the
// result is false.
bool WidgetBase::BindFields(WidgetBase& copy, WidgetBase& templ, const DataRecord* record)
{
    return _BindNameFields(copy, templ,
                           [record](std::uint32_t key) -> std::optional<std::string_view>
                           {
                               const common::string::Utf8String* value =
                                   record != nullptr ? record->Find(key) : nullptr;
                               if (value == nullptr)
                                   return std::nullopt;
                               return std::string_view(value->c_str(), value->ByteLength());
                           });
}

// A null table or a negative row makes every lookup absent. An empty cell also counts as absent,
// so a cell holding an empty string cannot be told apart from a missing one.
bool WidgetBase::BindRowFields(WidgetBase& copy, WidgetBase& templ, std::int32_t row,
                               const common::util::StringTable* table)
{
    return _BindNameFields(copy, templ,
                           [row, table](std::uint32_t key) -> std::optional<std::string_view>
                           {
                               if (table == nullptr || row < 0)
                                   return std::nullopt;
                               const std::string_view cell = table->GetByName(static_cast<std::size_t>(row), key);
                               if (cell.empty())
                                   return std::nullopt;
                               return cell;
                           });
}

// Only the names whose bits are set in the template's m_binding are touched. Each is looked up
// under the NameId of the template's own name, with an empty string standing in for a null name.
bool WidgetBase::_BindNameFields(WidgetBase& copy, WidgetBase& templ,
                                 const std::function<std::optional<std::string_view>(std::uint32_t)>& find)
{
    bool found = false;
    if (templ.m_binding & bind::kSoundName)
    {
        const std::optional<std::string_view> value =
            find(NameId(templ.GetSoundName() ? templ.GetSoundName() : ""));
        // The std::string copy gives the view a terminating null for SetSoundName and lives until
        // the end of the statement. Passing false stores the value unbound.
        copy.SetSoundName(value ? std::string(*value).c_str() : "", false);
        found |= value.has_value();
    }
    // Indexed by background state, so entry 1 binds the state-1 background's name and entry 2 the
    // disabled one's.
    static constexpr std::uint16_t kNameBits[3] = {bind::kBitmapName, bind::kBitmapName1,
                                                   bind::kBitmapNameDisabled};
    for (int state = 0; state < 3; ++state)
    {
        if (!(templ.m_binding & kNameBits[state]))
            continue;
        const char* name = templ.GetBitmapNameForState(state);
        const std::optional<std::string_view> value = find(NameId(name != nullptr ? name : ""));
        copy.SetBitmapNameForState(state, value ? std::string(*value).c_str() : "", false);
        found |= value.has_value();
    }
    // True as soon as any one of the bound names found a value, even if others were absent.
    return found;
}

} // namespace gui::widget
