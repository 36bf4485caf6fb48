#pragma once

#include "libs/graphics/text/LEFontInstance.h"

#include <cstdint>
#include <vector>

namespace graphics
{

// One shaped run of a layout: its glyphs in visual order, the character of each, and the pen
// positions before each glyph and after the last.
struct TextRun
{
    // Glyph ids of the run's face; 0 is a missing glyph, le::kFillerGlyph a removed one.
    std::vector<uint32_t> glyphs;
    // Relative to firstChar. A glyph with the same index as the one before belongs to its cluster.
    std::vector<int32_t> charIndices;
    // glyphCount + 1 (x, y) pairs in pixels; y is the line's y.
    std::vector<float> positions;
    int32_t glyphCount = 0;
    int32_t firstChar = 0;
    bool rtl = false;
    int32_t charCount = 0;
    // The face the run was shaped with; 0 when there was none.
    int32_t faceId = 0;

    // Pen position i, truncated to pixels.
    int X(int32_t i) const { return static_cast<int>(positions[2 * static_cast<size_t>(i)]); }
    int Y(int32_t i) const { return static_cast<int>(positions[2 * static_cast<size_t>(i) + 1]); }

    bool Holds(int32_t index) const { return index >= firstChar && index - firstChar < charCount; }
    // The first glyph of the character (relative index), or -1.
    int32_t GlyphOfChar(int32_t relative) const;
    // The first glyph of the cluster that holds the character (relative index), or -1: a character
    // merged into a cluster (a ligature's second letter, a surrogate's low half) has no glyph of its
    // own.
    int32_t ClusterGlyph(int32_t relative) const;
    // The relative index of the first character after glyph j's cluster.
    int32_t ClusterEnd(int32_t j) const;
};

} // namespace graphics
