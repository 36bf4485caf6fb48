#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

// The types and the font interface of the layout engine the text layout shapes with. The engine
// reads its font through LEFontInstance; our engines shape with the FreeType face behind it.
namespace graphics::le
{

using le_int32 = int32_t;
using le_uint32 = uint32_t;
using LEGlyphID = uint32_t;
using LEUnicode = char16_t;
using LEUnicode32 = uint32_t;

enum LEErrorCode
{
    LE_NO_ERROR = 0,
    LE_ILLEGAL_ARGUMENT_ERROR = 1,
    LE_MEMORY_ALLOCATION_ERROR = 7,
    LE_INDEX_OUT_OF_BOUNDS_ERROR = 8,
    LE_NO_LAYOUT_ERROR = 16,
    LE_INTERNAL_ERROR = 17,
};

inline bool LE_SUCCESS(LEErrorCode code)
{
    return code <= LE_NO_ERROR;
}
inline bool LE_FAILURE(LEErrorCode code)
{
    return code > LE_NO_ERROR;
}

// A point in pixels; y grows downwards.
struct LEPoint
{
    float fX = 0;
    float fY = 0;
};

// The glyph id of a character the layout engine removed (the second half of a ligature, say).
constexpr LEGlyphID kFillerGlyph = 0xFFFF;

class LEFontInstance
{
public:
    virtual ~LEFontInstance() = default;

    // The face the engine shapes with: the font's current face, at its current size.
    virtual FT_Face getFreeTypeFace() const = 0;
    // The glyph of a code point in the current face; 0 when it has none.
    virtual LEGlyphID mapCharToGlyph(LEUnicode32 ch) const = 0;
    // The advance of a glyph of the current face at its current size, in pixels.
    virtual void getGlyphAdvance(LEGlyphID glyph, LEPoint& advance) const = 0;
};

} // namespace graphics::le
