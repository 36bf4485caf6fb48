#pragma once

#include <cstdint>

namespace graphics
{

class FontSet;

// How a text is drawn: colours are 0xRRGGBB.
struct TextStyle
{
    uint32_t textColour = 0;
    // Stroke radius of the outline pass; no outline when 0 or when outlineOff is set.
    uint8_t outlineWidth = 0;
    uint32_t outlineColour = 0;
    uint32_t highlightColour = 0;
    uint8_t outlineOff = 0;

    int OutlineWidth() const { return outlineOff ? 0 : outlineWidth; }
};

// What a canvas keeps for one style handle: the font set and size a text is laid out with, how it is
// drawn, and the background colour of selected text (0xRRGGBB).
struct CanvasStyle
{
    FontSet* fontSet = nullptr;
    int32_t pixelSize = 16;
    TextStyle text;
    uint32_t selectionColour = 0;
};

} // namespace graphics
