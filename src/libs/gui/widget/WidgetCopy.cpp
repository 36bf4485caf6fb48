// Copying a widget's properties onto a new widget: how list rows are cloned from their template.

#include "libs/gui/widget/EditBox.h"
#include "libs/gui/widget/SolidBackground.h"
#include "libs/gui/widget/TextBox.h"
#include "libs/gui/widget/WidgetBase.h"

#include <algorithm>
#include <cstring>

namespace gui::widget
{

// Turns this widget into a copy of a template widget under a new id. Most property groups are
// copied only when the source's property mask has their bit, and each copied group sets the same
// bit in this widget's mask. Groups that the source marks in its binding mask are skipped. Values
// go through the setters with false as the last argument, and UpdateMemory runs once at the end.
// _SetTypeValue and _GetTypeValue carry one value whose meaning depends on the type: a multi-line
// flag for text and edit boxes, m_kind for dialogs, and the background value otherwise.
void WidgetBase::ApplyProperties(std::uint32_t newId, WidgetBase& source)
{
    m_id = newId;
    m_mask |= prop::kId;
    // The type is set before anything else because later steps branch on m_type: hasMaximum and
    // _SetTypeValue would otherwise see this widget's old type.
    SetType(source.m_type);
    m_borderLeft = source.m_borderLeft;
    m_borderRight = source.m_borderRight;
    m_borderTop = source.m_borderTop;
    m_borderBottom = source.m_borderBottom;
    m_colourStyle1 = source.m_colourStyle1;
    m_colourStyle2 = source.m_colourStyle2;
    // Child ids are appended to any children this widget already has; unlike _LoadChildren,
    // nothing is cleared first.
    for (std::uint32_t child : source.m_children)
        AddChild(child);
    if (source.m_extMask & ext::kMargins)
    {
        std::copy(std::begin(source.m_designMargin), std::end(source.m_designMargin), m_designMargin);
        std::copy(std::begin(source.m_margin), std::end(source.m_margin), m_margin);
        m_fixedMargins = source.m_fixedMargins;
        m_extMask |= ext::kMargins;
        m_mask |= prop::kExtended;
    }
    for (int state = 0; state < 3; ++state)
    {
        if (source.m_background[state] != nullptr && source.m_backgroundShared[state])
        {
            ShareBackground(state, source.m_background[state]);
            if (source.m_styleId[state] != 0)
                SetStyleId(source.m_styleId[state], state);
        }
    }
    // Actions are copied only when the source does not bind them. Each action is added with its
    // argument count, and its argument words are then written into the span of the last action,
    // index m_actionCount - 1.
    if (!(source.m_binding & bind::kActions))
    {
        for (std::uint32_t i = 0; i < source.m_actionCount; ++i)
        {
            const std::span<const std::uint32_t> arguments = source.GetActionArguments(i);
            AddAction(source.GetActionTarget(i), source.GetActionTrigger(i),
                      static_cast<std::uint32_t>(arguments.size()));
            std::span<std::uint32_t> copy = MutableActionArguments(m_actionCount - 1);
            std::copy(arguments.begin(), arguments.end(), copy.begin());
        }
    }
    m_linkId = source.m_linkId;
    if (source.m_mask & prop::kPlacement)
    {
        // Both the current and the initial words are copied because PlaceByMargins rebuilds the
        // current words from the initial ones on every layout pass.
        m_xWord = source.m_xWord;
        m_yWord = source.m_yWord;
        m_initialXWord = source.m_initialXWord;
        m_initialYWord = source.m_initialYWord;
        m_mask |= prop::kPlacement;
    }
    if (source.m_mask & prop::kSize)
    {
        m_size = source.m_size;
        m_measured = source.m_measured;
        m_content = source.m_content;
        m_initial = source.m_initial;
        m_mask |= prop::kSize;
    }
    m_sizeFromContent = source.m_sizeFromContent;
    m_limitByContent = source.m_limitByContent;
    m_fixedPosition = source.m_fixedPosition;
    m_fixedSize = source.m_fixedSize;
    if (source.m_mask & prop::kVertical)
    {
        m_vertical = source.m_vertical;
        m_mask |= prop::kVertical;
    }
    if (!(source.m_binding & bind::kNeighbour1) && (source.m_mask & prop::kNeighbour1))
    {
        m_neighbour1 = source.m_neighbour1;
        m_mask |= prop::kNeighbour1;
    }
    if (!(source.m_binding & bind::kNeighbour2) && (source.m_mask & prop::kNeighbour2))
        SetSecondNeighbour(source.m_neighbour2, false);
    if (source.m_mask & prop::kClassValue)
    {
        m_classValue = source.m_classValue;
        m_mask |= prop::kClassValue;
    }
    if (!(source.m_binding & bind::kValue) && (source.m_mask & prop::kValue))
        SetValue(source.GetValue(), false);
    if (!(source.m_binding & bind::kEnabled) && (source.m_mask & prop::kEnabled))
        SetEnabled(source.m_enabled, false);
    if (source.m_mask & prop::kContainerTag)
    {
        m_ownContainerTag = source.m_ownContainerTag;
        m_mask |= prop::kContainerTag;
    }
    // Unshared backgrounds that are SolidBackground objects are not shared; their two colours are
    // set on this widget per state instead.
    for (int state = 0; state < 3; ++state)
    {
        WidgetBase* background = source.m_background[state];
        if (background != nullptr && !source.m_backgroundShared[state] &&
            dynamic_cast<SolidBackground*>(background) != nullptr)
        {
            SetBackgroundColorForState(state, background->GetBackgroundColor());
            SetBackgroundColor2ForState(state, background->GetBackgroundColor2());
        }
    }
    if (!(source.m_binding & bind::kText) && source.m_text)
        SetText(source.m_text->c_str(), source.m_text->ByteLength(), false);
    if (!(source.m_binding & bind::kSoundName) && source.m_soundName)
        SetSoundName(source.m_soundName->c_str(), false);
    static constexpr std::uint16_t kBound[3] = {bind::kBitmapName, bind::kBitmapName1,
                                                bind::kBitmapNameDisabled};
    for (int state = 0; state < 3; ++state)
    {
        // A state is skipped when its bitmap name is bound, when its background is not a bitmap
        // background, or when that background is shared and was already handled above; a null name
        // is skipped too.
        if (source.m_binding & kBound[state] || !source.IsBitmapBackground(state) ||
            source.m_backgroundShared[state])
            continue;
        if (const char* name = source.m_background[state]->GetBitmapName())
            SetBitmapNameForState(state, name, false);
    }
    // Sliders and progress widgets use the kColor slot for a maximum and the kColor3 slot for an
    // option flag, the same way records are read; m_type already equals the source's type here.
    const bool hasMaximum = IsSliderType(m_type) || m_type == kTypeProgress;
    if (source.m_mask & prop::kOption)
        SetOptionFlags(source.m_optionByte);
    if (source.m_mask & prop::kColor)
    {
        if (hasMaximum)
            SetMaximum(source.GetMaximum());
        else
            SetColor(source.GetColor());
    }
    if (source.m_mask & prop::kColor2)
        SetColor2(source.GetColor2());
    if (source.m_mask & prop::kColor3)
    {
        if (hasMaximum)
            SetOptionFlag(source.GetOptionFlag());
        else
            SetColor3(source.GetColor3());
    }
    if (source.m_mask & prop::kBorderWidth)
        _SetTypeValue(source._GetTypeValue());
    UpdateMemory();
}

void WidgetBase::_SetTypeValue(std::uint32_t value)
{
    // Text and edit boxes store any non-zero value as a multi-line flag. Dialogs keep the low 16
    // bits in m_kind, and only that branch sets kBorderWidth here. Every other type passes the low
    // 16 bits to SetBackgroundValue.
    if (m_type == kTypeTextBox)
    {
        SetClassField(ClassField::TextMultiLine, value != 0, 0);
    }
    else if (m_type == kTypeEditBox)
    {
        SetClassField(ClassField::EditMultiLine, value != 0, 0);
    }
    else if (m_type == kTypeDialog)
    {
        m_kind = static_cast<std::uint16_t>(value);
        m_mask |= prop::kBorderWidth;
    }
    else
    {
        SetBackgroundValue(static_cast<std::uint16_t>(value));
    }
}

std::uint32_t WidgetBase::_GetTypeValue()
{
    // Text and edit boxes are recognised by their class rather than by m_type, and they return
    // their multi-line flag as 0 or 1.
    if (auto* text = dynamic_cast<TextBox*>(this))
        return text->IsMultiLine();
    if (auto* edit = dynamic_cast<EditBox*>(this))
        return edit->IsMultiLine();
    return m_type == kTypeDialog ? m_kind : GetBackgroundValue();
}

} // namespace gui::widget
