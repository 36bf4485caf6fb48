#include "libs/gui/widget/Slider.h"

namespace gui::widget
{

Slider::Slider() = default;

Slider::~Slider() = default;

void Slider::InitFlags()
{
    m_flags |= 0x4C3;
}

std::int32_t Slider::GetMemorySize()
{
    return static_cast<std::int32_t>(sizeof(Slider)) + OwnedDataSize();
}

void Slider::SetClassField(ClassField, std::uint32_t, std::uint32_t) {}

} // namespace gui::widget
