/*
 * Implements the widget base shared by all controls. Property setters record each change in
 * m_mask, and in m_binding when the value is bound to data; those that change owned data call
 * UpdateMemory, so the active ActrlSez registry's memory total follows each widget's counted size.
 * Children are stored as ids and resolved through the registry; list-like types keep a window
 * (first, count) over them, with -1 meaning no window. Each of three states has an optional
 * background widget, owned or shared from a style, and PresentBackground picks the one drawn.
 * Recursive walks over children and neighbours are bounded by WalkDepth.
 */
#include "libs/gui/widget/WidgetBase.h"
#include "libs/gui/widget/WalkDepth.h"

#include "libs/common/string/UnicodeCodec.h"
#include "libs/graphics/Bitmap.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/gui/widget/Background.h"
#include "libs/gui/widget/BitmapBackground.h"
#include "libs/gui/widget/Slider.h"
#include "libs/gui/widget/SolidBackground.h"
#include "libs/system/Asound.h"

#include <algorithm>
#include <cstring>

namespace gui::widget
{

namespace
{
// A process-wide setting, only stored and read here.
bool g_alternateValues = false;

// Only the behaviour flags of the plain kinds depend on the type code.
void ApplyTypeFlags(std::int32_t type, std::uint32_t& flags, std::uint16_t& binding)
{
    // Most cases OR bits into the flags or clear bit 0, so bits set earlier survive; type 13
    // zeroes all flags, and type 11 also drops the bitmap-name-1 binding.
    switch (type)
    {
    case 1:
        flags = (flags | 0x4) & ~0x1u;
        break;
    case 2:
    case 3:
    case 6:
    case 21:
    case 23:
        flags &= ~0x1u;
        break;
    case 4:
    case 7:
    case 9:
        flags |= 0x1;
        break;
    case 8:
    case 24:
    case 25:
    case 28:
        flags |= 0x3;
        break;
    case 10:
        flags |= 0x43;
        break;
    case 11:
        flags |= 0x103;
        binding &= ~bind::kBitmapName1;
        break;
    case 12:
        flags |= 0x2C3;
        break;
    case 13:
        flags = 0;
        break;
    case 18:
        flags |= 0x4C1;
        break;
    case 20:
        flags |= 0x1043;
        break;
    default:
        break;
    }
}

std::int32_t StringSize(const common::string::Utf8String* text)
{
    // Counts the string's capacity plus 16 bytes; a missing string counts 0.
    return text != nullptr ? static_cast<std::int32_t>(text->Capacity()) + 16 : 0;
}
} // namespace

bool ClassPairs::Take(ClassField field, std::uint32_t a, std::uint32_t b)
{
    // Only the two class-pair fields are stored, pair 1 in values[0] and values[1], pair 2 in
    // values[2] and values[3]; any other field returns false.
    if (field != ClassField::ClassPair1 && field != ClassField::ClassPair2)
        return false;
    const std::size_t at = field == ClassField::ClassPair1 ? 0 : 2;
    values[at] = a;
    values[at + 1] = b;
    return true;
}

void WidgetBase::SetAlternateValues(bool on)
{
    g_alternateValues = on;
}

bool WidgetBase::AlternateValues()
{
    return g_alternateValues;
}

WidgetBase::WidgetBase()
{
    Init();
}

WidgetBase::~WidgetBase()
{
    Clear();
}

void WidgetBase::Init()
{
    m_mask = 0;
    m_extMask = 0;
    m_binding = 0;
    m_id = 0;
    m_type = 0;
    m_actionCount = 0;
    m_actionWords.clear();
    m_children.clear();
    m_linkId = 0;
    m_xWord = m_yWord = 0;
    m_neighbour1 = m_dialogLink = m_neighbour2 = m_classValue = 0;
    m_value = 0;
    m_optionByte = m_type10Byte = 0;
    m_limitByContent = m_sizeFromContent = m_fixedSize = m_fixedMargins = m_fixedPosition = m_vertical =
        false;
    m_initialXWord = m_initialYWord = 0;
    m_layoutPending = m_widthPercent = m_heightPercent = false;
    // All kind bits start set, so the AND in CopyStateFrom keeps only the bits the other widget
    // has.
    m_kind = 0xFFFF;
    m_enabled = 1;
    m_size = m_measured = m_content = m_initial = Size{};
    m_attachLeft = m_attachRight = m_attachTop = m_attachBottom = false;
    std::fill(std::begin(m_designMargin), std::end(m_designMargin), 0);
    std::fill(std::begin(m_margin), std::end(m_margin), 0);
    std::fill(std::begin(m_classExtra), std::end(m_classExtra), 0);
    m_borderLeft = m_borderRight = m_borderTop = m_borderBottom = true;
    std::fill(std::begin(m_styleId), std::end(m_styleId), 0);
    m_ownContainerTag = 0;
    m_colour = 0;
    m_colourStyle2 = m_colourStyle1 = 0;
    m_savedListPosition = 0;
    m_countedSize = 0;
    m_flags = 0;
    m_parentId = 0;
    // -1 means no window, so every child counts; SetType turns the window on for list types.
    m_windowFirst = m_windowCount = -1;
    m_scaleX = m_scaleY = 1.0f;
    m_alignXKey = m_alignYKey = 0;
    m_dataText = false;
    for (int i = 0; i < 3; ++i)
    {
        m_background[i] = nullptr;
        // An empty slot is marked shared, so nothing is treated as owned.
        m_backgroundShared[i] = true;
    }
}

void WidgetBase::Clear()
{
    m_actionCount = 0;
    // Assigning empty containers releases their storage, which clear() in Init does not.
    m_actionWords = {};
    m_children = {};
    m_text.reset();
    m_soundName.reset();
    m_sound.reset();
    _DeleteOwnedBackgrounds();
    for (auto& name : m_styleName)
        name.reset();
    // Gives back to the registry what this widget last added to its total; m_countedSize is reset
    // even when no registry is active.
    if (ActrlSez* registry = ActrlSez::GetActive())
        registry->AddMemory(-m_countedSize);
    m_countedSize = 0;
}

void WidgetBase::UpdateMemory()
{
    // Without an active registry nothing is counted and m_countedSize stays as it was.
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return;
    const std::int32_t size = GetMemorySize();
    // Only the change since the last report is added. Example: counted 120, now 150, so the
    // registry gets +30 and 150 is remembered.
    registry->AddMemory(size - m_countedSize);
    m_countedSize = size;
}

std::int32_t WidgetBase::OwnedDataSize()
{
    std::int32_t size = StringSize(m_text.get()) + StringSize(m_soundName.get());
    if (m_sound)
    {
        // The sound's bytes live in its stream's blocks.
        size += (m_sound->m_blockSize + 16) * m_sound->m_count;
        size += StringSize(m_sound->name.get());
    }
    for (int i = 0; i < 3; ++i)
        if (m_background[i] != nullptr && !m_backgroundShared[i])
            size += m_background[i]->GetMemorySize();
    return size;
}

void WidgetBase::SetType(std::int32_t type)
{
    // A windowed type has its window set to -1 while InitFlags runs, then to an empty window (0,
    // 0).
    const bool windowed = type == kTypeListBox || type == kTypeSelector || type == kTypeListBoxMultiSize;
    if (windowed)
        m_windowFirst = m_windowCount = -1;
    m_mask |= prop::kType;
    m_type = type;
    InitFlags();
    if (windowed)
        m_windowFirst = m_windowCount = 0;
}

// --- virtual operations ---

void WidgetBase::InitFlags()
{
    ApplyTypeFlags(m_type, m_flags, m_binding);
}

bool WidgetBase::CopyStateFrom(WidgetBase& other)
{
    if (IsDialog())
    {
        // A dialog keeps only the kind bits both widgets share and records the change under
        // kBorderWidth.
        m_kind &= other.m_kind;
        m_mask |= prop::kBorderWidth;
    }
    return true;
}

std::int32_t WidgetBase::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(WidgetBase)) + OwnedDataSize();
}

