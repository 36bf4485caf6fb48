/*
 * Builds the colour sliders. The base picker keeps a colour table sized to its track length and
 * paints it one pixel line per entry. The hue, saturation and brightness pickers fill that table
 * and turn the slider position into their own value. SetSize reallocates and rebuilds the table,
 * so its length matches the current size. Each position change calls ComputeColor after the slider
 * has moved. Saturation scales its table by its own m_percent field.
 */
#include "libs/gui/widget/ColorPicker.h"

#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/widget/ActrlSez.h"

namespace gui::widget
{

ColorPicker::~ColorPicker() = default;

std::uint32_t ColorPicker::MakeColor(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    // Packs an opaque ARGB value; for example (255, 128, 0) gives 0xFFFF8000.
    return 0xFF000000u | (static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) |
           static_cast<std::uint32_t>(blue);
}

void ColorPicker::SetSize(Size size, bool force)
{
    WidgetBase::SetSize(size, force);
    // One entry per pixel along the track: the height when vertical, the width otherwise. A
    // negative size gives an empty table.
    m_tableLength = std::max<std::int32_t>(0, m_vertical ? m_size.height : m_size.width);
    m_table = std::make_unique<Rgb[]>(static_cast<std::size_t>(m_tableLength));
    // The table is filled after allocation so that the subclass sees the new m_tableLength.
    BuildColorTable();
}

void ColorPicker::SetPosition(std::int32_t value)
{
    Slider::SetPosition(value);
    ComputeColor();
}

void ColorPicker::StepForward()
{
    Slider::StepForward();
    ComputeColor();
}

void ColorPicker::StepBack()
{
    Slider::StepBack();
    ComputeColor();
}

void ColorPicker::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                       const graphics::ClipRect* clip)
{
    std::int32_t w = 0;
    std::int32_t h = 0;
    // The first child's size, looked up through the active registry, insets the strip. A quarter
    // of its width comes off each end of the track, and a quarter of its height off each side
    // across it.
    if ((m_flags & behaviour::kHasChildren) && !GetChildren().empty())
    {
        if (ActrlSez* registry = ActrlSez::GetActive())
            if (WidgetBase* first = registry->FindWidget(GetChildren().front()))
            {
                w = first->m_size.width;
                h = first->m_size.height;
            }
    }
    const std::int32_t start = (m_vertical ? rect.top : rect.left) + w / 4;
    const std::int32_t end = (m_vertical ? rect.bottom : rect.right) - w / 4;
    // Stops at whichever ends first, the table or the inset track, so a track shorter than the
    // table shows only the first entries.
    for (std::int32_t k = 0, position = start; k < m_tableLength && position < end; ++k, ++position)
    {
        const Rgb& entry = m_table[static_cast<std::size_t>(k)];
        const std::uint32_t colour = MakeColor(entry.red, entry.green, entry.blue);
        if (m_vertical)
            canvas.FillRect(rect.left + h / 4, position, rect.right - h / 4, position + 1, colour, 0, 0, clip,
                            true, true, true, true);
        else
            canvas.FillRect(position, rect.top + h / 4, position + 1, rect.bottom - h / 4, colour, 0, 0, clip,
                            true, true, true, true);
    }
}

Hue::Hue()
{
    // Sets 360 slider steps, matching the degrees that ComputeColor reads from m_currentStep.
    m_steps = 360;
}

Hue::~Hue() = default;

