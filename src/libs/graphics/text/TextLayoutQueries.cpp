// What a finished layout answers: width, glyphs, carets and hit tests.
#include "libs/graphics/text/FontSet.h"
#include "libs/graphics/text/TextLayout.h"

#include <algorithm>

namespace graphics
{

namespace
{

// The caret at glyph j's leading or trailing edge: its left pen position, or the one after it.
TextPoint CaretAt(const TextRun& run, int32_t j, bool atLeadingEdge)
{
    // In a right-to-left run the leading edge of a character is its right side, which is the pen
    // position after the glyph; in a left-to-right run the trailing edge is. For example, a
    // left-to-right glyph 2 asked for its trailing edge gives X(3).
    const bool after = run.rtl ? atLeadingEdge : !atLeadingEdge;
    const int32_t i = after ? j + 1 : j;
    return {run.X(i), run.Y(i)};
}

// The edge of glyph j (spanning left..right on screen) that x is nearest to; the midpoint counts as
// the right half.
int32_t EdgeOfGlyph(const TextRun& run, int32_t j, int x, int left, int right, bool& atLeadingEdge)
{
    // The midpoint is rounded down by integer division: left 10 and right 15 give 12, and x = 12
    // already counts as the right half.
    const int middle = (left + right) / 2;
    const int32_t character = run.firstChar + run.charIndices[j];
    if (x < middle)
    {
        // The left half is the leading edge of this character in a left-to-right run; in a
        // right-to-left run it is the trailing edge, reported as the index after the glyph's
        // cluster.
        atLeadingEdge = !run.rtl;
        return run.rtl ? run.firstChar + run.ClusterEnd(j) : character;
    }
    // The right half is the leading edge of this character in a right-to-left run; in a
    // left-to-right run it is the trailing edge after the cluster.
    atLeadingEdge = run.rtl;
    if (run.rtl)
        return character;
    // A removed glyph after this one stands for a character merged into it.
    if (j + 1 < run.glyphCount && run.glyphs[j + 1] == le::kFillerGlyph)
        return run.firstChar + run.charIndices[j + 1] + 1;
    return run.firstChar + run.ClusterEnd(j);
}

} // namespace

int TextLayout::GetWidth() const
{
    // No runs means width 0. Otherwise the width uses pixel-truncated pen positions, so it can be
    // a pixel off the summed float advances.
    if (m_runs.empty())
        return 0;
    return m_runs.back().X(m_runs.back().glyphCount) - m_runs.front().X(0);
}

bool TextLayout::NextGlyph(uint32_t& glyph, int& x, int& y, int& charIndex, int& advance)
{
    // Runs without glyphs are passed over here, so an empty run never yields a glyph.
    while (m_runCursor < m_runs.size() && m_glyphCursor >= m_runs[m_runCursor].glyphCount)
    {
        ++m_runCursor;
        m_glyphCursor = 0;
    }
    if (m_runCursor >= m_runs.size())
    {
        Rewind();
        return false;
    }
    const TextRun& run = m_runs[m_runCursor];
    // Glyph ids belong to their run's face, so the face is made current before the glyph is handed
    // out.
    MakeRunFaceCurrent(run);
    const int32_t i = m_glyphCursor++;
    glyph = run.glyphs[i];
    x = run.X(i);
    y = run.Y(i);
    charIndex = run.charIndices[i] + run.firstChar;
    // The advance is the difference of truncated pen positions, not the engine's float advance.
    advance = run.X(i + 1) - x;
    return true;
}

void TextLayout::MakeRunFaceCurrent(const TextRun& run)
{
    if (m_fontSet == nullptr ||
        (m_fontSet->currentFace != nullptr && m_fontSet->currentFace->id == run.faceId))
        return;
    const FontSet::GroupList& groups = m_fontSet->faceGroups;
    // The face groups are searched from the last one back, so if several groups start with the
    // run's face, the last of them is used. Empty groups and groups with a null first face are
    // skipped. With no match, the current face stays as it is.
    const auto match =
        std::find_if(groups.rbegin(), groups.rend(),
                     [&run](const FontSet::FaceGroup& group) {
                         return !group.empty() && group.front() != nullptr && group.front()->id == run.faceId;
                     });
    if (match != groups.rend())
        m_fontSet->MakeCurrent(*match);
}

TextPoint TextLayout::GetCaretPos(int32_t index, bool atLeadingEdge) const
{
    if (index == 0)
        atLeadingEdge = true;
    // A trailing edge looks at the character before: index 5 with atLeadingEdge false looks for
    // character 4.
    const int32_t wanted = atLeadingEdge ? index : index - 1;
    for (const TextRun& run : m_runs)
    {
        if (!run.Holds(wanted))
            continue;
        // A character merged into a cluster takes its cluster's first glyph. A result of -1 lets
        // the search go on in later runs.
        const int32_t j = run.ClusterGlyph(wanted - run.firstChar);
        if (j >= 0)
            return CaretAt(run, j, atLeadingEdge);
    }
    // When no run places character 0, the caret falls back to the first run's own first character.
    if (index == 0 && !m_runs.empty())
    {
        const TextRun& first = m_runs.front();
        const int32_t j = first.GlyphOfChar(0);
        if (j >= 0)
            return CaretAt(first, j, true);
    }
    return {};
}

int32_t TextLayout::HitTest(int x, bool& atLeadingEdge) const
{
    // The first glyph whose span holds x wins, so at a shared boundary the earlier glyph in run
    // order takes the hit.
    x = std::max(0, std::min(x, GetWidth()));
    for (const TextRun& run : m_runs)
    {
        for (int32_t j = 0; j < run.glyphCount; ++j)
        {
            const int left = run.X(j);
            const int right = run.X(j + 1);
            if (left <= x && x <= right)
                return EdgeOfGlyph(run, j, x, left, right, atLeadingEdge);
        }
    }
    // Without glyphs the result is index 0 with the trailing flag.
    atLeadingEdge = false;
    return 0;
}

int32_t TextLayout::HitTestLines(int x, int y, bool& atLeadingEdge, const LineRecord* lines,
                                 int32_t lineCount, uint8_t alignment, int32_t pitch,
                                 int32_t availableWidth) const
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    atLeadingEdge = false;
    // Lines are shifted by the room left of them when they are aligned to the paragraph's end;
    // centred lines are not shifted.
    const bool endAligned = ((alignment & 0x0F) == 2) != m_rtl;
    int lastLineY = 0;
    for (const TextRun& run : m_runs)
    {
        if (run.glyphCount > 0)
            lastLineY = run.Y(run.glyphCount - 1);
    }