namespace
{
// The slider whose handle (type 18) the widget is, or null.
Slider* SliderOfHandle(const WidgetBase& widget)
{
    ActrlSez* registry = ActrlSez::GetActive();
    // Only a slider-handle type looks up its parent; the cast yields null when the parent is not a
    // Slider.
    if (widget.m_type != kTypeSliderHandle || registry == nullptr)
        return nullptr;
    return dynamic_cast<Slider*>(registry->FindWidget(widget.m_parentId));
}
} // namespace

bool WidgetBase::OnMouseDown(std::int32_t x, std::int32_t y, std::int32_t screenW, std::int32_t screenH)
{
    // A handle tells its slider that it was pressed.
    Slider* slider = SliderOfHandle(*this);
    // Returns false when this is not a handle or its slider is missing.
    return slider != nullptr && slider->OnMouseDown(x, y, screenW, screenH);
}

bool WidgetBase::OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    return true;
}

bool WidgetBase::OnMouseUp(std::int32_t x, std::int32_t y)
{
    Slider* slider = SliderOfHandle(*this);
    return slider != nullptr && slider->OnMouseUp(x, y);
}

std::int32_t WidgetBase::GetTextW(std::u16string& out)
{
    // The count is in UTF-16 code units.
    out = common::string::Utf8ToWide(GetText());
    return static_cast<std::int32_t>(out.size());
}

