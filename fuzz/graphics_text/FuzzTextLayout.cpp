// Lays out arbitrary UTF-16 text (lone surrogates, control characters, long runs of any script) as
// one line or broken into lines, walks its glyphs through the glyph cache and asks every query; then
// draws it as the text widgets do: one line, broken into lines by the canvas, and scratched into a
// bitmap, on an 800 x 480 surface.
//
// Input: byte 0 holds options (bits 0-5 the pixel size less 4, bit 6 outlined glyphs, bit 7 lines),
// byte 1 the line length when broken into lines; the rest is the text, two bytes a unit.
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/graphics/canvas/TextObjects.h"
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
    graphics::Canvas canvas{fonts.Library(), fonts.Stroker()};
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(800 * 480);
    graphics::SurfaceRecord surface{800, 480, pixels.data(), 1};
};

// Draws the text as one line, broken into lines by the canvas and scratched into a bitmap, with the
// style's size and outline, aligned by the option bits.
void DrawText(Fixture& fixture, const std::vector<char16_t>& text, int pixelSize, int outline, uint8_t options)
{
    graphics::Canvas& canvas = fixture.canvas;
    if (canvas.pixels == nullptr)
        canvas.AttachSurface(&fixture.surface);
    graphics::CanvasStyle style;
    style.fontSet = &fixture.fonts.Set();
    style.pixelSize = pixelSize;
    style.text.textColour = 0xFFFFFF;
    style.text.outlineColour = outline ? 0x0000FF : 0;
    style.text.highlightColour = 0xFF0000;
    canvas.SetStyle(1, style);
    // Long texts are laid out above; drawing a few hundred characters reaches every path of it.
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), 300));
    const graphics::ClipRect clip{10, 10, 790, 470};

    graphics::SingleLineText line;
    line.text = text.data();
    line.length = length;
    line.style = 1;
    line.alignment = options & 0x33;
    line.highlightStart = 1;
    line.highlightEnd = 3;
    canvas.DrawText(line, &clip, 780, 40);

    graphics::MultiLineText lines;
    static_cast<graphics::SingleLineText&>(lines) = line;
    std::vector<graphics::LineRecord> records;
    std::vector<graphics::LineSegment> segments;
    if (canvas.BreakLines(lines, records, segments, 1, 200 + options))
    {
        lines.lineCount = static_cast<int32_t>(records.size());
        lines.lines = records.data();
        lines.segments = segments.data();
        canvas.DrawText(lines, nullptr, 200 + options, 480);
    }

    graphics::Bitmap scratch;
    graphics::ScratchedText scratched(line);
    scratched.bitmap = &scratch;
    scratched.Draw(canvas, nullptr, 120, 30, pixelSize);
}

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
    DrawText(*fixture, text, pixelSize, outline, options);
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