    int offset = 0;
    int lineY = 0;
    int32_t lineNumber = -1;
    for (const TextRun& run : m_runs)
    {
        for (int32_t j = 0; j < run.glyphCount; ++j)
        {
            const int glyphY = run.Y(j);
            if (lineNumber < 0 || glyphY != lineY)
            {
                ++lineNumber;
                lineY = glyphY;
                // A y below the last line is pulled onto it, so a point under the text hits the
                // last line.
                if (lineY == lastLineY && y > lineY)
                    y = lineY;
                // Lines sit at multiples of the pitch; a line without characters has no glyphs.
                const int32_t record = pitch > 0 ? lineY / pitch : lineNumber;
                const int32_t width =
                    lines != nullptr && record >= 0 && record < lineCount ? lines[record].lineWidth : 0;
                if (endAligned)
                    offset = availableWidth - width;
                if (lineY <= y && y <= lineY + pitch)
                    x = std::max(offset, std::min(x, offset + std::max(width, 0)));
            }
            const int left = offset + run.X(j);
            const int right = offset + run.X(j + 1);
            if (left <= x && x <= right && lineY <= y && y <= lineY + pitch)
                return EdgeOfGlyph(run, j, x, left, right, atLeadingEdge);
        }
    }
    return 0;
}

bool TextLayout::IsRtlAt(int32_t index, bool atLeadingEdge) const
{
    // Index 0 always looks at its own character; a trailing edge elsewhere looks at the character
    // before. A character in no run reads as left-to-right.
    const int32_t looked = index != 0 && !atLeadingEdge ? index - 1 : index;
    for (const TextRun& run : m_runs)
    {
        if (run.Holds(looked))
            return run.rtl;
    }
    return false;
}

int TextLayout::GetCharAdvance(int32_t index) const
{
    for (const TextRun& run : m_runs)
    {
        if (!run.Holds(index))
            continue;
        const int32_t j = run.GlyphOfChar(index - run.firstChar);
        // Only the first run holding the character is used.
        if (j < 0 || run.glyphs[j] == le::kFillerGlyph)
            return 0;
        return run.X(j + 1) - run.X(j);
    }
    return 0;
}

} // namespace graphics
