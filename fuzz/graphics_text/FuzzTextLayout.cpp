// Lays out arbitrary UTF-16 text (lone surrogates, control characters, long runs of any script) as
// one line or broken into lines, walks its glyphs through the glyph cache and asks every query.
//
// Input: byte 0 holds options (bits 0-5 the pixel size less 4, bit 6 outlined glyphs, bit 7 lines),
// byte 1 the line length when broken into lines; the rest is the text, two bytes a unit.
#include "libs/graphics/text/GlyphCache.h"
#include "libs/graphics/text/TextLayout.h"
#include "support/TestFonts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

struct Fixture
{
    tv::test::TestFonts fonts{{tv::test::kDejaVuSans, tv::test::kLohitDevanagari},
                              {tv::test::kDejaVuSansBold}};
    graphics::GlyphCache cache{fonts.Library(), fonts.Stroker()};
};

// Lines of `lineLength` characters, each one segment, with the last character of each line dropped
// as a break would drop a space.
void BreakIntoLines(int32_t length, int32_t lineLength, std::vector<graphics::LineRecord>& lines,
                    std::vector<graphics::LineSegment>& segments)
{
    for (int32_t start = 0; start < length; start += lineLength)
    {
        const int32_t end = std::min(length, start + std::max(1, lineLength - 1));
        segments.push_back({static_cast<int16_t>(start), static_cast<int16_t>(end)});
        lines.push_back({1, 0});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    const int pixelSize = 4 + (options & 0x3F);
    const int outline = (options & 0x40) ? 1 : 0;
    const int32_t lineLength = 1 + data[1] % 40;
    // Line segments hold 16-bit indices.
    std::vector<char16_t> text(std::min<size_t>((size - 2) / 2, 30000));
    if (!text.empty())
        std::memcpy(text.data(), data + 2, text.size() * sizeof(char16_t));
    const auto length = static_cast<int32_t>(text.size());

    graphics::FontSet& set = fixture->fonts.Set();
    graphics::TextLayout layout(&set, pixelSize);
    std::vector<graphics::LineRecord> lines;
    std::vector<graphics::LineSegment> segments;
    bool laidOut = false;
    if (options & 0x80)
    {
        BreakIntoLines(length, lineLength, lines, segments);
        laidOut = layout.LayoutLines(lines.data(), segments.data(), static_cast<int32_t>(lines.size()),
                                     pixelSize, text.data(), length);
    }
    else
    {
        laidOut = layout.Layout(text.data(), length);
    }
    if (!laidOut)
        return 0;

    uint32_t glyph = 0;
    int x = 0, y = 0, index = 0, advance = 0;
    int drawn = 0;
    while (layout.NextGlyph(glyph, x, y, index, advance))
    {
        if (drawn++ < 64)
            fixture->cache.GetGlyph(glyph, set, pixelSize, outline);
    }
    const int width = layout.GetWidth();
    bool leading = false;
    for (int32_t i = 0; i <= length; i += std::max(1, length / 16))
    {
        layout.GetCaretPos(i, true);
        layout.GetCaretPos(i, false);
        layout.IsRtlAt(i, false);
        layout.GetCharAdvance(i);
    }
    for (int hx = -5; hx <= width + 5; hx += std::max(1, width / 16))
    {
        layout.HitTest(hx, leading);
        if (!lines.empty())
            layout.HitTestLines(hx, hx, leading, lines.data(), static_cast<int32_t>(lines.size()), options,
                                pixelSize, width);
    }
    return 0;
}