void WidgetBase::GetScrollOffset(std::int32_t& dx, std::int32_t& dy)
{
    dx = 0;
    dy = 0;
}

void WidgetBase::Invalidate()
{
    // The guard returns quietly once the walk is too deep or too long.
    WalkDepth depth;
    if (!depth)
        return;
    MarkRedraw();
    // Children and the second neighbour are invalidated as well; a loop through neighbour links is
    // stopped by the WalkDepth guard.
    if (m_flags & behaviour::kHasChildren)
        for (WidgetBase* child : AllChildren())
            child->Invalidate();
    if (ActrlSez* registry = ActrlSez::GetActive())
        if (WidgetBase* second = registry->FindWidget(m_neighbour2))
            second->Invalidate();
}

std::int32_t WidgetBase::GetItemCount()
{
    // With a window the count is the window's size, not the number of children.
    if (m_windowFirst == -1)
        return static_cast<std::int32_t>(m_children.size());
    return m_windowCount;
}

void WidgetBase::SetBitmap(graphics::Bitmap* bitmap)
{
    SetBitmapForState(kStateNormal, bitmap);
}

const char* WidgetBase::GetBitmapName()
{
    return GetBitmapNameForState(kStateNormal);
}

void WidgetBase::SetBitmapName(const char* name, bool bound)
{
    SetBitmapNameForState(kStateNormal, name, bound);
}

graphics::Bitmap* WidgetBase::GetBitmap()
{
    WidgetBase* background = PresentBackground();
    return background != nullptr ? background->GetBitmap() : nullptr;
}

common::string::Utf8String* WidgetBase::GetBitmapNameRecord()
{
    // Only the normal state's background is looked at.
    return IsBitmapBackground(kStateNormal) ? m_background[kStateNormal]->GetBitmapNameRecord() : nullptr;
}

void WidgetBase::SetBackgroundColor(std::uint32_t colour)
{
    // EnsureBackground replaces a bitmap background by a new owned solid one, so a bitmap set for
    // the normal state is dropped.
    EnsureBackground(kStateNormal, kTypeSolidBackground)->SetBackgroundColor(colour);
    m_mask |= prop::kBackgroundColor;
    UpdateMemory();
}

