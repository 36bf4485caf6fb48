/*
 * Setters store the skin set's colours, border width and orientation, each marking its bit in
 * m_mask. LoadClassSection reads the optional names and numbers of the set's own record section.
 */
#include "libs/gui/widget/Set.h"

#include "libs/gui/widget/RecordReader.h"

namespace gui::widget
{

Set::~Set() = default;

std::int32_t Set::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Set)) + OwnedDataSize();
}

void Set::SetBackgroundColor(std::uint32_t colour)
{
    m_backgroundColour1 = colour;
    m_mask |= prop::kBackgroundColor;
}

void Set::SetBackgroundColor2(std::uint32_t colour)
{
    m_backgroundColour2 = colour;
    m_mask |= prop::kBackgroundColor2;
}

void Set::SetBackgroundValue(std::uint16_t width)
{
    m_borderWidth = width;
    m_mask |= prop::kBorderWidth;
}

void Set::SetColor2(std::uint32_t colour)
{
    m_colourState1 = colour;
    m_mask |= prop::kColor2;
}

void Set::SetColor3(std::uint32_t colour)
{
    m_colourDisabled = colour;
    m_mask |= prop::kColor3;
}

// Only the orientation field is taken, and the second argument is ignored.
void Set::SetClassField(ClassField field, std::uint32_t a, std::uint32_t)
{
    if (field == ClassField::SetOrientation)
    {
        m_orientation = static_cast<std::int32_t>(a);
        m_mask |= prop::kVertical;
    }
}

void Set::LoadClassSection(RecordReader& reader)
{
    // Fields follow in the order of their mask bits. A field whose bit is clear is not read and
    // keeps its earlier value.
    const std::uint32_t mask = reader.ReadU32();
    // m_setMask accumulates the bits of every section loaded.
    m_setMask |= mask;
    if (mask & kFirstName)
        m_firstName = reader.ReadString();
    if (mask & kSecondName)
        m_secondName = reader.ReadString();
    if (mask & kFirstNumber)
        m_firstNumber = static_cast<std::int32_t>(reader.ReadU32());
    if (mask & kSecondNumber)
        m_secondNumber = static_cast<std::int32_t>(reader.ReadU32());
    if (mask & kThirdNumber)
        m_thirdNumber = static_cast<std::int32_t>(reader.ReadU32());
    // kExtended marks that any of the five fields came from a record.
    if (mask & (kFirstName | kSecondName | kFirstNumber | kSecondNumber | kThirdNumber))
        m_mask |= prop::kExtended;
}

} // namespace gui::widget
