// Reading widget records: a property mask, the binding flags, then the field group of every mask bit
// in bit order. Groups that depend on the type code read nothing when the type does not match.

#include "libs/common/debug/Log.h"
#include "libs/gui/widget/RecordReader.h"
#include "libs/gui/widget/WidgetBase.h"

namespace gui::widget
{

namespace
{
// Sliders and progress widgets use the kColor slot for a maximum and the kColor3 slot for an
// option flag.
bool HasMaximum(std::int32_t type)
{
    return IsSliderType(type) || type == kTypeProgress;
}

bool IsContainerType(std::int32_t type)
{
    return type == kTypeVerticalBox || type == kTypeHorizontalBox || type == kTypeTableLayout ||
           type == kTypeTableLayoutDynamic;
}

bool IsTableType(std::int32_t type)
{
    return type == kTypeTableLayout || type == kTypeTableLayoutDynamic;
}

// Reads one byte, and any non-zero value is true.
bool ReadBool(RecordReader& reader)
{
    return reader.ReadU8() != 0;
}
} // namespace

// Both words are always consumed, so the reader stays aligned whichever one AlternateValues()
// selects.
std::uint32_t WidgetBase::ReadPair(RecordReader& reader)
{
    const std::uint32_t first = reader.ReadU32();
    const std::uint32_t second = reader.ReadU32();
    return AlternateValues() ? second : first;
}

// The record's mask and binding replace the widget's own before the groups are read, and base
// decides whether the id and type are applied. The result is always true.
bool WidgetBase::Load(RecordReader& reader, bool base)
{
    m_mask = reader.ReadU32();
    m_binding = reader.ReadU16();
    _LoadGroups(reader, base);
    UpdateMemory();
    return true;
}

// Reads only the id, type, link id, sound name and value groups, in that order, so a header record
// has no actions or children between the type and the link id. Other mask bits stay in m_mask, but
// their fields are not read.
bool WidgetBase::LoadHeader(RecordReader& reader)
{
    m_mask = reader.ReadU32();
    m_binding = reader.ReadU16();
    const std::uint32_t mask = m_mask;
    if (mask & prop::kId)
        m_id = reader.ReadU32();
    if (mask & prop::kType)
        SetType(reader.ReadU8());
    if (mask & prop::kLinkId)
        m_linkId = reader.ReadU32();
    if (mask & prop::kSoundName)
        SetSoundName(reader.ReadString().c_str(), false);
    if (mask & prop::kValue)
        SetValue(static_cast<std::int32_t>(reader.ReadU32()), false);
    UpdateMemory();
    return true;
}

void WidgetBase::_LoadActions(RecordReader& reader)
{
    // The layout is the action count, then the word count, then the words.
    const std::uint32_t count = reader.ReadU32();
    const std::uint32_t words = reader.ReadU32();
    const std::uint64_t available = reader.Remaining() / 4;
    // The table is capped at the whole words left in the record, so a large declared count cannot
    // drive the allocation. For example, 10 declared words with 24 bytes left give 6 words, and
    // since 6 ≠ 10 the table is refused. Words read before a refusal stay consumed.
    std::vector<std::uint32_t> table(static_cast<std::size_t>(std::min<std::uint64_t>(words, available)));
    for (std::uint32_t& word : table)
        word = reader.ReadU32();
    if (table.size() != words || !IsWellFormed(count, table))
    {
        LOG_ERROR(common::debug::channels::Dialogs,
                  "Action table of control 0x%X refused: %u actions in %u words (%u present)") %
            m_id % count % words % table.size();
        ClearActions();
        return;
    }
    m_actionCount = count;
    m_actionWords = std::move(table);
}

void WidgetBase::_LoadChildren(RecordReader& reader)
{
    // A declared count larger than the remaining words is only logged. The loop reads at most the
    // remaining words, and children from earlier records are cleared first.
    const std::uint32_t count = reader.ReadU32();
    if (count > reader.Remaining() / 4)
        LOG_ERROR(common::debug::channels::Dialogs, "Control 0x%X names %u children in %u bytes") % m_id %
            count % reader.Remaining();
    ClearChildren();
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, reader.Remaining() / 4));
    for (std::uint32_t i = 0; i < n; ++i)
        AddChild(reader.ReadU32());
    if (IsListBoxType(m_type))
        SetClassField(ClassField::RowsAreChildren, 1, 0);
}

