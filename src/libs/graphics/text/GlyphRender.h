#pragma once

#include "libs/graphics/text/FontFace.h"
#include "libs/graphics/text/Glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <cstdint>
#include <vector>

namespace graphics
{

class FontSet;

// What glyph rendering needs besides the face: the FreeType library and stroker, which come with the
// drawing target and are not owned, and the coverage scratch buffer that every rendering reuses.
struct RenderContext
{
    FT_Library library = nullptr;
    FT_Stroker stroker = nullptr;
    // After RenderGlyph: the glyph's width x rows coverage levels; meaningful until the next render.
    std::vector<uint8_t> coverage;
};

// The destination of the direct path: a 16-bit surface (and its alpha plane) the spans blend into.
struct SpanTarget
{
    uint16_t* pixels = nullptr;
    // Levels 0..16 in the layout of the pixels, or null.
    uint8_t* alpha = nullptr;
    // The pen's pixel column.
    int32_t originX = 0;
    // The surface row of outline y = 0.
    int32_t baselineY = 0;
    // Pixels per row, also the width clip.
    int32_t stride = 0;
    // The height clip.
    int32_t rows = 0;
    uint16_t colour = 0;
    uint16_t highlightColour = 0;
    uint8_t useHighlight = 0;
};

// The largest glyph bitmap the renderer makes, in pixels per side and in total. Larger glyphs (a
// broken font, an absurd stroke) are refused rather than clipped.
constexpr int32_t kMaxGlyphSide = 4096;
constexpr int64_t kMaxGlyphArea = int64_t{1} << 20;

// Loads the glyph from the face at its current size, strokes it when outlineWidth > 0, fills the
// glyph's metrics and leaves its coverage in context.coverage. False when the glyph cannot be
// rendered: a load error, a bitmap glyph, a failed stroke or a bitmap beyond the limits above.
bool RenderGlyph(RenderContext& context, const FontFace& face, uint32_t glyphIndex, int outlineWidth,
                 Glyph& glyph);

// Clears the glyph's width x rows coverage in context.coverage and renders the outline into it; the
// outline's y = 0 lies on row `baseline` of the line box.
void RenderCoverage(RenderContext& context, const FT_Outline& outline, int baseline, const Glyph& glyph);

// Draws the glyph loaded in the face's slot (FT_LOAD_NO_BITMAP) into the target with its pen at x and
// its line box top at y, stroked with radius outlineWidth when that is positive.
void DrawOutlineGlyph(RenderContext& context, const FontFace& face, int x, int y, int outlineWidth,
                      SpanTarget& target);

// Renders the outline with direct spans into the target.
void RenderOutlineSpans(FT_Library library, const FT_Outline& outline, SpanTarget& target);

// The advance in pixels of the current face's '.'.
int GetDotAdvance(const FontSet& fontSet);

} // namespace graphics