void WidgetBase::SetBackgroundColor2(std::uint32_t colour)
{
    EnsureBackground(kStateNormal, kTypeSolidBackground)->SetBackgroundColor2(colour);
    m_mask |= prop::kBackgroundColor2;
    UpdateMemory();
}

std::uint32_t WidgetBase::GetBackgroundColor()
{
    // 0 is returned when the normal background is missing or not solid, so 0 may also mean no
    // colour.
    WidgetBase* background = m_background[kStateNormal];
    return background != nullptr && dynamic_cast<SolidBackground*>(background)
               ? background->GetBackgroundColor()
               : 0;
}

std::uint32_t WidgetBase::GetBackgroundColor2()
{
    WidgetBase* background = m_background[kStateNormal];
    return background != nullptr && dynamic_cast<SolidBackground*>(background)
               ? background->GetBackgroundColor2()
               : 0;
}

std::uint16_t WidgetBase::GetBackgroundValue()
{
    WidgetBase* background = m_background[kStateNormal];
    return background != nullptr && dynamic_cast<SolidBackground*>(background)
               ? background->GetBackgroundValue()
               : 0;
}

void WidgetBase::SetBackgroundValue(std::uint16_t width)
{
    // Shared style backgrounds are changed in place as well.
    for (WidgetBase* background : m_background)
        if (background != nullptr)
            background->SetBackgroundValue(width);
    m_mask |= prop::kBorderWidth;
}

void WidgetBase::SetText(const char* text, std::size_t length, bool bound)
{
    if (!m_text)
        m_text = std::make_unique<common::string::Utf8String>();
    *m_text = common::string::Utf8String(text != nullptr ? text : "", static_cast<int>(length));
    m_mask |= prop::kText;
    if (bound)
        m_binding |= bind::kText;
    UpdateMemory();
}

const char* WidgetBase::GetText()
{
    // Never null: an empty string stands for no text.
    return m_text ? m_text->c_str() : "";
}

bool WidgetBase::HasText()
{
    // True once a record exists, even an empty one.
    return m_text != nullptr;
}

common::string::Utf8String* WidgetBase::GetTextRecord()
{
    return m_text.get();
}

common::string::Utf8String* WidgetBase::EnsureTextRecord(bool create)
{
    // The record is made only when asked for, and counted when it is.
    if (!m_text && create)
    {
        m_text = std::make_unique<common::string::Utf8String>();
        UpdateMemory();
    }
    return m_text.get();
}

void WidgetBase::SetTextUtf8(const char* text)
{
    if (!m_text)
        m_text = std::make_unique<common::string::Utf8String>();
    *m_text = text != nullptr ? text : "";
    UpdateMemory();
}

void WidgetBase::SetValue(std::int32_t value, bool bound)
{
    m_value = value;
    m_mask |= prop::kValue;
    // A bound value sets the binding bit; an unbound one leaves an earlier binding set.
    if (bound)
        m_binding |= bind::kValue;
}

std::int32_t WidgetBase::GetValue()
{
    return m_value;
}

void WidgetBase::SetOptionFlags(std::uint8_t flags)
{
    m_optionByte = flags;
    m_mask |= prop::kOption;
}

void WidgetBase::SetColor(std::uint32_t colour)
{
    m_colour = colour;
    m_mask |= prop::kColor;
}

std::uint32_t WidgetBase::GetColor()
{
    return m_colour;
}

// The base widget keeps no second or third colour, option flag or maximum: setters ignore the
// value and getters return fixed values.
void WidgetBase::SetColor2(std::uint32_t) {}

std::uint32_t WidgetBase::GetColor2()
{
    return 0;
}

void WidgetBase::SetColor3(std::uint32_t) {}

std::uint32_t WidgetBase::GetColor3()
{
    return 0;
}

void WidgetBase::SetOptionFlag(bool) {}

