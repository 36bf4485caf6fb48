#pragma once

#include "libs/gui/widget/Slider.h"

#include <memory>

namespace gui::widget
{

// A slider that paints a strip of colours along its track from a colour table of one entry per pixel.
class ColorPicker : public Slider
{
public:
    struct Rgb
    {
        std::int32_t red = 0;
        std::int32_t green = 0;
        std::int32_t blue = 0;
    };

    ~ColorPicker() override;

    std::unique_ptr<Rgb[]> m_table;
    std::int32_t m_red = 0;
    std::int32_t m_green = 0;
    std::int32_t m_blue = 0;
    std::int32_t m_tableLength = 0;
    std::int32_t m_percent = 0;
    std::int32_t m_saturation = 0;
};

// The hues of the colour wheel, one step per degree.
class Hue : public ColorPicker
{
public:
    Hue();
    ~Hue() override;
};

// A blend between two colours: from the start colour to the end colour along the track.
class ColourBlend : public ColorPicker
{
public:
    ~ColourBlend() override;

    Rgb m_start;
    Rgb m_end;

protected:
    ColourBlend(Rgb start, Rgb end) : m_start(start), m_end(end) {}
};

// White to black, scaled by the picker's brightness percent.
class Saturation : public ColourBlend
{
public:
    Saturation();
    ~Saturation() override;
};

// Black to white.
class Brightness : public ColourBlend
{
public:
    Brightness();
    ~Brightness() override;
};

} // namespace gui::widget
