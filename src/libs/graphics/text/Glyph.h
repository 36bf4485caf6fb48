#pragma once

#include <cstdint>

namespace graphics
{

// A rendered glyph. The position of its bitmap is relative to the pen: x of the pen plus left, and
// the top of the line box plus top. The fields are wide enough for any glyph the renderer accepts.
struct Glyph
{
    uint32_t glyphIndex = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    // width x rows coverage levels 0..16, row after row; null when the bitmap is empty.
    const uint8_t* coverage = nullptr;
    int32_t advance = 0;
    int32_t faceId = 0;
    int32_t pixelSize = 0;
    // 0 for the plain glyph, w > 0 for the glyph stroked with a radius of w pixels.
    int32_t outlineWidth = 0;
};

// A glyph cache entry's identity. Sizes and outline widths are kept whole: sizes from 256 up do not
// share an entry with their low byte.
struct GlyphKey
{
    uint32_t glyphIndex = 0;
    int32_t faceId = 0;
    int32_t pixelSize = 0;
    int32_t outlineWidth = 0;

    bool operator==(const GlyphKey&) const = default;
};

} // namespace graphics