bool WidgetBase::GetOptionFlag()
{
    return false;
}

void WidgetBase::SetMaximum(std::int32_t) {}

std::int32_t WidgetBase::GetMaximum()
{
    return -1;
}

void WidgetBase::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                      const graphics::ClipRect* clip)
{
    WidgetBase* background = PresentBackground();
    if (background == nullptr)
        return;
    // Orientation and borders are copied before each draw because the background may be shared
    // with other widgets; the background's kVertical mask bit follows.
    background->m_vertical = m_vertical;
    if (m_vertical)
        background->m_mask |= prop::kVertical;
    else
        background->m_mask &= ~prop::kVertical;
    background->m_borderLeft = m_borderLeft;
    background->m_borderRight = m_borderRight;
    background->m_borderTop = m_borderTop;
    background->m_borderBottom = m_borderBottom;
    background->Draw(canvas, rect, clip);
}

void WidgetBase::Update()
{
    graphics::Bitmap* bitmap = GetBitmap();
    // A redraw is marked only when the bitmap reports a change.
    if (bitmap != nullptr && bitmap->changed)
        MarkRedraw();
}

bool WidgetBase::LimitHeight(std::int32_t amount)
{
    WalkDepth depth;
    if (!depth)
        return false;
    if (!(m_flags & behaviour::kHasChildren))
        return false;
    // Stops at the first child, depth first, that applies the limit.
    for (WidgetBase* child : AllChildren())
        if (child->LimitHeight(amount))
            return true;
    return false;
}

void WidgetBase::SetClassField(ClassField, std::uint32_t, std::uint32_t) {}

void WidgetBase::AddFontName(int, const std::string&) {}

void WidgetBase::LoadClassSection(RecordReader&) {}

void WidgetBase::RebuildText() {}

// --- children ---

void WidgetBase::AddChild(std::uint32_t id)
{
    // Room grows by 10 ids at a time; duplicate ids are accepted.
    if (m_children.size() == m_children.capacity())
        m_children.reserve(m_children.size() + 10);
    m_children.push_back(id);
    MarkRedraw();
}

std::int32_t WidgetBase::IndexOfChild(std::uint32_t id) const
{
    const auto it = std::find(m_children.begin(), m_children.end(), id);
    return it == m_children.end() ? -1 : static_cast<std::int32_t>(it - m_children.begin());
}

void WidgetBase::RemoveChild(std::uint32_t id)
{
    const auto it = std::find(m_children.begin(), m_children.end(), id);
    // Only the first occurrence is removed, and the window is left as it is.
    if (it != m_children.end())
        m_children.erase(it);
}

void WidgetBase::ClearChildren()
{
    m_children = {};
    // A windowed widget keeps its window on but empty.
    if (m_windowFirst != -1)
        m_windowFirst = m_windowCount = 0;
}

std::uint32_t WidgetBase::GetChild(std::int32_t index, bool all) const
{
    const auto n = static_cast<std::int32_t>(m_children.size());
    if (index < 0)
        return 0;
    // With all set, or without a window, the index is plain. Otherwise it is relative to the
    // window and wraps: 5 children, window first 3, index 2 gives children[(3 + 2) % 5] =
    // children[0].
    if (all || m_windowFirst == -1)
        return index < n ? m_children[static_cast<std::size_t>(index)] : 0;
    if (index >= m_windowCount || n == 0)
        return 0;
    return m_children[static_cast<std::size_t>((m_windowFirst + index) % n)];
}

void WidgetBase::SelectChild(std::int32_t index)
{
    if (m_windowFirst == -1)
        return;
    // A valid index makes a one-child window; any other index empties it.
    if (index >= 0 && index < static_cast<std::int32_t>(m_children.size()))
    {
        m_windowFirst = index;
        m_windowCount = 1;
    }
    else
    {
        m_windowFirst = m_windowCount = 0;
    }
}

