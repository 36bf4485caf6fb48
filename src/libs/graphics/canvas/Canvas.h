#pragma once

#include "libs/graphics/canvas/RendererBase.h"
#include "libs/graphics/canvas/TextStyle.h"
#include "libs/graphics/text/GlyphCache.h"
#include "libs/graphics/text/LineTable.h"
#include "libs/geomath/GeoPoint.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace graphics
{

class BaseText;
class Bitmap;
class TextLayout;

// The drawing target the widgets draw through: a 16-bit surface with the text state (glyph cache,
// current font set and text style) and the drawing operations. Every operation clips to its clip
// rectangle and to the surface.
//
// Widget colours are 0xAARRGGBB: the alpha byte is the opacity (0xFF opaque, 0 invisible) in the
// surface's 17 levels. Style handles name CanvasStyles that the host registers; an unknown handle
// uses the default style.
class Canvas : public RendererBase
{
public:
    // The FreeType library and stroker come with the fonts and must outlive the canvas.
    Canvas(FT_Library library, FT_Stroker stroker);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas();

    void SetMode(uint8_t columnsLeftToRight) override;
    void SetRowOrder(uint8_t rowOrder) override;
    void AttachSurface(const SurfaceRecord* surface) override;
    void DetachSurface() override;
    // An alpha plane laid out like the attached surface's pixels, or null.
    void AttachAlpha(uint8_t* plane) { alpha = plane; }

    // Set-up by the host.
    void SetDefaultStyle(const CanvasStyle& style) { m_defaultStyle = style; }
    void SetStyle(uint32_t handle, const CanvasStyle& style) { m_styles[handle] = style; }
    // The colour BeginDraw clears the frame's rectangle with (0xRRGGBB).
    void SetBackground(uint32_t colour) { m_background = colour; }
    // The map's position of a screen point; without one ScreenToGeo gives an unset point.
    void SetScreenToGeo(std::function<velmarlib::geomath::GeoPoint(int32_t, int32_t)> convert)
    {
        m_screenToGeo = std::move(convert);
    }

    int32_t ScreenWidth() const { return width; }
    int32_t ScreenHeight() const { return height; }
    // Starts a frame over the rectangle by clearing it to the background; true when it drew.
    bool BeginDraw(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Fills [left, right) x [top, bottom) with the fill colour; on the sides whose flag is set a band
    // of borderWidth pixels inside the rectangle takes the border colour.
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t fillColour,
                  uint16_t borderWidth, uint32_t borderColour, const ClipRect* clip, bool topBorder,
                  bool bottomBorder, bool leftBorder, bool rightBorder);
    // Fills the rectangle with the colour, opaque whatever its alpha byte.
    void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
    // Draws the bitmap's current frame with its top-left corner at (x, y), through its alpha plane.
    void DrawBitmap(int32_t x, int32_t y, const Bitmap* bitmap, const ClipRect* clip);
    void PutPixel(int32_t x, int32_t y, uint32_t colour, const ClipRect* clip);

    int32_t FontSize(uint32_t style) const;
    // Distance between two line tops of multi-line text, and the height of one line.
    int32_t LinePitch(uint32_t style) const;
    int32_t LineHeight(uint32_t style) const;
    // The style's text colour and selection colour, opaque.
    uint32_t StyleColour(uint32_t style) const;
    uint32_t SelectionColour(uint32_t style) const;
    // Sets the style's text colour (the low 24 bits).
    void SetColour(uint32_t style, uint32_t colour);

    std::unique_ptr<TextLayout> CreateTextLayout(uint32_t style) const;
    // The width of the text object's text on one line in its style.
    int32_t MeasureText(const BaseText& text) const;
    // Breaks the text into lines no wider than the width: one segment per line, at the line break
    // opportunities of the text, inside a word only when the word alone is too wide. Spaces and line
    // feeds at a break are left out of the line. False for texts beyond 32767 units.
    bool BreakLines(const BaseText& text, std::vector<LineRecord>& lines, std::vector<LineSegment>& segments,
                    int32_t mode, int32_t width) const;
    // Selects the font set and text style of the object's style and draws it.
    bool DrawText(BaseText& text, const ClipRect* clip, int32_t availableWidth, int32_t availableHeight);
    void ScreenToGeo(velmarlib::geomath::GeoPoint& point, int32_t x, int32_t y) const;

    // The text state for the object being drawn.
    GlyphCache& Glyphs() { return m_glyphs; }
    FontSet* CurrentFontSet() const { return m_currentFontSet; }
    const TextStyle& CurrentTextStyle() const { return m_currentTextStyle; }

private:
    const CanvasStyle& Style(uint32_t handle) const;
    // Writes a 0xAARRGGBB colour at its alpha over [left, right) of one drawing row, already clipped.
    void PlotRow(int32_t row, int32_t left, int32_t right, uint32_t colour);

    GlyphCache m_glyphs;
    FontSet* m_currentFontSet = nullptr;
    TextStyle m_currentTextStyle;
    CanvasStyle m_defaultStyle;
    std::map<uint32_t, CanvasStyle> m_styles;
    uint32_t m_background = 0;
    std::function<velmarlib::geomath::GeoPoint(int32_t, int32_t)> m_screenToGeo;
};

// The line height and pitch of multi-line text at a pixel size: the pitch is just below 0.8125 of the
// line height.
int32_t MultiLineHeight(int32_t pixelSize);
int32_t MultiLinePitch(int32_t pixelSize);

} // namespace graphics
