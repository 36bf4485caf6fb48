// The canvas's text operations: layouts, measuring, line breaking and drawing text objects.
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/TextObjects.h"
#include "libs/graphics/text/TextLayout.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace graphics
{

namespace
{

// Closes the iterator on every return from Break.
struct BreakIteratorCloser
{
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// Breaks one text into lines for a font set and size.
class LineBreaker
{
public:
    LineBreaker(FontSet* fontSet, int32_t pixelSize, const char16_t* text, int32_t length, int32_t width)
        : m_layout(fontSet, pixelSize), m_text(text), m_length(length), m_width(width)
    {
    }

    bool Break(std::vector<LineRecord>& lines, std::vector<LineSegment>& segments)
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaks(
            ubrk_open(UBRK_LINE, "", m_text, m_length, &status));
        if (U_FAILURE(status))
            return false;
        int32_t start = 0;
        // Each pass emits one line: it walks the break opportunities after start and keeps the
        // last one whose text, without its trailing spaces, fits the width.
        do
        {
            int32_t end = start;
            int32_t contentEnd = start;
            int32_t lineWidth = 0;
            for (int32_t b = ubrk_following(breaks.get(), start); b != UBRK_DONE; b = ubrk_next(breaks.get()))
            {
                const int32_t content = TrimEnd(start, b);
                const int32_t w = Measure(start, content);
                // Once one opportunity fits, the first that overflows ends the line before it.
                if (w > m_width && end > start)
                    break;
                if (w > m_width)
                {
                    // A word wider than the line is cut after its last character that fits.
                    end = contentEnd = FitCharacters(start, content);
                    lineWidth = Measure(start, end);
                    break;
                }
                end = b;
                contentEnd = content;
                lineWidth = w;
                const int32_t rule = ubrk_getRuleStatus(breaks.get());
                // A hard break, such as a line feed, ends the line even when more would fit.
                if (rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT)
                    break;
            }
            // When no opportunity followed start, as for an empty text, the line runs to the end,
            // so an empty text yields one empty line of width 0.
            if (end == start)
                end = m_length;
            // The segment stops at the trimmed content while the next line starts at end, so
            // spaces and line feeds at a break belong to no line; the int16_t casts hold because
            // BreakLines rejects texts over 32767 units.
            segments.push_back({static_cast<int16_t>(start), static_cast<int16_t>(contentEnd)});
            lines.push_back({1, lineWidth});
            start = end;
        } while (start < m_length);
        return true;
    }

private:
    int32_t Measure(int32_t start, int32_t end)
    {
        // An empty range or a failed layout measures 0.
        if (end <= start || !m_layout.Layout(m_text + start, end - start))
            return 0;
        return m_layout.GetWidth();
    }

    // The end of [start, end) without the spaces and line feeds it ends with.
    int32_t TrimEnd(int32_t start, int32_t end) const
    {
        while (end > start)
        {
            int32_t before = end;
            UChar32 ch;
            // Steps back one whole code point, so a surrogate pair is tested as one character.
            U16_PREV(m_text, start, before, ch);
            if (!u_isUWhiteSpace(ch))
                break;
            end = before;
        }
        return end;
    }

    // The end of the longest run of whole characters from start that fits, at least one character.
    int32_t FitCharacters(int32_t start, int32_t end)
    {
        int32_t fits = start;
        // The first character is taken even when it alone is too wide, so every cut line advances
        // by at least one character.
        U16_FWD_1(m_text, fits, end);
        for (int32_t next = fits; next < end;)
        {
            U16_FWD_1(m_text, next, end);
            // Each candidate remeasures the prefix from start: if the width holds three characters
            // of "abcdef", the result is start + 3.
            if (Measure(start, next) > m_width)
                break;
            fits = next;
        }
        return fits;
    }

    TextLayout m_layout;
    const char16_t* m_text;
    int32_t m_length;
    int32_t m_width;
};

} // namespace

std::unique_ptr<TextLayout> Canvas::CreateTextLayout(uint32_t style) const
{
    const CanvasStyle& entry = Style(style);
    return std::make_unique<TextLayout>(entry.fontSet, entry.pixelSize);
}

int32_t Canvas::MeasureText(const BaseText& text) const
{
    const std::unique_ptr<TextLayout> layout = CreateTextLayout(text.style);
    if (!layout->Layout(text.text, text.length))
        return 0;
    return layout->GetWidth();
}

bool Canvas::BreakLines(const BaseText& text, std::vector<LineRecord>& lines,
                        std::vector<LineSegment>& segments, int32_t /*mode*/, int32_t width) const
{
    // Cleared first, so both outputs are empty whenever this returns false.
    lines.clear();
    segments.clear();
    if (text.length < 0 || text.length > INT16_MAX || (text.text == nullptr && text.length > 0))
        return false;
    const CanvasStyle& entry = Style(text.style);
    // A null text of length 0 is passed on as an empty string, which still yields one empty line.
    LineBreaker breaker(entry.fontSet, entry.pixelSize, text.text ? text.text : u"", text.length, width);
    if (breaker.Break(lines, segments))
        return true;
    lines.clear();
    segments.clear();
    return false;
}

bool Canvas::DrawText(BaseText& text, const ClipRect* clip, int32_t availableWidth, int32_t availableHeight)
{
    const CanvasStyle& entry = Style(text.style);
    // The style's font set and text style stay current after the call; Draw gets the canvas, whose
    // CurrentFontSet and CurrentTextStyle now return them.
    m_currentFontSet = entry.fontSet;
    m_currentTextStyle = entry.text;
    return text.Draw(*this, clip, availableWidth, availableHeight, entry.pixelSize);
}

} // namespace graphics