void WidgetBase::ResetWindow()
{
    if (m_windowFirst != -1)
        m_windowFirst = m_windowCount = 0;
}

std::vector<std::uint32_t> WidgetBase::VisibleChildIds() const
{
    if (m_windowFirst == -1)
        return m_children;
    std::vector<std::uint32_t> ids;
    const auto n = static_cast<std::int32_t>(m_children.size());
    if (n == 0 || m_windowFirst < 0)
        return ids;
    // The count is capped at the number of children, so wrapping never repeats a child. Example: 3
    // children, first 2, count 5 gives ids at 2, 0, 1.
    const std::int32_t count = std::min(m_windowCount, n);
    for (std::int32_t i = 0; i < count; ++i)
        ids.push_back(m_children[static_cast<std::size_t>((m_windowFirst + i) % n)]);
    return ids;
}

std::vector<WidgetBase*> WidgetBase::VisibleChildren() const
{
    std::vector<WidgetBase*> widgets;
    if (ActrlSez* registry = ActrlSez::GetActive())
        for (std::uint32_t id : VisibleChildIds())
            if (WidgetBase* child = registry->FindWidget(id))
                widgets.push_back(child);
    return widgets;
}

std::vector<WidgetBase*> WidgetBase::AllChildren() const
{
    std::vector<WidgetBase*> widgets;
    if (ActrlSez* registry = ActrlSez::GetActive())
        for (std::uint32_t id : m_children)
            if (WidgetBase* child = registry->FindWidget(id))
                widgets.push_back(child);
    return widgets;
}

bool WidgetBase::IsShown() const
{
    return (m_flags & behaviour::kVisible) && !(m_flags & behaviour::kMarkedForRemoval);
}

// --- backgrounds ---

void WidgetBase::_ReplaceBackground(int state, WidgetBase* background, bool shared)
{
    // Only an owned background is deleted; a shared one is just dropped.
    if (m_background[state] != nullptr && !m_backgroundShared[state])
        delete m_background[state];
    m_background[state] = background;
    m_backgroundShared[state] = shared;
}

void WidgetBase::_DeleteOwnedBackgrounds()
{
    // Leaves every slot empty and marked shared.
    for (int i = 0; i < 3; ++i)
        _ReplaceBackground(i, nullptr, true);
}

WidgetBase* WidgetBase::EnsureBackground(int state, std::int32_t type)
{
    WidgetBase* present = m_background[state];
    // The present background fits when its class matches; any type other than the bitmap one asks
    // for a solid background.
    const bool fits = present != nullptr &&
                      (type == kTypeBitmapBackground ? dynamic_cast<BitmapBackground*>(present) != nullptr
                                                     : dynamic_cast<SolidBackground*>(present) != nullptr);
    if (!fits)
        _ReplaceBackground(state, WidgetBase::Create(type).release(), false);
    return m_background[state];
}

void WidgetBase::ShareBackground(int state, WidgetBase* background)
{
    _ReplaceBackground(state, background, true);
}

bool WidgetBase::IsBitmapBackground(int state) const
{
    // Both the type code and the class must match.
    return m_background[state] != nullptr && m_background[state]->m_type == kTypeBitmapBackground &&
           dynamic_cast<BitmapBackground*>(m_background[state]) != nullptr;
}

bool WidgetBase::HasBitmapBackground() const
{
    return IsBitmapBackground(0) || IsBitmapBackground(1) || IsBitmapBackground(2);
}

void WidgetBase::SetBitmapForState(int state, graphics::Bitmap* bitmap)
{
    EnsureBackground(state, kTypeBitmapBackground)->SetBitmap(bitmap);
    UpdateMemory();
}