void WidgetBase::_LoadGroups(RecordReader& reader, bool base)
{
    // These are snapshots taken before any group changes them; type0 is the pre-record type that
    // an overlay keeps.
    const std::uint32_t mask = m_mask;
    const std::uint16_t binding = m_binding;
    const std::int32_t type0 = m_type;

    // The id and type fields are always consumed, but only a base record applies them.
    if (mask & prop::kId)
    {
        const std::uint32_t id = reader.ReadU32();
        if (base)
        {
            m_id = id;
            m_mask |= prop::kId;
        }
    }
    if (mask & prop::kType)
    {
        const std::uint8_t type = reader.ReadU8();
        if (base)
            SetType(type);
    }
    // The type conditions of the following groups use the type in force (an overlay keeps its own).
    const std::int32_t type = base && (mask & prop::kType) ? m_type : type0;
    // Actions and children are read for overlays as well as for base records.
    if (mask & prop::kActions)
        _LoadActions(reader);
    if (mask & prop::kChildren)
        _LoadChildren(reader);
    if (mask & prop::kLinkId)
    {
        const std::uint32_t link = reader.ReadU32();
        if (base)
        {
            m_linkId = link;
            m_mask |= prop::kLinkId;
        }
    }
    if (mask & prop::kText)
    {
        const std::string text = reader.ReadString();
        // Each setter receives the record's binding bit for that property as its last argument.
        SetText(text.c_str(), text.size(), binding & bind::kText);
    }
    if (mask & prop::kSoundName)
        SetSoundName(reader.ReadString().c_str(), binding & bind::kSoundName);
    if (mask & prop::kBitmapName)
        SetBitmapName(reader.ReadString().c_str(), binding & bind::kBitmapName);
    if (mask & prop::kBitmapName1)
        SetBitmapNameForState(kState1, reader.ReadString().c_str(), binding & bind::kBitmapName1);
    if (mask & prop::kBitmapNameDisabled)
        SetBitmapNameForState(kStateDisabled, reader.ReadString().c_str(),
                              binding & bind::kBitmapNameDisabled);
    // Sliders keep the option byte in their SliderOptions class field; every other type passes it
    // to SetOptionFlags.
    if (mask & prop::kOption)
    {
        const std::uint8_t option = reader.ReadU8();
        if (IsSliderType(type))
            SetClassField(ClassField::SliderOptions, option, 0);
        else
            SetOptionFlags(option);
    }
    // The field width depends on the type: sliders and progress widgets read one word as the
    // maximum, and other types read a two-word pair.
    if (mask & prop::kColor)
    {
        if (HasMaximum(type))
            SetMaximum(static_cast<std::int32_t>(reader.ReadU32()));
        else
            SetColor(ReadPair(reader));
    }
    if (mask & prop::kColor2)
    {
        // Sliders read a single word into SliderBase, while other types read a pair.
        if (IsSliderType(type))
            SetClassField(ClassField::SliderBase, reader.ReadU32(), 0);
        else
            SetColor2(ReadPair(reader));
    }
    if (mask & prop::kPlacement)
    {
        // Styles read one word into StyleF. Other types read two words, x then y, and each becomes
        // both the current and the initial placement word.
        if (type == kTypeStyle)
        {
            SetClassField(ClassField::StyleF, reader.ReadU32(), 0);
        }
        else
        {
            m_xWord = m_initialXWord = reader.ReadU32();
            m_yWord = m_initialYWord = reader.ReadU32();
            m_mask |= prop::kPlacement;
        }
    }
    if (mask & prop::kSize)
    {
        if (type == kTypeStyle)
        {
            SetClassField(ClassField::StyleG, reader.ReadU32(), 0);
        }
        else
        {
            // The size is packed in one word, and both m_size and m_initial take it.
            m_size = m_initial = UnpackSize(reader.ReadU32());
            m_mask |= prop::kSize;
        }
    }
    if (mask & prop::kNeighbour1)
    {
        const std::uint32_t value = reader.ReadU32();
        if (type == kTypeDialog)
            m_dialogLink = value;
        else if (type == kTypeStyle)
            SetClassField(ClassField::StyleA, value, 0);
        else
            m_neighbour1 = value;
        // The mask bit is set on all three routes, including when the value went to m_dialogLink
        // or to a style field.
        m_mask |= prop::kNeighbour1;
    }
    if (mask & prop::kNeighbour2)
    {
        const std::uint32_t value = reader.ReadU32();
        // For list boxes the second neighbour slot holds the row template id.
        if (IsListBoxType(type))
        {
            SetClassField(ClassField::RowTemplate, value, 0);
            m_mask |= prop::kNeighbour2;
        }
        else
        {
            SetSecondNeighbour(value, binding & bind::kNeighbour2);
        }
    }
    if (mask & prop::kClassValue)
    {
        const std::uint32_t value = reader.ReadU32();
        if (type == kTypeStyle)
        {
            SetClassField(ClassField::StyleC, value, 0);
        }
        else
        {
            m_classValue = value;
            m_mask |= prop::kClassValue;
        }
    }
    if (mask & prop::kValue)
    {
        const std::uint32_t value = reader.ReadU32();
        if (type == kTypeStyle)
            SetClassField(ClassField::StyleB, value, 0);
        else
            SetValue(static_cast<std::int32_t>(value), binding & bind::kValue);
    }
    if (mask & prop::kBackgroundColor)
    {
        // Styles read one word here, while other types read a pair.
        if (type == kTypeStyle)
            SetClassField(ClassField::StyleD, reader.ReadU32(), 0);
        else
            SetBackgroundColor(ReadPair(reader));
    }
    if (mask & prop::kBackgroundColor2)
    {
        if (type == kTypeStyle)
            SetClassField(ClassField::StyleE, reader.ReadU32(), 0);
        else
            SetBackgroundColor2(ReadPair(reader));
    }
    if (mask & prop::kVertical)
    {
        // Gradients and sets read a two-word pair here, and every other type reads one word as the
        // vertical flag.
        if (type == kTypeGradientBackground)
            SetClassField(ClassField::GradientColour3, ReadPair(reader), 0);
        else if (type == kTypeSet)
            SetClassField(ClassField::SetOrientation, ReadPair(reader), 0);
        else
            m_vertical = reader.ReadU32() != 0;
        m_mask |= prop::kVertical;
    }
    // What this value means depends on the widget's type, as _SetTypeValue shows.
    if (mask & prop::kBorderWidth)
        _SetTypeValue(reader.ReadU32());
    if (mask & prop::kColor3)
    {
        if (HasMaximum(type))
            SetOptionFlag(reader.ReadU32() != 0);
        else
            SetColor3(ReadPair(reader));
    }
    if (mask & prop::kKind13)
    {
        if (type == kTypePlain13)
        {
            m_kind = static_cast<std::uint16_t>(reader.ReadU32());
            m_mask |= prop::kKind13;
        }
        else if (type == kTypeTextBox)
        {
            SetClassField(ClassField::TextVerbatim, reader.ReadU32() != 0, 0);
            m_mask |= prop::kKind13;
        }
    }
    // The per-state colours for state 1 and the disabled state are always pairs and have no type
    // condition.
    if (mask & prop::kBackgroundColor1State1)
        SetBackgroundColorForState(kState1, ReadPair(reader));
    if (mask & prop::kBackgroundColor1Disabled)
        SetBackgroundColorForState(kStateDisabled, ReadPair(reader));
    if (mask & prop::kBackgroundColor2State1)
        SetBackgroundColor2ForState(kState1, ReadPair(reader));
    if (mask & prop::kBackgroundColor2Disabled)
        SetBackgroundColor2ForState(kStateDisabled, ReadPair(reader));
    if (mask & prop::kEnabled)
    {
        const auto value = static_cast<std::int32_t>(reader.ReadU32());
        if (type == kTypePlain13)
        {
            // Plain13 widgets store the value directly instead of going through SetEnabled.
            m_enabled = value;
            m_mask |= prop::kEnabled;
        }
        else
        {
            SetEnabled(value, binding & bind::kEnabled);
        }
    }
    if (mask & prop::kContainerTag)
    {
        m_ownContainerTag = reader.ReadU32();
        m_mask |= prop::kContainerTag;
    }
    if (mask & prop::kExtended)
        _LoadExtended(reader, type);
    // Set widgets always end with a class section, which is read even when the mask has no bit for
    // it.
    if (type == kTypeSet)
        LoadClassSection(reader);
}

