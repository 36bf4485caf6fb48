#pragma once

#include "libs/graphics/canvas/ClipRect.h"
#include "libs/graphics/text/LineTable.h"
#include "libs/graphics/text/TextLayout.h"

#include <cstdint>

namespace graphics
{

class Bitmap;
class Canvas;
struct Glyph;

// A piece of text to draw: where, in which style, aligned how, with which characters highlighted.
// The records do not own their text, line tables or bitmap: the owning widget keeps them alive while
// the record is drawn. A canvas selects the style's font set, size and text style and calls Draw.
//
// Alignment: the low nibble is horizontal (0, 1, 4 start; 2 end; 3 centre; any other right), the high
// nibble vertical (1 top; 0, 3 centre; any other bottom).
class BaseText
{
public:
    BaseText() = default;
    BaseText(const BaseText&) = default;
    BaseText& operator=(const BaseText&) = default;
    virtual ~BaseText() = default;

    // Draws within the clip, aligned in the available box (0 = no alignment on that axis). False when
    // the text cannot be laid out.
    virtual bool Draw(Canvas& canvas, const ClipRect* clip, int32_t availableWidth, int32_t availableHeight,
                      int32_t pixelSize);

    const char16_t* text = nullptr;
    int32_t length = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t style = 0;
    int32_t measureHint = 64;
    uint8_t alignment = 0;
    // Characters highlightStart <= i < highlightEnd are drawn in the highlight colour; -1 for none.
    int32_t highlightStart = -1;
    int32_t highlightEnd = -1;
};

class SingleLineText : public BaseText
{
public:
    bool Draw(Canvas& canvas, const ClipRect* clip, int32_t availableWidth, int32_t availableHeight,
              int32_t pixelSize) override;
    // Whether a glyph drawn at target column x is selected.
    virtual bool IsHighlighted(int32_t x) const;
};

// Lines given by a line table whose line i lies at i x pitch.
class MultiLineText : public SingleLineText
{
public:
    MultiLineText() = default;
    // Keeps the base fields; no line table.
    explicit MultiLineText(const SingleLineText& other) : SingleLineText(other) {}

    bool Draw(Canvas& canvas, const ClipRect* clip, int32_t availableWidth, int32_t availableHeight,
              int32_t pixelSize) override;
    // Whether the glyph at (x, y) in layout coordinates is selected.
    virtual bool IsHighlightedAt(int32_t x, int32_t y) const;

    int32_t lineCount = 0;
    const LineRecord* lines = nullptr;
    const LineSegment* segments = nullptr;
};

// One line fitted to the available width (cut with dots and squeezed) and rendered into its own
// bitmap, which the owning widget shows.
class ScratchedText : public SingleLineText
{
public:
    ScratchedText() = default;
    // Keeps the base fields; no bitmap.
    explicit ScratchedText(const SingleLineText& other) : SingleLineText(other) {}

    bool Draw(Canvas& canvas, const ClipRect* clip, int32_t availableWidth, int32_t availableHeight,
              int32_t pixelSize) override;

    Bitmap* bitmap = nullptr;
};

// One line with a selection given as an x range relative to x.
class EditText : public SingleLineText
{
public:
    bool IsHighlighted(int32_t targetX) const override;

    int32_t selectionStartX = 0;
    int32_t selectionEndX = 0;
};

// Lines with a selection from one point to another (upper, or on one line left, first).
class EditTextMultiLine : public MultiLineText
{
public:
    bool IsHighlightedAt(int32_t x, int32_t y) const override;

    TextPoint selectionStart;
    TextPoint selectionEnd;
};

// The horizontal offset of a line of width lineWidth in the available width, for the text's
// alignment and the paragraph's direction, with outline width g.
int32_t AlignTextX(int32_t availableWidth, bool rtl, const BaseText& text, int32_t lineWidth, int32_t g);
// The vertical offset of a block of the height in the available height, for the text's alignment.
int32_t AlignTextY(int32_t availableHeight, const BaseText& text, int32_t blockHeight);
// Blends a cached glyph in an RGB565 colour into the canvas surface with the glyph's pen at x and its
// line top at y, within the clip and the surface.
void DrawGlyph(Canvas& canvas, const Glyph& glyph, int32_t x, int32_t y, uint16_t colour,
               const ClipRect* clip);
// Whether (x, y) lies in the selection from start to end.
bool SelectionContains(TextPoint start, TextPoint end, int32_t x, int32_t y);

} // namespace graphics
