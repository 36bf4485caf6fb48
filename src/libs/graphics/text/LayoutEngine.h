#pragma once

#include "libs/graphics/text/LEFontInstance.h"

#include <memory>
#include <vector>

namespace graphics::le
{

// Shapes one run of text for one font and script into positioned glyphs. The base keeps the result
// of the last layoutChars; an implementation fills it with StoreGlyphs.
//
// The result reads as the text layout expects it: glyphs in visual order (left to right, also for a
// right-to-left run), each with the index of its character relative to the run's offset, and
// glyphCount + 1 pen positions in pixels, the last being the pen after the run.
class LayoutEngine
{
public:
    // The engine that shapes the script (an ICU UScriptCode) with the font's current face. Language
    // 0 is the script's default language system. Null with an error code when it cannot be made.
    static std::unique_ptr<LayoutEngine> layoutEngineFactory(const LEFontInstance* fontInstance,
                                                             le_int32 scriptCode, le_int32 languageCode,
                                                             LEErrorCode& success);

    virtual ~LayoutEngine() = default;
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Shapes chars[offset .. offset + count) with chars[0 .. max) as context, starting at pen (x, y).
    // Returns the glyph count; 0 with an error code for bad arguments or a failed shaping.
    le_int32 layoutChars(const LEUnicode chars[], le_int32 offset, le_int32 count, le_int32 max,
                         bool rightToLeft, float x, float y, LEErrorCode& success);

    le_int32 getGlyphCount() const { return static_cast<le_int32>(m_glyphs.size()); }
    // Each copies into an array the caller sizes: glyphCount entries, or 2 * (glyphCount + 1) floats
    // (x, y pairs) for the positions.
    void getGlyphs(LEGlyphID glyphs[], LEErrorCode& success) const;
    void getCharIndices(le_int32 charIndices[], LEErrorCode& success) const;
    void getGlyphPositions(float positions[], LEErrorCode& success) const;

    // Forgets the last result.
    void reset();

protected:
    LayoutEngine() = default;

    // Shapes the validated range and stores the result with StoreGlyph and StoreEnd.
    virtual void Shape(const LEUnicode chars[], le_int32 offset, le_int32 count, le_int32 max,
                       bool rightToLeft, float x, float y, LEErrorCode& success) = 0;

    void StoreGlyph(LEGlyphID glyph, le_int32 charIndex, float x, float y);
    // The pen position after the last glyph.
    void StoreEnd(float x, float y);

private:
    std::vector<LEGlyphID> m_glyphs;
    std::vector<le_int32> m_charIndices;
    std::vector<float> m_positions;
};

} // namespace graphics::le
