/*
 * Turns FreeType glyph outlines into pixels in two ways. RenderGlyph sizes a glyph box from the
 * slot metrics and fills the context's shared coverage buffer with 17-level coverage for the
 * cache. DrawOutlineGlyph rasterises the slot that is already loaded straight into an RGB565 span
 * target. Both go through RenderSpans with a direct anti-aliased raster callback. Both stroke with
 * the context's single stroker, which StrokeSlot sets again on each call. The coverage buffer only
 * grows, and each render overwrites it.
 */
#include "libs/graphics/text/GlyphRender.h"

#include "libs/common/debug/Log.h"
#include "libs/graphics/text/BlendRgb565.h"
#include "libs/graphics/text/FontSet.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace graphics
{

namespace
{

struct GlyphDeleter
{
    void operator()(FT_GlyphRec_* glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

// The slot's glyph stroked on its outside with radius w pixels, or null.
GlyphPtr StrokeSlot(FT_Stroker stroker, FT_GlyphSlot slot, int w)
{
    // The stroker radius is in 26.6 units, so w = 2 becomes 128.
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(w) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(slot, &raw) != 0)
        return nullptr;
    // On success the glyph is replaced by its border; on failure FreeType either leaves it (not an
    // outline) or has freed it and cleared the pointer.
    FT_Glyph_StrokeBorder(&raw, stroker, false, true);
    GlyphPtr stroked(raw);
    // Anything that is not an outline after stroking cannot be rasterised here, and it is released
    // by the pointer.
    if (!stroked || stroked->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    return stroked;
}

struct CoverageSpans
{
    const Glyph* glyph;
    uint8_t* coverage;
    int baseline;
};

void SpanToCoverage(int y, int count, const FT_Span* spans, void* user)
{
    const auto& data = *static_cast<const CoverageSpans*>(user);
    const Glyph& glyph = *data.glyph;
    // FreeType span rows count upward from the baseline, while coverage rows count down from the
    // box top. With baseline 16, top 4 and y 11, the row is 0.
    const int row = data.baseline - glyph.top - y - 1;
    if (row < 0 || row >= glyph.rows)
        return;
    uint8_t* line = data.coverage + static_cast<size_t>(row) * static_cast<size_t>(glyph.width);
    for (int i = 0; i < count; ++i)
    {
        const int column = spans[i].x - glyph.left;
        // A span that reaches outside the box horizontally is dropped whole, not cut.
        if (column < 0 || column + spans[i].len > glyph.width)
            continue;
        std::memset(line + column, CoverageLevel(spans[i].coverage), spans[i].len);
    }
}

void SpanToSurface(int y, int count, const FT_Span* spans, void* user)
{
    const auto& target = *static_cast<const SpanTarget*>(user);
    // Rows count down from baselineY; rows outside 0..rows are skipped.
    const int row = target.baselineY - y;
    if (row < 0 || row >= target.rows)
        return;
    const uint16_t colour = target.useHighlight ? target.highlightColour : target.colour;
    const size_t rowStart = static_cast<size_t>(row) * static_cast<size_t>(target.stride);
    for (int i = 0; i < count; ++i)
    {
        // Full coverage 255 gives level 16. Coverage below 16 gives level 0 and is skipped, since
        // (15 × 17) >> 8 = 0.
        const uint8_t level = CoverageLevel(spans[i].coverage);
        if (level == 0)
            continue;
        const int64_t start = int64_t{target.originX} + spans[i].x;
        const int64_t first = std::max<int64_t>(0, start);
        // Columns are clipped to 0..stride, in 64 bits so the origin plus the span cannot wrap.
        const int64_t end = std::min<int64_t>(target.stride, start + spans[i].len);
        for (int64_t p = first; p < end; ++p)
        {
            const size_t at = rowStart + static_cast<size_t>(p);
            PlotLevel(target.pixels[at], target.alpha ? target.alpha + at : nullptr, colour, level);
        }
    }
}

void RenderSpans(FT_Library library, const FT_Outline& outline, FT_SpanFunc callback, void* user)
{
    FT_Raster_Params params{};
    // The direct flag hands spans to the callback instead of writing a FreeType bitmap; the
    // anti-aliasing flag makes the spans carry coverage.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
    params.gray_spans = callback;
    params.user = user;
    FT_Outline_Render(library, const_cast<FT_Outline*>(&outline), &params);
}

} // namespace

bool RenderGlyph(RenderContext& context, const FontFace& face, uint32_t glyphIndex, int outlineWidth,
                 Glyph& glyph)
{
    // A negative outline width renders the plain glyph.
    const int w = std::max(outlineWidth, 0);
    glyph.glyphIndex = glyphIndex;
    if (face.face == nullptr || FT_Load_Glyph(face.face, glyphIndex, FT_LOAD_NO_BITMAP) != 0)
        return false;
    const FT_GlyphSlot slot = face.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    // 26.6 values shift arithmetically (floor); sizes are counted in 64 bits so that a broken font or
    // an absurd stroke cannot wrap them before the limit check.
    const FT_Glyph_Metrics& metrics = slot->metrics;
    int64_t width = metrics.width >> 6;
    // One row is added to the height. A height of 672 (10.5 pixels) floors to 10 and gives 11
    // rows.
    int64_t rows = (metrics.height >> 6) + 1;
    int64_t left = metrics.horiBearingX >> 6;
    // top is measured down from the line top, placed pixelSize above the baseline. With pixelSize
    // 16 and a bearing of 12, top is 4.
    const int64_t top = int64_t{face.pixelSize} - (metrics.horiBearingY >> 6);
    if (w > 0)
    {
        left -= w;
        width += 2 * int64_t{w};
        rows += 2 * int64_t{w};
    }
    // Boxes that are negative, empty, too large or placed too far off are logged and refused
    // before any buffer is sized.
    if (width < 0 || rows < 1 || width > kMaxGlyphSide || rows > kMaxGlyphSide ||
        width * rows > kMaxGlyphArea || std::abs(left) > kMaxGlyphSide || std::abs(top) > kMaxGlyphSide)
    {
        LOG_ERROR(common::debug::channels::Bitmap, "Glyph %u of face %d: %dx%d pixels at (%d, %d) refused") %
            glyphIndex % face.id % width % rows % left % top;
        return false;
    }
    glyph.width = static_cast<int32_t>(width);
    glyph.rows = static_cast<int32_t>(rows);
    glyph.left = static_cast<int32_t>(left);
    glyph.top = static_cast<int32_t>(top);
    glyph.advance = static_cast<int32_t>(slot->advance.x >> 6);

    if (w == 0)
    {
        RenderCoverage(context, slot->outline, face.pixelSize, glyph);
        return true;
    }
    const GlyphPtr stroked = StrokeSlot(context.stroker, slot, w);
    if (!stroked)
        return false;
    // The baseline of pixelSize + w moves the stroke down by w, so its top edge lands on row 0 of
    // the grown box.
    RenderCoverage(context, reinterpret_cast<FT_OutlineGlyph>(stroked.get())->outline, face.pixelSize + w,
                   glyph);
    return true;
}

void RenderCoverage(RenderContext& context, const FT_Outline& outline, int baseline, const Glyph& glyph)
{
    const size_t size = static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows);
    // The buffer only grows and is zeroed for the current size, so rows that no span touches stay
    // 0.
    if (context.coverage.size() < size)
        context.coverage.resize(size);
    std::fill_n(context.coverage.begin(), size, uint8_t{0});
    if (size == 0)
        return;
    CoverageSpans data{&glyph, context.coverage.data(), baseline};
    RenderSpans(context.library, outline, SpanToCoverage, &data);
}

void DrawOutlineGlyph(RenderContext& context, const FontFace& face, int x, int y, int outlineWidth,
                      SpanTarget& target)
{
    // Uses whatever glyph the caller loaded into the face's slot.
    if (face.face == nullptr || face.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    target.originX = x;
    // The baseline lies pixelSize below y, matching the line-top convention of cached glyphs.
    target.baselineY = face.pixelSize + y;
    if (outlineWidth <= 0)
    {
        RenderOutlineSpans(context.library, face.face->glyph->outline, target);
        return;
    }
    // The border is not shifted: it reaches outlineWidth pixels beyond the plain glyph on every side.
    const GlyphPtr stroked = StrokeSlot(context.stroker, face.face->glyph, outlineWidth);
    if (stroked)
        RenderOutlineSpans(context.library, reinterpret_cast<FT_OutlineGlyph>(stroked.get())->outline,
                           target);
}

void RenderOutlineSpans(FT_Library library, const FT_Outline& outline, SpanTarget& target)
{
    // A target without pixels, or with no columns or rows, is left untouched.
    if (target.pixels == nullptr || target.stride <= 0 || target.rows <= 0)
        return;
    RenderSpans(library, outline, SpanToSurface, &target);
}

// Gives the advance of the current face's glyph for this character in whole pixels, truncated
// toward zero. It is 0 when there is no face or the glyph fails to load.
int GetDotAdvance(const FontSet& fontSet)
{
    le::LEPoint advance;
    fontSet.getGlyphAdvance(fontSet.mapCharToGlyph(0x2E), advance);
    return static_cast<int>(advance.fX);
}

} // namespace graphics
