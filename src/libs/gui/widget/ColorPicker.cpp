#include "libs/gui/widget/ColorPicker.h"

namespace gui::widget
{

ColorPicker::~ColorPicker() = default;

Hue::Hue()
{
    m_steps = 360;
}

Hue::~Hue() = default;

ColourBlend::~ColourBlend() = default;

Saturation::Saturation() : ColourBlend({255, 255, 255}, {0, 0, 0}) {}

Saturation::~Saturation() = default;

Brightness::Brightness() : ColourBlend({0, 0, 0}, {255, 255, 255}) {}

Brightness::~Brightness() = default;

} // namespace gui::widget
