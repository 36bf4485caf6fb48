/*
 * Draws into an attached 16-bit surface: each call clips its rectangle to the optional clip and to
 * the surface, then hands rows to PlotRow, which turns the 0xAARRGGBB colour into RGB565 and an
 * opacity level and writes pixels through IndexOf and ColumnStep. AttachSurface resets the alpha
 * plane, so AttachAlpha must follow it. Style lookups fall back to the default style, while
 * SetColour copies the default into a new entry before changing it.
 */
#include "libs/graphics/canvas/Canvas.h"

#include "libs/graphics/Bitmap.h"
#include "libs/graphics/text/BlendRgb565.h"

namespace graphics
{

namespace
{

uint8_t Opacity(uint32_t colour)
{
    return AlphaFrom8Bit(colour >> 24);
}

} // namespace

Canvas::Canvas(FT_Library library, FT_Stroker stroker) : m_glyphs(library, stroker) {}

Canvas::~Canvas() = default;

void Canvas::SetMode(uint8_t mode)
{
    columnsLeftToRight = mode;
}

void Canvas::SetRowOrder(uint8_t rowOrder)
{
    wantedRowOrder = rowOrder;
    rowsFlipped = surfaceRowOrder == wantedRowOrder;
}

void Canvas::AttachSurface(const SurfaceRecord* surface)
{
    if (surface == nullptr)
        return;
    pixels = surface->pixels;
    // An alpha plane is laid out for the surface it came with, so it is dropped here and must be
    // attached again.
    alpha = nullptr;
    // A surface without pixels gets a zero size, so Bounds is empty and every drawing call returns
    // at once.
    width = surface->pixels && surface->width > 0 ? surface->width : 0;
    height = surface->pixels && surface->height > 0 ? surface->height : 0;
    surfaceRowOrder = surface->rowOrder;
    rowsFlipped = surfaceRowOrder == wantedRowOrder;
}

void Canvas::DetachSurface()
{
    pixels = nullptr;
    alpha = nullptr;
    width = 0;
    height = 0;
    surfaceRowOrder = 1;
    rowsFlipped = wantedRowOrder == 1;
}

void Canvas::PlotRow(int32_t row, int32_t left, int32_t right, uint32_t colour)
{
    const uint8_t level = Opacity(colour);
    if (level == 0 || left >= right)
        return;
    const uint16_t rgb = Rgb888ToRgb565(colour);
    // Mirrored columns are stored backwards, so the index moves by ColumnStep: with width 10 and
    // mirroring, left 2 starts at storage column 7, then 6, 5.
    size_t at = IndexOf(left, row);
    const ptrdiff_t step = ColumnStep();
    for (int32_t x = left; x < right; ++x, at += step)
        PlotLevel(pixels[at], alpha ? alpha + at : nullptr, rgb, level);
}

bool Canvas::BeginDraw(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const ClipRect area = Intersect({left, top, right, bottom}, Bounds());
    if (pixels == nullptr || area.IsEmpty())
        return false;
    // The background is 0xRRGGBB; Fill adds the opaque alpha byte, so the row is not skipped as
    // invisible.
    Fill(area.left, area.top, area.right, area.bottom, m_background);
    return true;
}

void Canvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t fillColour,
                      uint16_t borderWidth, uint32_t borderColour, const ClipRect* clip, bool topBorder,
                      bool bottomBorder, bool leftBorder, bool rightBorder)
{
    const ClipRect area = Intersect({left, top, right, bottom}, ClipToSurface(clip));
    if (pixels == nullptr || area.IsEmpty())
        return;
    // The border bands lie inside the rectangle; 64-bit sums keep a wide border from wrapping.
    const int64_t band = borderWidth;
    // The clamps keep innerLeft <= innerRight inside the clipped area, so the three PlotRow ranges
    // never overlap: for left 0, right 10 and borderWidth 8 on both sides, innerLeft is 8 and
    // innerRight clamps from 2 up to 8, giving border over [0, 8) and [8, 10) and no fill.
    const auto innerLeft = static_cast<int32_t>(
        std::clamp<int64_t>(leftBorder ? int64_t{left} + band : left, area.left, area.right));
    const auto innerRight = static_cast<int32_t>(
        std::clamp<int64_t>(rightBorder ? int64_t{right} - band : right, innerLeft, area.right));
    for (int32_t row = area.top; row < area.bottom; ++row)
    {
        // The bands are measured from the unclipped top and bottom, so a clip that cuts off those
        // rows also cuts off their band.
        if ((topBorder && row < int64_t{top} + band) || (bottomBorder && row >= int64_t{bottom} - band))
        {
            PlotRow(row, area.left, area.right, borderColour);
            continue;
        }
        PlotRow(row, area.left, innerLeft, borderColour);
        PlotRow(row, innerLeft, innerRight, fillColour);
        PlotRow(row, innerRight, area.right, borderColour);
    }
}

