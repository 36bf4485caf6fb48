// The action table of a widget: n target ids, n triggers, n argument offsets, then the argument ids.

#include "libs/common/ui/StringTable.h"
#include "libs/gui/widget/DataRecord.h"
#include "libs/gui/widget/NameId.h"
#include "libs/gui/widget/WidgetBase.h"

#include <algorithm>

namespace gui::widget
{

namespace
{
// Any bracketed word other than the four names, an empty one included, gives kTriggerFrame.
std::uint32_t TriggerOfWord(std::string_view word)
{
    if (word == "MOUSEDOWN")
        return kTriggerMouseDown;
    if (word == "MOUSEUP")
        return kTriggerMouseUp;
    if (word == "DLGINIT")
        return kTriggerDialogInit;
    if (word == "DLGDEINIT")
        return kTriggerDialogDeinit;
    return kTriggerFrame;
}
} // namespace

bool WidgetBase::IsWellFormed(std::uint32_t actionCount, std::span<const std::uint32_t> words)
{
    // The array needs three words per action; this check also keeps the subtraction below from
    // wrapping.
    if (words.size() / 3 < actionCount)
        return false;
    const std::uint64_t argumentWords = words.size() - 3ull * actionCount;
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < actionCount; ++i)
    {
        const std::uint32_t offset = words[2ull * actionCount + i];
        // Offsets must not decrease and must lie within the argument words, because each action's
        // arguments run from its offset to the next action's offset. Example: 2 actions and 9
        // words leave 3 argument words; offsets 0, 2 pass, offsets 2, 1 fail.
        if (offset < previous || offset > argumentWords)
            return false;
        previous = offset;
    }
    return true;
}

std::uint32_t WidgetBase::GetActionTarget(std::uint32_t i) const
{
    // An index out of range returns 0, the same value as a deferred action's target.
    return i < m_actionCount ? m_actionWords[i] : 0;
}

std::uint32_t WidgetBase::GetActionTrigger(std::uint32_t i) const
{
    return i < m_actionCount ? m_actionWords[m_actionCount + i] : 0;
}

std::span<const std::uint32_t> WidgetBase::GetActionArguments(std::uint32_t i) const
{
    // The const_cast only reuses the slicing; the span handed back is read-only.
    return const_cast<WidgetBase*>(this)->MutableActionArguments(i);
}

std::span<std::uint32_t> WidgetBase::MutableActionArguments(std::uint32_t i)
{
    if (i >= m_actionCount)
        return {};
    const std::size_t base = 3ull * m_actionCount;
    const std::size_t argumentWords = m_actionWords.size() - base;
    // Example: 2 actions with words t0 t1 g0 g1 0 2 a b c: action 0 gets a b, action 1 gets c, its
    // end being the end of the array.
    const std::size_t begin = m_actionWords[2ull * m_actionCount + i];
    const std::size_t end =
        i + 1 < m_actionCount ? m_actionWords[2ull * m_actionCount + i + 1] : argumentWords;
    return std::span<std::uint32_t>(m_actionWords).subspan(base + begin, end - begin);
}

void WidgetBase::ClearActions()
{
    m_actionCount = 0;
    m_actionWords.clear();
}

void WidgetBase::AddAction(std::uint32_t target, std::uint32_t trigger, std::uint32_t argumentCount)
{
    const std::uint32_t n = m_actionCount;
    const std::size_t need = m_actionWords.size() + 3 + argumentCount;
    // Capacity grows by at least 10 words, so adding actions one by one does not reallocate each
    // time.
    if (need > m_actionWords.capacity())
        m_actionWords.reserve(std::max(need, m_actionWords.capacity() + 10));
    // The new action's arguments go after all existing argument words, so its offset is the
    // present number of argument words.
    const auto argumentsBefore = static_cast<std::uint32_t>(m_actionWords.size() - 3ull * n);
    // The insertion order matters: each index counts the words already inserted before it, so the
    // trigger lands at 2n+1 and the offset at 3n+2.
    m_actionWords.insert(m_actionWords.begin() + n, target);
    m_actionWords.insert(m_actionWords.begin() + 2 * n + 1, trigger);
    m_actionWords.insert(m_actionWords.begin() + 3 * n + 2, argumentsBefore);
    // Argument words nobody fills mean "no argument".
    m_actionWords.resize(need, 0);
    ++m_actionCount;
    m_mask |= prop::kActions;
    // A target of 0 marks an action whose first argument is a key to text parsed later by
    // _AppendParsedActions.
    if (target == 0)
        m_binding |= bind::kActions;
    UpdateMemory();
}

