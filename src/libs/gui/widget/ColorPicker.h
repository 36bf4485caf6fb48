#pragma once

#include "libs/gui/widget/Slider.h"

#include <memory>

namespace gui::widget
{

// A slider that paints a strip of colours along its track from a colour table of one entry per pixel
// of its length.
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
    void SetSize(Size size, bool force) override;
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;
    void SetPosition(std::int32_t value) override;
    void StepForward() override;
    void StepBack() override;

    virtual void ComputeColor() {}
    virtual void BuildColorTable() {}
    virtual std::uint32_t MakeColor(std::int32_t red, std::int32_t green, std::int32_t blue);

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
    void ComputeColor() override;
    void BuildColorTable() override;
};

// A blend from a start colour to an end colour along the track.
class ColourBlend : public ColorPicker
{
public:
    ~ColourBlend() override;

    Rgb m_start;
    Rgb m_end;

protected:
    ColourBlend(Rgb start, Rgb end) : m_start(start), m_end(end) {}
    Rgb Blend(std::int32_t j) const;
};

// White to black, scaled by the picker's brightness percent.
class Saturation : public ColourBlend
{
public:
    Saturation();
    ~Saturation() override;
    void ComputeColor() override;
    void BuildColorTable() override;
};

// Black to white.
class Brightness : public ColourBlend
{
public:
    Brightness();
    ~Brightness() override;
    void ComputeColor() override;
    void BuildColorTable() override;
};

} // namespace gui::widget