void WidgetBase::_LoadExtended(RecordReader& reader, std::int32_t type)
{
    const std::uint32_t mask = reader.ReadU32();
    // The extended mask is ORed into m_extMask, so extended bits accumulate across a base record
    // and its overlays.
    m_extMask |= mask;
    if (mask & ext::kMargins)
    {
        // Margins come as four full words in the order top, bottom, left, right, and each is
        // truncated to 16 bits.
        m_designMargin[kTop] = static_cast<std::int16_t>(reader.ReadU32());
        m_designMargin[kBottom] = static_cast<std::int16_t>(reader.ReadU32());
        m_designMargin[kLeft] = static_cast<std::int16_t>(reader.ReadU32());
        m_designMargin[kRight] = static_cast<std::int16_t>(reader.ReadU32());
    }
    if ((mask & ext::kType10Value) && type == kTypePointer10)
        m_type10Byte = static_cast<std::uint8_t>(reader.ReadU32());
    static constexpr std::uint32_t kStyleBits[3] = {ext::kStyleNormal, ext::kStyleState1,
                                                    ext::kStyleDisabled};
    for (int state = 0; state < 3; ++state)
    {
        if (!(mask & kStyleBits[state]))
            continue;
        // Each style carries its id and then its name. The name is set before the id, and the
        // style's background is applied after both.
        const std::uint32_t id = reader.ReadU32();
        SetStyleName(state, reader.ReadString());
        SetStyleId(id, state);
        ApplyStyleBackground(state);
    }
    if ((mask & ext::kContainerCentre) && IsContainerType(type))
        SetClassField(ClassField::ContainerCentre, ReadBool(reader), 0);
    if ((mask & ext::kTableSize) && IsTableType(type))
    {
        const std::uint32_t rows = reader.ReadU32();
        SetClassField(ClassField::TableSize, rows, reader.ReadU32());
    }
    if (mask & ext::kSizeFromContent)
        m_sizeFromContent = ReadBool(reader);
    if (mask & ext::kFixedSize)
        m_fixedSize = ReadBool(reader);
    if (mask & ext::kLimitByContent)
        m_limitByContent = ReadBool(reader);
    if (mask & ext::kAttach)
    {
        // The attach flags are four bytes in top, bottom, left, right order; SetSize and
        // PlaceByMargins act on them during layout.
        m_attachTop = ReadBool(reader);
        m_attachBottom = ReadBool(reader);
        m_attachLeft = ReadBool(reader);
        m_attachRight = ReadBool(reader);
    }
    if ((mask & ext::kGenerateCells) && IsTableType(type))
        SetClassField(ClassField::GenerateCells, ReadBool(reader), 0);
    if (mask & ext::kFixedMargins)
        m_fixedMargins = ReadBool(reader);
    if ((mask & ext::kTwoDimensional) && type == kTypeGradientBackground)
        SetClassField(ClassField::TwoDimensional, ReadBool(reader), 0);
    if (mask & ext::kClassPair1)
    {
        const std::uint32_t a = reader.ReadU32();
        SetClassField(ClassField::ClassPair1, a, reader.ReadU32());
    }
    if (mask & ext::kClassPair2)
    {
        const std::uint32_t a = reader.ReadU32();
        SetClassField(ClassField::ClassPair2, a, reader.ReadU32());
    }
    if (mask & ext::kBorderSides)
    {
        // Border sides use the same top, bottom, left, right byte order.
        m_borderTop = ReadBool(reader);
        m_borderBottom = ReadBool(reader);
        m_borderLeft = ReadBool(reader);
        m_borderRight = ReadBool(reader);
    }
    if ((mask & ext::kStyleOption) && type == kTypeStyle)
        SetClassField(ClassField::StyleOption, ReadBool(reader), 0);
    if (mask & ext::kColourStyle2)
        m_colourStyle2 = reader.ReadU32();
    if ((mask & ext::kCellSpacing) && type == kTypeTableLayout)
        SetClassField(ClassField::CellSpacing, reader.ReadU32(), 0);
    if (mask & ext::kAlignXKey)
    {
        // Reading an align key also sets its binding bit in m_binding.
        m_alignXKey = reader.ReadU32();
        m_binding |= bind::kAlignX;
    }
    if (mask & ext::kAlignYKey)
    {
        m_alignYKey = reader.ReadU32();
        m_binding |= bind::kAlignY;
    }
    if ((mask & ext::kCutAtCommas) && type == kTypeTextBox)
        SetClassField(ClassField::TextCutAtCommas, ReadBool(reader), 0);
    static constexpr std::uint32_t kFontBits[2] = {ext::kFontList1, ext::kFontList2};
    for (int list = 0; list < 2; ++list)
    {
        if (!(mask & kFontBits[list]) || type != kTypeFont)
            continue;
        const std::uint32_t count = reader.ReadU32();
        // Every name takes at least its NUL.
        if (count > reader.Remaining())
            LOG_ERROR(common::debug::channels::Dialogs, "Font control 0x%X names %u fonts in %u bytes") %
                m_id % count % reader.Remaining();
        // Names go to font list 0 or 1 according to the bit. When the count is capped, fewer names
        // are read than were declared.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, reader.Remaining()));
        for (std::uint32_t i = 0; i < n; ++i)
            AddFontName(list, reader.ReadString());
    }
    if (mask & ext::kColourStyle1)
        m_colourStyle1 = reader.ReadU32();
    // The percent flags make Measure skip the initial size and make Arrange derive that dimension
    // from the parent's m_size.
    if (mask & ext::kWidthPercent)
        m_widthPercent = ReadBool(reader);
    if (mask & ext::kHeightPercent)
        m_heightPercent = ReadBool(reader);
}

} // namespace gui::widget
