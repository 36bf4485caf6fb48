#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace graphics
{

// One face of a font set. The FreeType face is opened and owned by whoever builds the font set.
struct FontFace
{
    FT_Face face = nullptr;
    int32_t reserved = 0;
    // Pixels; written by FontSet::SetPixelSize.
    int32_t lineHeight = 0;
    // The pixel size last set on the face; 0 after a failed size change.
    int32_t pixelSize = 0;
    // Set when the face's horizontal scale was changed by a size request: the next SetPixelSize then
    // sets the size even if it has not changed.
    uint32_t sizeRequested = 0;
    // Glyph cache keys and text runs name a face by this id, unique within its font set.
    int32_t id = 0;
};

} // namespace graphics
