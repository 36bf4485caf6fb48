/*
 * Checks layout requests, hands shaping to the HarfBuzz engine, and keeps the last result in three
 * parallel vectors that the getters copy out. layoutChars clears the old result before anything
 * else, so a refused or failed call leaves an empty result. Shape appends one StoreGlyph per glyph
 * and one StoreEnd, and layoutChars then checks that exactly glyphCount + 1 position pairs exist.
 * The copy functions write without bounds checks, so their arrays must be sized from
 * getGlyphCount.
 */
#include "libs/graphics/text/LayoutEngine.h"

#include "libs/graphics/text/HarfBuzzLayoutEngine.h"

#include <algorithm>

namespace graphics::le
{

std::unique_ptr<LayoutEngine> LayoutEngine::layoutEngineFactory(const LEFontInstance* fontInstance,
                                                                le_int32 scriptCode, le_int32 languageCode,
                                                                LEErrorCode& success)
{
    if (LE_FAILURE(success))
        return nullptr;
    return HarfBuzzLayoutEngine::Create(fontInstance, scriptCode, languageCode, success);
}

le_int32 LayoutEngine::layoutChars(const LEUnicode chars[], le_int32 offset, le_int32 count, le_int32 max,
                                   bool rightToLeft, float x, float y, LEErrorCode& success)
{
    // The reset comes before the status check, so a call that arrives already failed still leaves
    // no stale result behind.
    reset();
    if (LE_FAILURE(success))
        return 0;
    // Written as count > max - offset so offset + count cannot overflow; for example, offset 3,
    // count 5, max 7 is refused because 5 > 4.
    if (chars == nullptr || offset < 0 || count < 0 || max < 0 || offset > max || count > max - offset)
    {
        success = LE_ILLEGAL_ARGUMENT_ERROR;
        return 0;
    }
    Shape(chars, offset, count, max, rightToLeft, x, y, success);
    if (LE_FAILURE(success))
    {
        reset();
        return 0;
    }
    // Shape must end with exactly one StoreEnd after its glyphs; 3 glyphs need 8 floats, and any
    // other count drops the result as an internal error.
    if (m_positions.size() != 2 * (m_glyphs.size() + 1))
    {
        success = LE_INTERNAL_ERROR;
        reset();
        return 0;
    }
    return getGlyphCount();
}

namespace
{

// Copies a result array into the caller's; a null destination is refused unless there is nothing to
// copy.
template <typename T> void CopyOut(const std::vector<T>& from, T* to, LEErrorCode& success)
{
    if (LE_FAILURE(success))
        return;
    if (to == nullptr && !from.empty())
    {
        success = LE_ILLEGAL_ARGUMENT_ERROR;
        return;
    }
    // With a null destination this is reached only when from is empty, so nothing is written.
    std::copy(from.begin(), from.end(), to);
}

} // namespace

void LayoutEngine::getGlyphs(LEGlyphID glyphs[], LEErrorCode& success) const
{
    CopyOut(m_glyphs, glyphs, success);
}

void LayoutEngine::getCharIndices(le_int32 charIndices[], LEErrorCode& success) const
{
    CopyOut(m_charIndices, charIndices, success);
}

void LayoutEngine::getGlyphPositions(float positions[], LEErrorCode& success) const
{
    CopyOut(m_positions, positions, success);
}

void LayoutEngine::reset()
{
    m_glyphs.clear();
    m_charIndices.clear();
    m_positions.clear();
}

void LayoutEngine::StoreGlyph(LEGlyphID glyph, le_int32 charIndex, float x, float y)
{
    m_glyphs.push_back(glyph);
    m_charIndices.push_back(charIndex);
    m_positions.push_back(x);
    m_positions.push_back(y);
}

void LayoutEngine::StoreEnd(float x, float y)
{
    m_positions.push_back(x);
    m_positions.push_back(y);
}

} // namespace graphics::le