void WidgetBase::SetBitmapNameForState(int state, const char* name, bool bound)
{
    // Both tables are indexed by state 0 to 2.
    static constexpr std::uint32_t kMasks[3] = {prop::kBitmapName, prop::kBitmapName1,
                                                prop::kBitmapNameDisabled};
    static constexpr std::uint16_t kBindings[3] = {bind::kBitmapName, bind::kBitmapName1,
                                                   bind::kBitmapNameDisabled};
    // A null name clears the name of an existing bitmap background without creating one; the mask
    // bit is set either way.
    if (name != nullptr)
        EnsureBackground(state, kTypeBitmapBackground)->SetBitmapName(name, false);
    else if (IsBitmapBackground(state))
        m_background[state]->SetBitmapName(nullptr, false);
    m_mask |= kMasks[state];
    if (bound)
        m_binding |= kBindings[state];
    MarkRedraw();
    UpdateMemory();
}

const char* WidgetBase::GetBitmapNameForState(int state)
{
    return IsBitmapBackground(state) ? m_background[state]->GetBitmapName() : nullptr;
}

graphics::Bitmap* WidgetBase::GetBitmapOfState(int state) const
{
    return IsBitmapBackground(state) ? m_background[state]->GetBitmap() : nullptr;
}

void WidgetBase::SetBackgroundColorForState(int state, std::uint32_t colour)
{
    if (state == kStateNormal)
        return SetBackgroundColor(colour);
    EnsureBackground(state, kTypeSolidBackground)->SetBackgroundColor(colour);
    m_mask |= state == kState1 ? prop::kBackgroundColor1State1 : prop::kBackgroundColor1Disabled;
    UpdateMemory();
}

void WidgetBase::SetBackgroundColor2ForState(int state, std::uint32_t colour)
{
    if (state == kStateNormal)
        return SetBackgroundColor2(colour);
    EnsureBackground(state, kTypeSolidBackground)->SetBackgroundColor2(colour);
    m_mask |= state == kState1 ? prop::kBackgroundColor2State1 : prop::kBackgroundColor2Disabled;
    UpdateMemory();
}

WidgetBase* WidgetBase::PresentBackground() const
{
    // Disabled wins over pressed, which wins over normal; a state without its own background falls
    // back to the normal one, which may be null.
    if (IsDisabled() && m_background[kStateDisabled] != nullptr)
        return m_background[kStateDisabled];
    if ((m_flags & behaviour::kPressed) && m_background[kState1] != nullptr)
        return m_background[kState1];
    return m_background[kStateNormal];
}

std::uint32_t WidgetBase::GetBackgroundColorForState()
{
    WidgetBase* background = PresentBackground();
    return background != nullptr && dynamic_cast<SolidBackground*>(background)
               ? background->GetBackgroundColor()
               : 0;
}

std::uint32_t WidgetBase::GetBackgroundColor2ForState()
{
    WidgetBase* background = PresentBackground();
    return background != nullptr && dynamic_cast<SolidBackground*>(background)
               ? background->GetBackgroundColor2()
               : 0;
}

void WidgetBase::SetStyleId(std::uint32_t id, int state)
{
    static constexpr std::uint32_t kBits[3] = {ext::kStyleNormal, ext::kStyleState1, ext::kStyleDisabled};
    m_styleId[state] = id;
    // The state's bit goes into the extended mask, and kExtended in the main mask tells that the
    // extended mask is in use.
    m_extMask |= kBits[state];
    m_mask |= prop::kExtended;
}

void WidgetBase::SetStyleName(int state, const std::string& name)
{
    if (!m_styleName[state])
        m_styleName[state] = std::make_unique<common::string::Utf8String>();
    *m_styleName[state] = name.c_str();
}

void WidgetBase::ApplyStyleBackground(int state)
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr || m_styleId[state] == 0)
        return;
    if (WidgetBase* style = registry->FindStyle(m_styleId[state]))
    {
        // The style becomes this state's background, shared and not owned; the same style is not
        // set again.
        if (style != m_background[state])
            ShareBackground(state, style);
        UpdateMemory();
    }
}

