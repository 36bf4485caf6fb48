/*
 * Maps a run's relative character indices to glyphs and back by linear scans of charIndices, which
 * follow visual order and so need not be sorted.
 */
#include "libs/graphics/text/TextRun.h"

namespace graphics
{

int32_t TextRun::GlyphOfChar(int32_t relative) const
{
    for (int32_t j = 0; j < glyphCount; ++j)
    {
        if (charIndices[j] == relative)
            return j;
    }
    return -1;
}

int32_t TextRun::ClusterGlyph(int32_t relative) const
{
    int32_t best = -1;
    for (int32_t j = 0; j < glyphCount; ++j)
    {
        const int32_t c = charIndices[j];
        if (c == relative)
            return j;
        // A character with no glyph of its own takes the first glyph met with the largest index
        // below it: for indices 0 and 2, character 1 gives the glyph of 0.
        if (c < relative && (best < 0 || c > charIndices[best]))
            best = j;
    }
    return best;
}

int32_t TextRun::ClusterEnd(int32_t j) const
{
    const int32_t c = charIndices[j];
    // The smallest index above glyph j's, or charCount: indices 0, 2, 5 in a run of 7 give 2 for
    // glyph 0 and 7 for glyph 5.
    int32_t end = charCount;
    for (int32_t i = 0; i < glyphCount; ++i)
    {
        if (charIndices[i] > c && charIndices[i] < end)
            end = charIndices[i];
    }
    return end;
}

} // namespace graphics
