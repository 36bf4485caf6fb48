#pragma once

#include "libs/graphics/text/LayoutEngine.h"
#include "libs/graphics/text/LineTable.h"
#include "libs/graphics/text/TextRun.h"

#include <unicode/ubidi.h>
#include <unicode/uscript.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace graphics
{

class FontSet;

struct TextPoint
{
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const TextPoint&) const = default;
};

// Shapes a UTF-16 text for one font set and pixel size into runs of positioned glyphs: the
// paragraph (or each line) is split into bidirectional runs, each of those into script runs, and
// each script run is shaped with the first face group that has all its glyphs; a run that no group
// covers whole is cut into pieces that are shaped on their own.
//
// The edge flag atLeadingEdge of the caret and hit-test queries: true is the leading edge of the
// character at the index (its left side in a left-to-right run, its right side in a right-to-left
// one), false the trailing edge of the character before it. Index 0 is always the leading edge of
// the first character.
//
// A layout changes the font set's pixel size, cursors and current face, so layouts of one font set
// must not run at the same time.
class TextLayout
{
public:
    using EngineFactory = std::unique_ptr<le::LayoutEngine> (*)(const le::LEFontInstance*,
                                                                le::le_int32 script, le::le_int32 language,
                                                                le::LEErrorCode&);

    // pixelSize -1 keeps the font set's size. The engine factory is replaceable for tests.
    TextLayout(FontSet* fontSet, int32_t pixelSize,
               EngineFactory engineFactory = &le::LayoutEngine::layoutEngineFactory);
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Drops all runs, the line infos and the direction.
    void Clear();
    // Lays the text out as one line. False on a bidi or shaping error (the runs are then unusable).
    bool Layout(const char16_t* text, int32_t length);
    // Lays out a text already broken into lines: line i at y = i * pitch. The bidi levels are resolved
    // once for the whole text; each line is reordered on its own.
    bool LayoutLines(const LineRecord* lines, const LineSegment* segments, int32_t lineCount, int32_t pitch,
                     const char16_t* text, int32_t length);

    // The pen after the last run less the pen before the first.
    int GetWidth() const;
    // The next glyph in layout order, making its run's face current; false (and rewound) after the
    // last.
    bool NextGlyph(uint32_t& glyph, int& x, int& y, int& charIndex, int& advance);
    TextPoint GetCaretPos(int32_t index, bool atLeadingEdge) const;
    // The character edge nearest to x on a single line.
    int32_t HitTest(int x, bool& atLeadingEdge) const;
    // The character edge nearest to (x, y) in a multi-line layout whose lines are aligned by the low
    // nibble of the alignment byte within the available width.
    int32_t HitTestLines(int x, int y, bool& atLeadingEdge, const LineRecord* lines, int32_t lineCount,
                         uint8_t alignment, int32_t pitch, int32_t availableWidth) const;
    bool IsRtlAt(int32_t index, bool atLeadingEdge) const;
    // The advance of the character's first glyph; 0 for a removed glyph or a character without one.
    int GetCharAdvance(int32_t index) const;

    // The direction of the paragraph's first run.
    bool rtl() const { return m_rtl; }
    const std::vector<TextRun>& runs() const { return m_runs; }
    const std::vector<LineInfo>& lineInfos() const { return m_lineInfos; }
    FontSet* fontSet() const { return m_fontSet; }

private:
    struct CharRange
    {
        int32_t start;
        int32_t count;
    };
    struct Attempt;

    void Rewind();
    bool Fail();
    void LayoutBidiRuns(UBiDi* bidi, int32_t lineStart, int32_t lineLength, int32_t y);
    int LayoutScriptRuns(int32_t start, int32_t length, bool rtl, int penX, int32_t y);
    int ShapeScriptRun(UScriptCode script, bool rtl, CharRange range, int penX, int32_t y);
    bool ShapeWithFallback(UScriptCode script, bool rtl, CharRange range, int penX, int32_t y,
                           bool overBudget, int& advance, std::vector<CharRange>& pieces);
    bool Shape(UScriptCode script, bool rtl, CharRange range, int penX, int32_t y, Attempt& attempt);
    int Accept(const Attempt& attempt, bool rtl, CharRange range);
    void MakeRunFaceCurrent(const TextRun& run);

    std::vector<TextRun> m_runs;
    std::vector<LineInfo> m_lineInfos;
    FontSet* m_fontSet;
    int32_t m_pixelSize;
    EngineFactory m_engineFactory;
    bool m_rtl = false;
    size_t m_runCursor = 0;
    int32_t m_glyphCursor = 0;

    // The text being laid out and the errors met so far.
    const char16_t* m_text = nullptr;
    int32_t m_length = 0;
    UErrorCode m_bidiStatus = U_ZERO_ERROR;
    le::LEErrorCode m_engineStatus = le::LE_NO_ERROR;
    // Characters handed to the engine for the script run being shaped.
    int64_t m_shapedChars = 0;
};

} // namespace graphics