void Hue::BuildColorTable()
{
    const std::int32_t n = m_tableLength;
    // a is the number of entries per segment; for example, length 300 gives 50. A rising channel
    // goes k*255/a from 0 toward 255 without reaching it.
    const std::int32_t a = n / 6;
    // Red to yellow, green, cyan, blue, magenta and back to red: one channel changes per segment.
    std::int32_t colour[3] = {255, 0, 0};
    static constexpr int kChannel[6] = {1, 0, 2, 1, 0, 2};
    std::int32_t filled = 0;
    if (a > 0)
    {
        for (int segment = 0; segment < 6; ++segment)
        {
            const bool rising = segment % 2 == 0;
            const int channel = kChannel[segment];
            for (std::int32_t k = 0; k < a; ++k)
            {
                colour[channel] = rising ? k * 255 / a : 255 - k * 255 / a;
                m_table[static_cast<std::size_t>(filled++)] = {colour[0], colour[1], colour[2]};
            }
            // The changed channel is set to its end value so the next segment starts from a full
            // or an empty channel; after segment 0, green is 255.
            colour[channel] = rising ? 255 : 0;
        }
    }
    // The rest repeats the last entry; a table too short for a segment shows the first colour.
    const Rgb rest = filled > 0 ? m_table[static_cast<std::size_t>(filled - 1)] : Rgb{255, 0, 0};
    // For example, length 303 gives a = 50, fills 300 entries, and the last 3 copy entry 299.
    for (std::int32_t j = filled; j < n; ++j)
        m_table[static_cast<std::size_t>(j)] = rest;
}

void Hue::ComputeColor()
{
    // Steps outside 0 to 359 are treated as 0, which is red.
    const std::int32_t h = m_currentStep >= 360 || m_currentStep < 0 ? 0 : m_currentStep;
    const std::int32_t sector = h / 60;
    const std::int32_t scaled = ((sector + 1) * 60 - h) * 255;
    // f falls from 255 across the 60-degree sector, rounded to the nearest value. For example, h =
    // 90 gives sector 1 and scaled = 30*255 = 7650, so f = 127 + 1 = 128 and the colour is (128,
    // 255, 0).
    const std::int32_t f = scaled / 60 + (scaled % 60 >= 30 ? 1 : 0);
    const std::int32_t rise = 255 - f;
    static constexpr std::int32_t kFull = 255;
    const Rgb colours[6] = {{kFull, rise, 0}, {f, kFull, 0},    {0, kFull, rise},
                            {0, f, kFull},    {rise, 0, kFull}, {kFull, 0, f}};
    // sector stays in 0 to 5 because h was clamped below 360.
    const Rgb& colour = colours[sector];
    m_red = colour.red;
    m_green = colour.green;
    m_blue = colour.blue;
}

ColourBlend::~ColourBlend() = default;

ColorPicker::Rgb ColourBlend::Blend(std::int32_t j) const
{
    const std::int32_t n = m_tableLength;
    // Interpolates linearly with integer division. With n 200 and j 100, 0 to 255 gives 127. The
    // last entry, j = n-1, stops short of the end colour.
    auto channel = [&](std::int32_t start, std::int32_t end) { return start + (end - start) * j / n; };
    return {channel(m_start.red, m_end.red), channel(m_start.green, m_end.green),
            channel(m_start.blue, m_end.blue)};
}

Saturation::Saturation() : ColourBlend({255, 255, 255}, {0, 0, 0}) {}

Saturation::~Saturation() = default;

void Saturation::BuildColorTable()
{
    for (std::int32_t j = 0; j < m_tableLength; ++j)
    {
        const Rgb blend = Blend(j);
        // Each blended channel is scaled by m_percent: at 0 the whole table is black, and at 100
        // it is the plain white-to-black blend.
        m_table[static_cast<std::size_t>(j)] = {blend.red * m_percent / 100, blend.green * m_percent / 100,
                                                blend.blue * m_percent / 100};
    }
}

void Saturation::ComputeColor()
{
    // Only records the value; the table is rebuilt only on the next SetSize.
    m_saturation = GetValue();
}

Brightness::Brightness() : ColourBlend({0, 0, 0}, {255, 255, 255}) {}

Brightness::~Brightness() = default;

void Brightness::BuildColorTable()
{
    for (std::int32_t j = 0; j < m_tableLength; ++j)
        m_table[static_cast<std::size_t>(j)] = Blend(j);
}

void Brightness::ComputeColor()
{
    // Stores the value as this picker's own m_percent; its table is not rescaled by it.
    m_percent = GetValue();
}

} // namespace gui::widget