void Canvas::Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    const ClipRect area = Intersect({left, top, right, bottom}, Bounds());
    if (pixels == nullptr || area.IsEmpty())
        return;
    for (int32_t row = area.top; row < area.bottom; ++row)
        PlotRow(row, area.left, area.right, colour | 0xFF000000u);
}

void Canvas::PutPixel(int32_t x, int32_t y, uint32_t colour, const ClipRect* clip)
{
    if (pixels != nullptr && ClipToSurface(clip).Contains(x, y))
        PlotRow(y, x, x + 1, colour);
}

void Canvas::DrawBitmap(int32_t x, int32_t y, const Bitmap* bitmap, const ClipRect* clip)
{
    if (pixels == nullptr || bitmap == nullptr || bitmap->currentPixels == nullptr || bitmap->height <= 0)
        return;
    // The width and the right and bottom edges are capped at INT32_MAX in 64-bit arithmetic, so a
    // position near the limit cannot wrap to a negative edge.
    const auto bitmapWidth = static_cast<int32_t>(std::min<uint32_t>(bitmap->width, INT32_MAX));
    const ClipRect area =
        Intersect({x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + bitmapWidth, INT32_MAX)),
                   static_cast<int32_t>(std::min<int64_t>(int64_t{y} + bitmap->height, INT32_MAX))},
                  ClipToSurface(clip));
    if (area.IsEmpty())
        return;
    const ptrdiff_t step = ColumnStep();
    for (int32_t row = area.top; row < area.bottom; ++row)
    {
        // Source rows are bitmap->width pixels apart; the offset skips the rows and columns the
        // clip removed above and left of (x, y).
        const size_t source =
            static_cast<size_t>(row - y) * bitmap->width + static_cast<size_t>(area.left - x);
        size_t at = IndexOf(area.left, row);
        for (int32_t i = 0; i < area.right - area.left; ++i, at += step)
        {
            const uint8_t level = bitmap->currentAlpha ? bitmap->currentAlpha[source + i] : kAlphaOpaque;
            if (level != 0)
                PlotLevel(pixels[at], alpha ? alpha + at : nullptr, bitmap->currentPixels[source + i], level);
        }
    }
}

void Canvas::ScreenToGeo(velmarlib::geomath::GeoPoint& point, int32_t x, int32_t y) const
{
    point = m_screenToGeo ? m_screenToGeo(x, y) : velmarlib::geomath::GeoPoint{};
}

const CanvasStyle& Canvas::Style(uint32_t handle) const
{
    const auto found = m_styles.find(handle);
    return found != m_styles.end() ? found->second : m_defaultStyle;
}

int32_t Canvas::FontSize(uint32_t style) const
{
    return Style(style).pixelSize;
}

int32_t Canvas::LinePitch(uint32_t style) const
{
    return MultiLinePitch(Style(style).pixelSize);
}

int32_t Canvas::LineHeight(uint32_t style) const
{
    return MultiLineHeight(Style(style).pixelSize);
}

uint32_t Canvas::StyleColour(uint32_t style) const
{
    return 0xFF000000u | (Style(style).text.textColour & 0xFFFFFFu);
}

uint32_t Canvas::SelectionColour(uint32_t style) const
{
    return 0xFF000000u | (Style(style).selectionColour & 0xFFFFFFu);
}

void Canvas::SetColour(uint32_t style, uint32_t colour)
{
    const auto found = m_styles.find(style);
    // An unregistered handle first gets a copy of the default style, so only its text colour
    // differs from the default.
    CanvasStyle& entry = found != m_styles.end() ? found->second : (m_styles[style] = m_defaultStyle);
    entry.text.textColour = colour & 0xFFFFFFu;
}

int32_t MultiLineHeight(int32_t pixelSize)
{
    // 64-bit arithmetic avoids overflow: pixel size 25 gives 36.
    return static_cast<int32_t>(int64_t{pixelSize} * 144 / 100);
}

int32_t MultiLinePitch(int32_t pixelSize)
{
    // 13631487 / 2^24 is just under 0.8125 and the shift floors, so height 36 gives 29 (36 *
    // 0.8125 = 29.25) and height 32 gives 25, not 26.
    return static_cast<int32_t>((int64_t{MultiLineHeight(pixelSize)} * 13631487) >> 24);
}

} // namespace graphics
