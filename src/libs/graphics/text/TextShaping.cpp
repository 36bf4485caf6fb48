// Shaping of one script run with font fallback.
#include "libs/graphics/text/FontSet.h"
#include "libs/graphics/text/TextLayout.h"

#include <algorithm>

namespace graphics
{

struct TextLayout::Attempt
{
    std::unique_ptr<le::LayoutEngine> engine;
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> charIndices;

    bool HasMissing() const { return std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end(); }
};

namespace
{

// Cutting shapes the rest of a run again after every gap, which costs the square of its length when a
// run has many gaps. Once the characters shaped for one script run exceed this many times its length,
// the remaining pieces are taken as the first group shapes them, gaps and all.
constexpr int64_t kShapingBudgetPerCharacter = 64;
constexpr int64_t kShapingBudgetMinimum = 64 * 1024;

// Finds the first range of missing glyphs. Fills `boundaries` with the glyph that starts the range
// and, when the range ends before the run does, the glyph after it. True when nothing is missing.
// A missing glyph inside a cluster starts the range at the cluster's first glyph, so that every
// piece cut at the boundaries is smaller than the run.
bool FindMissingRange(const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& charIndices,
                      std::vector<size_t>& boundaries)
{
    bool missing = false;
    bool first = true;
    int32_t previousChar = 0;
    size_t clusterStart = 0;
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        if (glyphs[i] == le::kFillerGlyph)
            continue;
        const bool startsCluster = first || charIndices[i] != previousChar;
        first = false;
        previousChar = charIndices[i];
        if (startsCluster)
        {
            clusterStart = i;
            if (glyphs[i] == 0 && !missing)
            {
                boundaries.push_back(i);
                missing = true;
            }
            else if (glyphs[i] != 0 && missing)
            {
                boundaries.push_back(i);
                return false;
            }
        }
        else if (glyphs[i] == 0 && !missing)
        {
            boundaries.push_back(clusterStart);
            missing = true;
        }
    }
    return !missing;
}

// The character range (relative to the run) of each glyph range cut at the boundaries, in glyph
// order. A glyph's cluster reaches up to the next character that starts a cluster, so characters
// merged into a cluster go with it. False when the cut gives no piece smaller than the run or
// pieces that overlap: shaping them again would not end.
bool CutPieces(const std::vector<int32_t>& charIndices, std::vector<size_t> boundaries, int32_t charCount,
               std::vector<std::pair<int32_t, int32_t>>& pieces)
{
    std::vector<int32_t> clusterStarts(charIndices);
    std::sort(clusterStarts.begin(), clusterStarts.end());
    clusterStarts.erase(std::unique(clusterStarts.begin(), clusterStarts.end()), clusterStarts.end());
    const auto clusterEnd = [&](int32_t c)
    {
        const auto next = std::upper_bound(clusterStarts.begin(), clusterStarts.end(), c);
        return next == clusterStarts.end() ? charCount : *next;
    };

    boundaries.push_back(charIndices.size());
    size_t previous = 0;
    for (const size_t boundary : boundaries)
    {
        if (boundary == 0)
            continue;
        int32_t low = charIndices[previous];
        int32_t high = low;
        for (size_t i = previous; i < boundary; ++i)
        {
            low = std::min(low, charIndices[i]);
            high = std::max(high, clusterEnd(charIndices[i]));
        }
        low = std::max(low, 0);
        high = std::min(high, charCount);
        if (low >= high || high - low >= charCount)
            return false;
        pieces.emplace_back(low, high);
        previous = boundary;
    }
    std::vector<std::pair<int32_t, int32_t>> sorted(pieces);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
    {
        if (sorted[i].first < sorted[i - 1].second)
            return false;
    }
    return !pieces.empty();
}

} // namespace

int TextLayout::ShapeScriptRun(UScriptCode script, bool rtl, CharRange range, int penX, int32_t y)
{
    if (m_fontSet == nullptr || m_fontSet->fallbackGroups.empty())
        return 0;
    // Pieces of a cut run wait here, the next one last; each is shaped from the first group again.
    std::vector<CharRange> pending{range};
    std::vector<CharRange> pieces;
    int total = 0;
    m_shapedChars = 0;
    const int64_t budget = std::max(kShapingBudgetMinimum, kShapingBudgetPerCharacter * range.count);
    while (!pending.empty())
    {
        const CharRange next = pending.back();
        pending.pop_back();
        pieces.clear();
        int advance = 0;
        if (!ShapeWithFallback(script, rtl, next, penX + total, y, m_shapedChars > budget, advance, pieces))
            return 0;
        total += advance;
        pending.insert(pending.end(), pieces.rbegin(), pieces.rend());
    }
    return total;
}

