/*
 * Draws the text records onto a canvas. Each Draw lays the characters out with TextLayout, places
 * the block with AlignTextX and AlignTextY, and walks the glyphs once for each pass that Passes
 * returns, with the outline pass first when the style has an outline width. Single-line and
 * multi-line records take rendered glyphs from the canvas glyph cache and blend them into the
 * surface through DrawGlyph. A scratched record instead fits its text to the width, rebuilds its
 * own bitmap and rasterises each loaded glyph outline straight into it. A glyph is highlighted
 * when its character index is in the record's range or when a subclass's IsHighlighted or
 * IsHighlightedAt says so.
 */
#include "libs/graphics/canvas/TextObjects.h"

#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/TextFitting.h"
#include "libs/graphics/text/BlendRgb565.h"
#include "libs/graphics/text/FontSet.h"

#include <string>

namespace graphics
{

namespace
{

// The outline pass (stroked glyphs in the outline colour) runs before the fill pass when the style
// has an outline.
struct Pass
{
    // True for the pass drawn in the text or highlight colour, false for the stroke drawn in the
    // outline colour.
    bool fill;
    // Stroke radius handed to the glyph cache or renderer. It is 0 in the fill pass, so the plain
    // glyph is used.
    int32_t outline;
};

// For g = 2 this gives an outline pass of radius 2 and then a fill pass; for g <= 0 it gives the
// fill pass alone. The fill comes second so that it lies over the stroke.
std::vector<Pass> Passes(int32_t g)
{
    if (g > 0)
        return {{false, g}, {true, 0}};
    return {{true, 0}};
}

// The range is half-open, so start == end selects nothing. With the default -1 and -1, no index of
// 0 or more matches.
bool Selected(const BaseText& text, int32_t index)
{
    return text.highlightStart <= index && index < text.highlightEnd;
}

// Draws one glyph of a pass from the glyph cache: stroked in the outline colour in the outline pass,
// plain in the text or highlight colour in the fill pass. Glyphs that cannot be rendered are skipped.
void DrawPassGlyph(Canvas& canvas, FontSet& fonts, const Pass& pass, uint32_t id, int32_t pixelSize,
                   bool highlighted, int32_t x, int32_t y, const ClipRect* clip)
{
    // Cache entries are keyed by the current face id, pixel size and outline width, so stroked and
    // plain forms are kept apart. A miss sets the pixel size on the whole font set.
    const Glyph* glyph = canvas.Glyphs().GetGlyph(id, fonts, pixelSize, pass.outline);
    if (glyph == nullptr)
        return;
    const TextStyle& style = canvas.CurrentTextStyle();
    const uint32_t colour =
        pass.fill ? (highlighted ? style.highlightColour : style.textColour) : style.outlineColour;
    DrawGlyph(canvas, *glyph, x, y, Rgb888ToRgb565(colour), clip);
}

// Gives 0 when there is no font set or no current face, and alignment then treats the block as 2g
// tall.
int32_t LineHeightOf(const FontSet* fonts)
{
    return fonts && fonts->currentFace ? fonts->currentFace->lineHeight : 0;
}

} // namespace

// The base record draws nothing and reports failure.
bool BaseText::Draw(Canvas&, const ClipRect*, int32_t, int32_t, int32_t)
{
    return false;
}

// No column-based highlight by default; EditText overrides this.
bool SingleLineText::IsHighlighted(int32_t) const
{
    return false;
}

bool SingleLineText::Draw(Canvas& canvas, const ClipRect* clip, int32_t availableWidth,
                          int32_t availableHeight, int32_t pixelSize)
{
    FontSet* fonts = canvas.CurrentFontSet();
    const TextStyle& style = canvas.CurrentTextStyle();
    const int32_t g = style.OutlineWidth();
    TextLayout layout(fonts, pixelSize);
    if (!layout.Layout(text, length))
        return false;
    // The width comes from the layout. With availableWidth 0 the offset is 0.
    const int32_t x0 = AlignTextX(availableWidth, layout.rtl(), *this, layout.GetWidth(), g);
    // A pixel size of -1 leaves the faces' current size as it is.
    if (fonts != nullptr && pixelSize != -1)
        fonts->SetPixelSize(pixelSize);
    // The block counts the outline on both sides. With g = 2 and a line height of 20 the block is
    // 24, and centring it in 40 gives y0 = 8.
    const int32_t y0 = AlignTextY(availableHeight, *this, 2 * g + LineHeightOf(fonts));
    // Layout succeeded but no face can render, so nothing is drawn and true is returned.
    if (fonts == nullptr)
        return true;

    for (const Pass& pass : Passes(g))
    {
        uint32_t id = 0;
        int glyphX = 0, glyphY = 0, index = 0, advance = 0;
        while (layout.NextGlyph(id, glyphX, glyphY, index, advance))
        {
            const int32_t gx = x + x0 + glyphX;
            // A stroked bitmap's rows start g above the plain glyph's top (see RenderGlyph), so
            // shifting the fill down by g puts the plain glyph inside its stroke.
            const int32_t gy = glyphY + y + y0 + 1 + (pass.fill ? g : 0);
            // The character-range test uses the layout's character index; the column test gets the
            // target x.
            const bool highlighted = Selected(*this, index) || IsHighlighted(gx);
            DrawPassGlyph(canvas, *fonts, pass, id, pixelSize, highlighted, gx, gy, clip);
        }
    }
    return true;
}

bool MultiLineText::IsHighlightedAt(int32_t, int32_t) const
{
    return false;
}

bool MultiLineText::Draw(Canvas& canvas, const ClipRect* clip, int32_t availableWidth,
                         int32_t availableHeight, int32_t pixelSize)
{
    FontSet* fonts = canvas.CurrentFontSet();
    const TextStyle& style = canvas.CurrentTextStyle();
    const int32_t g = style.OutlineWidth();
    const int32_t lineHeight = MultiLineHeight(pixelSize);
    const int32_t pitch = MultiLinePitch(pixelSize);
    TextLayout layout(fonts, pixelSize);
    // Line i of the table is laid out at glyphY = i × pitch.
    if (!layout.LayoutLines(lines, segments, lineCount, pitch, text, length))
        return false;
    // Computed in 64 bits. For 3 lines, pitch 20 and lineHeight 24, the block is 20 × 2 + 24 = 64.
    const int32_t y0 = AlignTextY(availableHeight, *this,
                                  static_cast<int32_t>(int64_t{pitch} * (lineCount - 1) + lineHeight));
    // The clip is reduced to the surface once, so that whole lines outside it can be skipped
    // below.
    const ClipRect area = canvas.ClipToSurface(clip);
    if (fonts == nullptr)
        return true;

    for (const Pass& pass : Passes(g))
    {
        uint32_t id = 0;
        int glyphX = 0, glyphY = 0, index = 0, advance = 0;
        int32_t lineY = 0;
        int32_t offset = 0;
        bool first = true;
        while (layout.NextGlyph(id, glyphX, glyphY, index, advance))
        {
            // The line offset is recomputed only when glyphY moves to a new line. It is reset for
            // each pass because the layout is walked again.
            if (first || glyphY > lineY)
            {
                first = false;
                lineY = glyphY;
                // Line i lies at i x pitch; a glyph past the table (or no pitch) aligns as an empty line.
                const int32_t line = pitch > 0 ? glyphY / pitch : 0;
                const int32_t lineWidth = lines && line >= 0 && line < lineCount ? lines[line].lineWidth : 0;
                // Each line is aligned by its own width from the table.
                offset = availableWidth ? AlignTextX(availableWidth, layout.rtl(), *this, lineWidth, g) : 0;
            }
            const int32_t gx = glyphX + x + offset;
            const int32_t gy = glyphY + y + y0 + (pass.fill ? g : 0);
            // Vertical culling uses the line box, not the glyph bitmap: a glyph is skipped when
            // gy..gy+lineHeight misses area.top..area.bottom.
            if (gy + lineHeight <= area.top || gy >= area.bottom)
                continue;
            // IsHighlightedAt gets layout coordinates, without the record's x, y or alignment
            // offsets.
            const bool highlighted = Selected(*this, index) || IsHighlightedAt(glyphX, glyphY);
            DrawPassGlyph(canvas, *fonts, pass, id, pixelSize, highlighted, gx, gy, clip);
        }
    }
    return true;
}

bool ScratchedText::Draw(Canvas& canvas, const ClipRect*, int32_t availableWidth, int32_t availableHeight,
                         int32_t pixelSize)
{
    FontSet* fonts = canvas.CurrentFontSet();
    const TextStyle& style = canvas.CurrentTextStyle();
    const int32_t g = style.OutlineWidth();
    // Unlike the other records, a missing font set or face is a failure here, because fitting and
    // rasterising need the current face.
    if (fonts == nullptr || fonts->currentFace == nullptr || bitmap == nullptr || availableWidth <= 0 ||
        availableHeight <= 0 || length < 0 || (text == nullptr && length > 0))
        return false;
    // The characters are copied because fitting cuts the string. A null text with length 0 gives
    // an empty string.
    std::u16string fitted(text ? text : u"", static_cast<size_t>(length));
    if (pixelSize != -1)
        fonts->SetPixelSize(pixelSize);
    // The target width leaves room for the outline on both sides. Stretch is asked for when the
    // horizontal nibble is 4. On failure the bitmap is left as it was.
    if (!FitTextToWidth(*fonts, fitted, availableWidth - 2 * g, (alignment & 0x0F) == 4, false))
        return false;

    const auto w = static_cast<uint32_t>(availableWidth);
    // The bitmap is reused and cleared when its size matches and it has a frame. Otherwise it is
    // freed and recreated with one frame.
    if (bitmap->width == w && bitmap->height == availableHeight && bitmap->frameCount > 0)
        bitmap->Clear();
    else
    {
        bitmap->Free(false);
        if (!bitmap->Create(w, availableHeight, 1))
            return false;
    }
    // With an alpha plane, PlotLevel writes the colour outright on pixels whose alpha is 0 and
    // blends on the others, so overlapping glyphs keep the larger coverage.
    if (bitmap->alpha == nullptr && !bitmap->CreateAlpha(0))
        return false;
    SpanTarget target;
    target.pixels = bitmap->currentPixels;
    target.alpha = bitmap->currentAlpha;
    // Spans are addressed as row × availableWidth + column, with columns clipped to
    // 0..availableWidth and rows to 0..availableHeight.
    target.stride = availableWidth;
    target.rows = availableHeight;
    target.highlightColour = Rgb888ToRgb565(style.highlightColour);

    // The fitted string is laid out, not the record's text, so the measured width matches the cut
    // and the scale that the fitting left on the face.
    TextLayout layout(fonts, -1);
    if (!layout.Layout(fitted.data(), static_cast<int32_t>(fitted.size())))
        return false;
    const int32_t x0 = AlignTextX(availableWidth, layout.rtl(), *this, layout.GetWidth(), g);
    const int32_t y0 = AlignTextY(availableHeight, *this, 2 * g + LineHeightOf(fonts));
    for (const Pass& pass : Passes(g))
    {
        // The colour is set once for each pass; the highlight colour is chosen per glyph through
        // useHighlight.
        target.colour = Rgb888ToRgb565(pass.fill ? style.textColour : style.outlineColour);
        uint32_t id = 0;
        int glyphX = 0, glyphY = 0, index = 0, advance = 0;
        while (layout.NextGlyph(id, glyphX, glyphY, index, advance))
        {
            // Only the fill shows the highlight: an outline in the highlight colour would swallow it.
            target.useHighlight = pass.fill && Selected(*this, index);
            // The face is read again for each glyph because the layout moves currentFace as it
            // falls back between face groups.
            const FontFace& face = *fonts->currentFace;
            // DrawOutlineGlyph reads the face's glyph slot, so the glyph is loaded first, and a
            // glyph that fails to load is skipped. Both passes use the same origin because the
            // unshifted stroke already reaches g beyond the plain glyph.
            if (FT_Load_Glyph(face.face, id, FT_LOAD_NO_BITMAP) == 0)
                DrawOutlineGlyph(canvas.Glyphs().Context(), face, glyphX + x0, glyphY + y0 + g, pass.outline,
                                 target);
        }
    }
    return true;
}

// The selection is an x range relative to the record's x, widened to 64 bits so the sums cannot
// overflow. With x 10 and a selection of 5..15, columns 15 to 24 are highlighted.
bool EditText::IsHighlighted(int32_t targetX) const
{
    return int64_t{x} + selectionStartX <= targetX && targetX < int64_t{x} + selectionEndX;
}

// Equal points mean an empty selection.
bool EditTextMultiLine::IsHighlightedAt(int32_t px, int32_t py) const
{
    if (selectionStart == selectionEnd)
        return false;
    return SelectionContains(selectionStart, selectionEnd, px, py);
}

// On one line the x range is half-open. Over several lines, the first line is selected from
// start.x on, the last line up to end.x, and every line between them in full. With start (30, 0)
// and end (10, 40): (50, 0) and (5, 40) are in, (10, 40) is not, and any point with y 20 is in.
bool SelectionContains(TextPoint start, TextPoint end, int32_t px, int32_t py)
{
    if (start.y == end.y)
        return py == start.y && start.x <= px && px < end.x;
    return (py == start.y && px >= start.x) || (py == end.y && px < end.x) || (start.y < py && py < end.y);
}

// With availableWidth 100, lineWidth 60 and g 2: start gives 2, end gives toEnd = 38, and centre
// gives (100 − 60) / 2 = 20, with g ignored. In right-to-left text, start and end swap.
int32_t AlignTextX(int32_t availableWidth, bool rtl, const BaseText& text, int32_t lineWidth, int32_t g)
{
    if (availableWidth == 0)
        return 0;
    const int32_t toEnd = availableWidth - lineWidth - g;
    switch (text.alignment & 0x0F)
    {
    case 0:
    case 1:
    case 4:
        return rtl ? toEnd : g;
    case 2:
        return rtl ? g : toEnd;
    case 3:
        return (availableWidth - lineWidth) / 2;
    default:
        return toEnd;
    }
}

// With availableHeight 40 and blockHeight 24: top gives 0, centre gives 8 and bottom gives 16. The
// result is negative when the block is taller than the space.
int32_t AlignTextY(int32_t availableHeight, const BaseText& text, int32_t blockHeight)
{
    if (availableHeight == 0)
        return 0;
    switch (text.alignment >> 4)
    {
    case 1:
        return 0;
    case 0:
    case 3:
        return (availableHeight - blockHeight) / 2;
    default:
        return availableHeight - blockHeight;
    }
}

void DrawGlyph(Canvas& canvas, const Glyph& glyph, int32_t x, int32_t y, uint16_t colour,
               const ClipRect* clip)
{
    // A glyph with an empty bitmap has no coverage; nothing is drawn on a canvas without pixels.
    if (glyph.coverage == nullptr || canvas.pixels == nullptr)
        return;
    // Kept in 64 bits so that a pen near the int32 limits plus the glyph offset cannot wrap.
    const int64_t gx = int64_t{x} + glyph.left;
    const int64_t gy = int64_t{y} + glyph.top;
    // Nothing is drawn outside the surface, whatever the clip says.
    const ClipRect area = canvas.ClipToSurface(clip);
    if (gx + glyph.width <= area.left || gx >= area.right || gy + glyph.rows <= area.top || gy >= area.bottom)
        return;
    // Only the visible part is walked. A glyph at gy = −3 with area.top 0 starts at row 3.
    const auto firstRow = static_cast<int32_t>(std::max<int64_t>(0, area.top - gy));
    const auto endRow = static_cast<int32_t>(std::min<int64_t>(glyph.rows, area.bottom - gy));
    const auto firstColumn = static_cast<int32_t>(std::max<int64_t>(0, area.left - gx));
    const auto endColumn = static_cast<int32_t>(std::min<int64_t>(glyph.width, area.right - gx));
    // The pixel index of the next column comes from the canvas through ColumnStep, and IndexOf
    // gives the row's first visible pixel.
    const ptrdiff_t step = canvas.ColumnStep();
    for (int32_t r = firstRow; r < endRow; ++r)
    {
        const uint8_t* coverage = glyph.coverage + static_cast<size_t>(r) * static_cast<size_t>(glyph.width);
        size_t at = canvas.IndexOf(static_cast<int32_t>(gx + firstColumn), static_cast<int32_t>(gy + r));
        for (int32_t c = firstColumn; c < endColumn; ++c, at += step)
        {
            // Levels 1..16 are blended; level 0 leaves the pixel and its alpha untouched.
            if (coverage[c] != 0)
                PlotLevel(canvas.pixels[at], canvas.alpha ? canvas.alpha + at : nullptr, colour, coverage[c]);
        }
    }
}

} // namespace graphics