bool WidgetBase::IsStyleBound(int state) const
{
    static constexpr std::uint16_t kBits[3] = {bind::kStyleNormal, bind::kStyleState1, bind::kStyleDisabled};
    // Both a style id and the state's binding bit are needed.
    return m_styleId[state] != 0 && (m_binding & kBits[state]) != 0;
}

std::uint32_t WidgetBase::StyleColour(std::uint32_t styleId)
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr || styleId == 0)
        return 0;
    WidgetBase* style = registry->FindStyle(styleId);
    // Returns 0 without a registry, for id 0, or for a style the registry does not find.
    return style != nullptr ? style->GetBackgroundColor() : 0;
}

// --- other setters ---

void WidgetBase::SetSecondNeighbour(std::uint32_t id, bool bound)
{
    m_neighbour2 = id;
    m_mask |= prop::kNeighbour2;
    if (bound)
        m_binding |= bind::kNeighbour2;
}

void WidgetBase::SetSoundName(const char* name, bool bound)
{
    if (!m_soundName)
        m_soundName = std::make_unique<common::string::Utf8String>();
    // A loaded sound belongs to the name it was loaded under.
    if (m_sound && !(*m_soundName == (name != nullptr ? name : "")))
        m_sound.reset();
    *m_soundName = name != nullptr ? name : "";
    m_mask |= prop::kSoundName;
    if (bound)
        m_binding |= bind::kSoundName;
    UpdateMemory();
}

const char* WidgetBase::GetSoundName() const
{
    // Unlike GetText, this is null while no name has ever been set.
    return m_soundName ? m_soundName->c_str() : nullptr;
}

void WidgetBase::SetSound(std::unique_ptr<Asound> sound)
{
    m_sound = std::move(sound);
    UpdateMemory();
}

void WidgetBase::SetEnabled(std::int32_t value, bool bound)
{
    m_enabled = value;
    m_mask |= prop::kEnabled;
    // A bound value leaves kDisabled alone; an unbound 0 sets it and any other value clears it.
    if (bound)
        m_binding |= bind::kEnabled;
    else if (value == 0)
        m_flags |= behaviour::kDisabled;
    else
        m_flags &= ~behaviour::kDisabled;
}

// --- searches ---

WidgetBase* WidgetBase::FindColourStyled()
{
    WalkDepth depth;
    if (!depth)
        return nullptr;
    // Search order: this widget, then its children depth first, then the chain of first
    // neighbours.
    if (m_colourStyle2 != 0)
        return this;
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return nullptr;
    if (m_flags & behaviour::kHasChildren)
        for (WidgetBase* child : AllChildren())
            if (WidgetBase* found = child->FindColourStyled())
                return found;
    if (WidgetBase* first = registry->FindWidget(m_neighbour1))
        return first->FindColourStyled();
    return nullptr;
}

WidgetBase* WidgetBase::FindListBox()
{
    WalkDepth depth;
    if (!depth)
        return nullptr;
    if (!(m_flags & behaviour::kHasChildren))
        return nullptr;
    for (WidgetBase* child : AllChildren())
    {
        // Each child is checked before its descendants, so the first list box in child order,
        // depth first, is found.
        if (child->m_type == kTypeListBox)
            return child;
        if (WidgetBase* found = child->FindListBox())
            return found;
    }
    return nullptr;
}

WidgetBase* WidgetBase::FindDialogAncestor()
{
    ActrlSez* registry = ActrlSez::GetActive();
    if (registry == nullptr)
        return nullptr;
    // Parent links may loop in a broken tree: no walk is longer than the registry.
    std::size_t steps = registry->IndexCount();
    for (WidgetBase* parent = registry->FindWidget(m_parentId); parent != nullptr && steps-- > 0;
         parent = registry->FindWidget(parent->m_parentId))
        if (parent->IsDialog())
            return parent;
    return nullptr;
}

} // namespace gui::widget
