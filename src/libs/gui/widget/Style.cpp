/*
 * Records style values that arrive as class fields. Each value sets its own property-mask bit, so
 * a reader can tell a loaded value from the default.
 */
#include "libs/gui/widget/Style.h"

namespace gui::widget
{

Style::~Style() = default;

std::int32_t Style::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Style)) + OwnedDataSize();
}

void Style::SetClassField(ClassField field, std::uint32_t a, std::uint32_t)
{
    // a is read as signed for the B and C checks, so for example 0xFFFFFFFF counts as -1 and is
    // rejected.
    const auto value = static_cast<std::int32_t>(a);
    switch (field)
    {
    case ClassField::StyleA:
        m_valueA = a;
        m_mask |= prop::kNeighbour1;
        break;
    case ClassField::StyleB:
        // Taken only when positive; otherwise the record's bit does not stand.
        if (value > 0)
        {
            m_valueB = a;
            m_mask |= prop::kValue;
        }
        else
        {
            m_mask &= ~prop::kValue;
        }
        break;
    case ClassField::StyleC:
        // Zero is accepted here, unlike StyleB. A negative value clears the bit but leaves the
        // previously stored value in place.
        if (value >= 0)
        {
            m_valueC = a;
            m_mask |= prop::kClassValue;
        }
        else
        {
            m_mask &= ~prop::kClassValue;
        }
        break;
    case ClassField::StyleOption:
        // Any nonzero a counts as on.
        m_option = a != 0 ? 1 : 0;
        m_mask |= prop::kExtended;
        break;
    case ClassField::StyleD:
        m_valueD = a;
        m_mask |= prop::kBackgroundColor;
        break;
    case ClassField::StyleE:
        m_valueE = a;
        m_mask |= prop::kBackgroundColor2;
        break;
    case ClassField::StyleF:
        m_valueF = a;
        m_mask |= prop::kPlacement;
        break;
    case ClassField::StyleG:
        m_valueG = a;
        m_mask |= prop::kSize;
        break;
    // Unknown fields are ignored; they are not passed on to a base class.
    default:
        break;
    }
}

} // namespace gui::widget
