/*
 * Draws a scale bar for the map widget that is this control's parent. It measures the ground
 * distance across the map view (or down it) by turning the view's edges into geographic positions,
 * then picks a round segment distance from a step table. It converts that distance into a pixel
 * length and draws alternating framed segments with ticks and distance labels, and the unit label
 * at the last position. The bar is horizontal when the drawing rectangle's right edge exceeds its
 * bottom edge. Update only requests a redraw, when the widget's bitmap has changed or the map
 * needs one.
 */
#include "libs/gui/widget/MapScale.h"

#include "libs/common/string/UnicodeCodec.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/TextObjects.h"
#include "libs/gui/widget/ActrlSez.h"
#include "libs/geomath/Distance.h"
#include "libs/gui/widget/Map.h"

#include <string>

namespace gui::widget
{

namespace
{
// A row of a step table: views shorter than below metres use step-metre segments.
struct StepRow
{
    std::int64_t below;
    std::int32_t step;
};

// Rows ascend, and the first row whose bound exceeds the distance wins. Example: 5000 m falls
// below 7500 and gives 500 m segments.
constexpr StepRow kHorizontal[] = {{150, 10},         {300, 25},        {650, 50},       {1500, 100},
                                   {3250, 250},       {7500, 500},      {11500, 1000},   {30000, 2000},
                                   {75000, 5000},     {155000, 10000},  {325000, 25000}, {600000, 50000},
                                   {1500000, 100000}, {3000000, 250000}};
// The vertical table switches to larger steps at slightly shorter distances than the horizontal
// one.
constexpr StepRow kVertical[] = {{150, 10},         {300, 25},        {600, 50},       {1400, 100},
                                 {2900, 250},       {5500, 500},      {11000, 1000},   {30000, 2000},
                                 {60000, 5000},     {150000, 10000},  {300000, 25000}, {600000, 50000},
                                 {1500000, 100000}, {3000000, 250000}};

// A linear scan that returns 500000 m for distances past the last row's bound.
template <std::size_t N> std::int32_t StepOf(const StepRow (&table)[N], std::int64_t d)
{
    for (const StepRow& row : table)
        if (d < row.below)
            return row.step;
    return 500000;
}

// Draws one label; its text must live while it is drawn.
void Label(graphics::Canvas& canvas, const graphics::ClipRect* clip, std::uint32_t style,
           const std::string& text, std::int32_t x, std::int32_t y)
{
    // SingleLineText takes UTF-16 text, so the label is converted first.
    const std::u16string wide = common::string::Utf8ToWide(text);
    graphics::SingleLineText label(wide, style, x, y);
    canvas.DrawText(label, clip, 0, 0);
}

// Gives null when there is no active registry, when the parent id is not found, or when the parent
// is not a Map.
velmarlib::ui::Map* MapOf(const WidgetBase& scale)
{
    ActrlSez* registry = ActrlSez::GetActive();
    return registry != nullptr ? dynamic_cast<velmarlib::ui::Map*>(registry->FindWidget(scale.m_parentId))
                               : nullptr;
}

std::uint32_t Metres(const graphics::Canvas& canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                     std::int32_t y1)
{
    velmarlib::geomath::GeoPoint a;
    velmarlib::geomath::GeoPoint b;
    canvas.ScreenToGeo(a, x0, y0);
    canvas.ScreenToGeo(b, x1, y1);
    // The great-circle distance is truncated to whole metres.
    return static_cast<std::uint32_t>(velmarlib::geomath::HaversineDistance(a, b));
}
} // namespace

MapScale::~MapScale() = default;

void MapScale::InitFlags()
{
    m_flags |= behaviour::kVisible;
}

bool MapScale::CopyStateFrom(WidgetBase& other)
{
    // Only the text colour is copied.
    SetColor(other.GetColor());
    return true;
}

std::uint32_t MapScale::HorizontalStep(std::uint32_t d)
{
    return static_cast<std::uint32_t>(StepOf(kHorizontal, d));
}

std::int32_t MapScale::VerticalStep(std::int32_t d)
{
    return StepOf(kVertical, d);
}

void MapScale::Update()
{
    velmarlib::ui::Map* map = MapOf(*this);
    if (map == nullptr)
        return;
    const graphics::Bitmap* bitmap = GetBitmap();
    if ((bitmap != nullptr && bitmap->changed) || (map->m_flags & behaviour::kNeedsRedraw))
        MarkRedraw();
}

void MapScale::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect, const graphics::ClipRect* clip)
{
    velmarlib::ui::Map* map = MapOf(*this);
    if (map == nullptr)
        return;
    const graphics::ClipRect view = map->GetViewRect();
    const std::uint32_t a = GetBackgroundColor2ForState();
    const std::uint32_t b = GetBackgroundColorForState();
    // t is a bar thickness of about 0.72% of the screen's width plus height. Example: 800 + 480 =
    // 1280 gives 9, and s = 18.
    const auto t = static_cast<std::int32_t>((canvas.ScreenHeight() + canvas.ScreenWidth()) * 0.0072);
    const std::int32_t s = 2 * t;
    const std::uint32_t style = GetColor();
    const std::int32_t fontSize = canvas.FontSize(style);
    const bool horizontal = rect.right > rect.bottom;

    // The distance is measured along the top screen row (horizontal) or the left screen column
    // (vertical), between the view's edges.
    const std::uint32_t d = horizontal ? Metres(canvas, view.left, 0, view.right, 0)
                                       : Metres(canvas, 0, view.top, 0, view.bottom);
    const std::int64_t step = horizontal ? std::int64_t(HorizontalStep(d))
                                         : std::int64_t(VerticalStep(static_cast<std::int32_t>(d)));
    // A view without extent, or segments shorter than a pixel, give no bar.
    if (d == 0)
        return;
    // e is the pixel length of one segment: the screen extent times the step, divided by the
    // distance. Example: width 800, d 5000 and step 500 give 80 px.
    const std::int64_t e = std::int64_t(horizontal ? canvas.ScreenWidth() : canvas.ScreenHeight()) * step / d;
    const std::int64_t length = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    if (e <= 0 || length <= 0)
        return;
    // n is the number of segment positions, rounded up. Example: length 300 and e 80 give n = 4,
    // so k runs from 0 to 3 and k = 3 carries the unit.
    const std::int64_t n = (length + e - 1) / e;
    // Steps of 1000 m or more are labelled in whole kilometres. Example: step 2000 at k = 3 gives
    // 6.
    const bool km = step >= 1000;
    const std::string unit = TranslationDomain::TranslateGlobal(km ? "km" : "m");
    for (std::int64_t k = 0; k * e < length; ++k)
    {
        const bool odd = k % 2 != 0;
        const std::string value = std::to_string(km ? k * step / 1000 : k * step);
        if (horizontal)
        {
            const std::int32_t x = rect.left + static_cast<std::int32_t>(k * e);
            const std::int32_t right = x + static_cast<std::int32_t>(e);
            const std::int32_t top = rect.bottom - s;
            const std::int32_t labelY = top - (fontSize * 145 / 100 + t);
            if (k < n - 1)
            {
                // When there are more than six segments, only even-indexed ones get a label.
                if (!(n > 6 && odd))
                    Label(canvas, clip, style, value, x - 1, labelY);
                // Every segment gets a frame in the first colour. Odd ones are filled inside it
                // with the second colour, one pixel in, so segments alternate.
                canvas.FillRect(x, top + t + 1, right, rect.bottom, a, 0, 0, clip, true, true, true, true);
                if (odd)
                    canvas.FillRect(x + 1, top + t + 2, right, rect.bottom - 1, b, 0, 0, clip, true, true,
                                    true, true);
            }
            else if (k == n - 1)
            {
                // The unit label is shifted left: by 95% of the font size for metres, and by fixed
                // amounts for kilometres.
                const std::int32_t offset = !km ? fontSize * -95 / 100 : fontSize == 20 ? -28 : -15;
                Label(canvas, clip, style, unit, x + offset, labelY);
            }
            // A one-pixel tick of height s marks each segment start, including the last position.
            canvas.FillRect(x, top, x + 1, rect.bottom, a, 0, 0, clip, true, true, true, true);
        }
        else
        {
            const std::int32_t y = rect.top + static_cast<std::int32_t>(k * e);
            const std::int32_t bottom = y + static_cast<std::int32_t>(e);
            const std::int32_t labelX = rect.left + t + 10;
            if (k < n - 1)
            {
                // Vertical bars label only even segments once there are more than five.
                if (!(n > 5 && odd))
                    Label(canvas, clip, style, value, labelX, y + fontSize * -30 / 100);
                canvas.FillRect(rect.left, y, rect.left + t, bottom + 1, a, 0, 0, clip, true, true, true,
                                true);
                if (odd)
                    canvas.FillRect(rect.left + 1, y + 1, rect.left + t - 1, bottom, b, 0, 0, clip, true,
                                    true, true, true);
            }
            else if (k == n - 1)
            {
                Label(canvas, clip, style, unit, labelX, y + fontSize * -120 / 100);
            }
            // A horizontal tick of length s marks each segment start.
            canvas.FillRect(rect.left, y, rect.left + s, y + 1, a, 0, 0, clip, true, true, true, true);
        }
    }
}

} // namespace gui::widget