void WidgetBase::AddActionsFromText(std::string_view text)
{
    std::uint32_t trigger = kTriggerFrame;
    // An optional "[WORD]" picks the trigger; everything up to and including ']' is dropped. A '['
    // without a later ']' leaves the text whole and the trigger kTriggerFrame.
    const std::size_t open = text.find('[');
    const std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close != std::string_view::npos)
    {
        trigger = TriggerOfWord(text.substr(open + 1, close - open - 1));
        text.remove_prefix(close + 1);
    }
    // One argument slot is reserved per ';'. Example: "[MOUSEUP]Dlg;A;B" gives trigger MouseUp,
    // target Dlg, arguments A and B.
    const auto count = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), ';'));
    // The first name is the target, the others its arguments. A ';' at the first or second position of
    // the text after the target makes all of what remains the last name.
    std::vector<std::uint32_t> ids;
    std::size_t semicolon = text.find(';');
    ids.push_back(NameId(text.substr(0, semicolon)));
    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    // When the loop stops early, fewer names than slots are found and the remaining slots keep the
    // 0 written by AddAction.
    while (ids.size() < count + 1ull)
    {
        semicolon = rest.find(';');
        if (semicolon == std::string_view::npos || semicolon < 2)
        {
            ids.push_back(NameId(rest));
            break;
        }
        ids.push_back(NameId(rest.substr(0, semicolon)));
        rest.remove_prefix(semicolon + 1);
    }
    AddAction(ids[0], trigger, count);
    // The action just added is the last one, so its span holds count words; ids never holds more
    // than count + 1 names.
    std::span<std::uint32_t> arguments = MutableActionArguments(m_actionCount - 1);
    std::copy(ids.begin() + 1, ids.end(), arguments.begin());
}

void WidgetBase::_AppendParsedActions(const WidgetBase& templ,
                                      const std::function<std::string_view(std::uint32_t)>& lookup)
{
    // The template's actions replace the existing ones rather than being added to them.
    ClearActions();
    for (std::uint32_t i = 0; i < templ.m_actionCount; ++i)
    {
        const std::span<const std::uint32_t> arguments = templ.GetActionArguments(i);
        const std::uint32_t target = templ.GetActionTarget(i);
        // Actions with a target are copied with their trigger and arguments. A zero target uses
        // its first argument as a lookup key, and the text found is parsed into actions; an empty
        // or missing text adds none.
        if (target != 0)
        {
            AddAction(target, templ.GetActionTrigger(i), static_cast<std::uint32_t>(arguments.size()));
            std::span<std::uint32_t> copy = MutableActionArguments(m_actionCount - 1);
            std::copy(arguments.begin(), arguments.end(), copy.begin());
        }
        else if (!arguments.empty())
        {
            const std::string_view value = lookup(arguments[0]);
            if (!value.empty())
                AddActionsFromText(value);
        }
    }
}

void WidgetBase::ParseActions(WidgetBase& templ, const DataRecord* record)
{
    // A null record or a missing key gives an empty view, so that deferred action adds nothing.
    _AppendParsedActions(templ,
                         [record](std::uint32_t key) -> std::string_view
                         {
                             const common::string::Utf8String* value =
                                 record != nullptr ? record->Find(key) : nullptr;
                             return value != nullptr ? std::string_view(value->c_str(), value->ByteLength())
                                                     : std::string_view();
                         });
}

void WidgetBase::ParseActionsFromRow(WidgetBase& templ, std::size_t row,
                                     const common::util::StringTable& table)
{
    // The lookup reads the column named by the key in the given row; it captures the table by
    // reference and is used only within this call.
    _AppendParsedActions(templ, [&](std::uint32_t key) { return table.GetByName(row, key); });
}

} // namespace gui::widget
