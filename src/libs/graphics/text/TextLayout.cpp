/*
 * Turns UTF-16 text into positioned glyph runs. UBiDi splits a paragraph or a line into
 * directional runs in visual order, ScriptRun splits each of those by script, and ShapeScriptRun
 * shapes each script run and returns its advance, so the next run starts where the previous one
 * ended. Layout treats the text as one line at y 0. LayoutLines places line i at y = i * pitch and
 * records the characters skipped between lines in m_lineInfos. Both record ICU and engine failures
 * in m_bidiStatus and m_engineStatus, and rewind the read cursors only on success.
 */
#include "libs/graphics/text/TextLayout.h"

#include "libs/common/debug/Log.h"
#include "libs/graphics/text/FontSet.h"
#include "libs/graphics/text/ScriptRun.h"

#include <algorithm>

namespace graphics
{

namespace
{

struct BidiCloser
{
    // Lets BidiPtr close the UBiDi object on every return path.
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// The paragraph object for the text with the default direction taken from its first strong
// character; null with the status set on failure.
BidiPtr OpenParagraph(const char16_t* text, int32_t length, UErrorCode& status)
{
    // Sized for the whole text up front. UBIDI_DEFAULT_LTR falls back to left-to-right when the
    // text has no strong character.
    BidiPtr bidi(ubidi_openSized(length, 0, &status));
    if (U_FAILURE(status))
        return nullptr;
    ubidi_setPara(bidi.get(), text, length, UBIDI_DEFAULT_LTR, nullptr, &status);
    if (U_FAILURE(status))
        return nullptr;
    return bidi;
}

} // namespace

TextLayout::TextLayout(FontSet* fontSet, int32_t pixelSize, EngineFactory engineFactory)
    : m_fontSet(fontSet), m_pixelSize(pixelSize), m_engineFactory(engineFactory)
{
}

// Drops every result of the previous layout, including the first-line direction, and puts the
// cursors back at the start.
void TextLayout::Clear()
{
    m_runs.clear();
    m_lineInfos.clear();
    m_rtl = false;
    Rewind();
}

void TextLayout::Rewind()
{
    m_runCursor = 0;
    m_glyphCursor = 0;
}

bool TextLayout::Layout(const char16_t* text, int32_t length)
{
    Clear();
    // The font size is set before the arguments are checked, so even a refused call leaves the
    // font set at this layout's size; -1 leaves the size unchanged.
    if (m_fontSet != nullptr && m_pixelSize != -1)
        m_fontSet->SetPixelSize(m_pixelSize);
    if (length < 0 || (text == nullptr && length > 0))
        return false;
    // A null text is only accepted with length 0, and it becomes an empty string so that ICU gets
    // a non-null pointer.
    m_text = text ? text : u"";
    m_length = length;
    m_bidiStatus = U_ZERO_ERROR;
    m_engineStatus = le::LE_NO_ERROR;

    // If the paragraph cannot be opened, m_bidiStatus already holds the failure, and the check
    // below returns false.
    if (BidiPtr paragraph = OpenParagraph(m_text, length, m_bidiStatus))
        LayoutBidiRuns(paragraph.get(), 0, length, 0);
    if (U_FAILURE(m_bidiStatus) || le::LE_FAILURE(m_engineStatus))
        return false;
    Rewind();
    return true;
}

bool TextLayout::LayoutLines(const LineRecord* lines, const LineSegment* segments, int32_t lineCount,
                             int32_t pitch, const char16_t* text, int32_t length)
{
    Clear();
    if (m_fontSet != nullptr && m_pixelSize != -1)
        m_fontSet->SetPixelSize(m_pixelSize);
    if (length < 0 || (text == nullptr && length > 0) || lineCount < 0 ||
        (lineCount > 0 && (lines == nullptr || segments == nullptr)))
        return false;
    m_text = text ? text : u"";
    m_length = length;
    m_bidiStatus = U_ZERO_ERROR;
    m_engineStatus = le::LE_NO_ERROR;

    const BidiPtr paragraph = OpenParagraph(m_text, length, m_bidiStatus);
    if (!paragraph)
        return false;
    // k indexes the shared segment array; each line consumes its segmentCount entries in turn.
    size_t k = 0;
    const LineSegment* previousLast = nullptr;
    int32_t previousY = 0;
    for (int32_t i = 0; i < lineCount; ++i)
    {
        // The product is formed in 64 bits and then narrowed to the row's y.
        const auto y = static_cast<int32_t>(static_cast<int64_t>(i) * pitch);
        const size_t count = lines[i].segmentCount;
        // A line without segments consumes no segments, records no gap and does not become
        // previousLast.
        if (count == 0)
            continue;
        const LineSegment& first = segments[k];
        const LineSegment& last = segments[k + count - 1];
        k += count;
        const int32_t start = first.start;
        // The last line runs to the end of the text, so characters after its last segment are
        // still laid out.
        const int32_t end = i == lineCount - 1 ? length : last.end;
        // A gap between the previous line's end and this start is attached to the previous line
        // with an inclusive last character: an end of 10 and a start of 11 give {10, 10,
        // previousY}.
        if (previousLast != nullptr && previousLast->end != start)
            m_lineInfos.push_back({previousLast->end, start - 1, previousY});
        previousLast = &last;
        previousY = y;
        if (start < 0 || start > end || end > length)
        {
            LOG_ERROR(common::debug::channels::Bitmap,
                      "Line %d runs from %d to %d in a text of %d characters") %
                i % start % end % length;
            return false;
        }
        // An empty line has nothing to reorder or shape.
        if (start == end)
            continue;
        // ubidi_setLine takes offsets into the paragraph, but the line's runs report offsets
        // relative to the line; LayoutBidiRuns therefore adds lineStart.
        BidiPtr line(ubidi_openSized(end - start, 0, &m_bidiStatus));
        if (U_SUCCESS(m_bidiStatus))
            ubidi_setLine(paragraph.get(), start, end, line.get(), &m_bidiStatus);
        if (U_SUCCESS(m_bidiStatus))
            LayoutBidiRuns(line.get(), start, end - start, y);
        if (U_FAILURE(m_bidiStatus) || le::LE_FAILURE(m_engineStatus))
            return false;
    }
    Rewind();
    return true;
}

void TextLayout::LayoutBidiRuns(UBiDi* bidi, int32_t lineStart, int32_t lineLength, int32_t y)
{
    // A line in one direction is a single run, so runs are not counted.
    const UBiDiDirection direction = ubidi_getDirection(bidi);
    if (direction != UBIDI_MIXED)
    {
        const bool rtl = direction == UBIDI_RTL;
        // y 0 marks the first line, which decides the layout's direction.
        if (y == 0)
            m_rtl = rtl;
        LayoutScriptRuns(lineStart, lineLength, rtl, 0, y);
        return;
    }
    const int32_t runCount = ubidi_countRuns(bidi, &m_bidiStatus);
    // The pen starts at 0 on every line and is in pixels.
    int penX = 0;
    for (int32_t i = 0; i < runCount && U_SUCCESS(m_bidiStatus); ++i)
    {
        int32_t start = 0;
        int32_t length = 0;
        // Visual runs come from left to right, with start relative to the line.
        const bool rtl = ubidi_getVisualRun(bidi, i, &start, &length) == UBIDI_RTL;
        // The paragraph's direction is that of the run holding the line's first character.
        if (y == 0 && start == 0)
            m_rtl = rtl;
        penX += LayoutScriptRuns(lineStart + start, length, rtl, penX, y);
        if (le::LE_FAILURE(m_engineStatus))
            break;
    }
}

int TextLayout::LayoutScriptRuns(int32_t start, int32_t length, bool rtl, int penX, int32_t y)
{
    // The runs are gathered first because a right-to-left run places them in reverse.
    std::vector<std::pair<CharRange, UScriptCode>> scriptRuns;
    ScriptRun iterator(m_text, start, length);
    while (iterator.next())
    {
        scriptRuns.push_back(
            {{iterator.getScriptStart(), iterator.getScriptEnd() - iterator.getScriptStart()},
             iterator.getScriptCode()});
    }
    // Script runs are placed from left to right: in a right-to-left run the last one comes first.
    if (rtl)
        std::reverse(scriptRuns.begin(), scriptRuns.end());
    int advance = 0;
    for (const auto& [range, script] : scriptRuns)
    {
        // Each script run starts where the previous one ended: with penX 40 and advances 12 and
        // 30, the runs start at 40 and 52, and the call returns 42.
        advance += ShapeScriptRun(script, rtl, range, penX + advance, y);
        if (le::LE_FAILURE(m_engineStatus))
            return 0;
    }
    return advance;
}

} // namespace graphics