// Phase A tries the fallback groups in order and takes the first that has every glyph. Phase B tries
// them from the last to the first; one that has a leading part or a trailing part of the run cuts it
// into pieces (returned in `pieces`, to be shaped on their own). Phase C tries the last-resort groups.
// A run that no group shapes is dropped. Over the budget the first group's attempt is taken as it is.
// False only on a shaping error.
bool TextLayout::ShapeWithFallback(UScriptCode script, bool rtl, CharRange range, int penX, int32_t y,
                                   bool overBudget, int& advance, std::vector<CharRange>& pieces)
{
    FontSet& fonts = *m_fontSet;
    const FontSet::GroupList& groups = fonts.fallbackGroups;
    Attempt attempt;

    fonts.fallbackCursor = 0;
    fonts.MakeCurrent(groups[0]);
    for (;;)
    {
        if (!Shape(script, rtl, range, penX, y, attempt))
            return false;
        if (!attempt.HasMissing() || overBudget)
        {
            advance = Accept(attempt, rtl, range);
            return true;
        }
        if (++fonts.fallbackCursor == groups.size())
            break;
        fonts.MakeCurrent(groups[fonts.fallbackCursor]);
    }

    fonts.fallbackCursor = 0;
    fonts.reverseCursor = groups.size();
    fonts.MakeCurrent(groups.back());
    for (;;)
    {
        if (!Shape(script, rtl, range, penX, y, attempt))
            return false;
        std::vector<size_t> boundaries;
        if (FindMissingRange(attempt.glyphs, attempt.charIndices, boundaries))
        {
            advance = Accept(attempt, rtl, range);
            return true;
        }
        const bool wholeRunMissing = boundaries.size() == 1 && boundaries[0] == 0;
        std::vector<std::pair<int32_t, int32_t>> cut;
        if (!wholeRunMissing && CutPieces(attempt.charIndices, boundaries, range.count, cut))
        {
            for (const auto& [low, high] : cut)
                pieces.push_back({range.start + low, high - low});
            return true;
        }
        if (--fonts.reverseCursor == 0)
        {
            fonts.reverseCursor = groups.size();
            break;
        }
        fonts.MakeCurrent(groups[fonts.reverseCursor - 1]);
    }

    const FontSet::GroupList& lastResort = fonts.lastResortGroups;
    if (lastResort.empty())
        return true;
    fonts.lastResortCursor = 0;
    fonts.MakeCurrent(lastResort[0]);
    for (;;)
    {
        if (!Shape(script, rtl, range, penX, y, attempt))
            return false;
        if (!attempt.HasMissing())
        {
            advance = Accept(attempt, rtl, range);
            return true;
        }
        if (++fonts.lastResortCursor == lastResort.size())
        {
            fonts.lastResortCursor = 0;
            return true;
        }
        fonts.MakeCurrent(lastResort[fonts.lastResortCursor]);
    }
}

bool TextLayout::Shape(UScriptCode script, bool rtl, CharRange range, int penX, int32_t y, Attempt& attempt)
{
    attempt.engine.reset();
    attempt.glyphs.clear();
    attempt.charIndices.clear();
    m_shapedChars += range.count;
    attempt.engine = m_engineFactory(m_fontSet, script, 0, m_engineStatus);
    if (!attempt.engine || le::LE_FAILURE(m_engineStatus))
    {
        if (le::LE_SUCCESS(m_engineStatus))
            m_engineStatus = le::LE_MEMORY_ALLOCATION_ERROR;
        return false;
    }
    const le::le_int32 count =
        attempt.engine->layoutChars(m_text, range.start, range.count, m_length, rtl, static_cast<float>(penX),
                                    static_cast<float>(y), m_engineStatus);
    if (le::LE_FAILURE(m_engineStatus) || count < 0)
        return false;
    attempt.glyphs.resize(static_cast<size_t>(count));
    attempt.charIndices.resize(static_cast<size_t>(count));
    attempt.engine->getGlyphs(attempt.glyphs.data(), m_engineStatus);
    attempt.engine->getCharIndices(attempt.charIndices.data(), m_engineStatus);
    return le::LE_SUCCESS(m_engineStatus);
}

int TextLayout::Accept(const Attempt& attempt, bool rtl, CharRange range)
{
    TextRun run;
    run.glyphCount = static_cast<int32_t>(attempt.glyphs.size());
    run.glyphs = attempt.glyphs;
    run.charIndices = attempt.charIndices;
    run.positions.resize(2 * (attempt.glyphs.size() + 1));
    attempt.engine->getGlyphPositions(run.positions.data(), m_engineStatus);
    run.firstChar = range.start;
    run.rtl = rtl;
    run.charCount = range.count;
    run.faceId = m_fontSet->currentFace ? m_fontSet->currentFace->id : 0;
    const int advance = run.X(run.glyphCount) - run.X(0);
    m_runs.push_back(std::move(run));
    return advance;
}

} // namespace graphics
