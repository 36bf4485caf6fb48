// Text layout beside libraqm's, and glyph drawing through our glyph cache beside FreeType loading and
// rendering every glyph, on the same paragraphs and the same face, interleaved round by round with the
// order swapped every round. After every round the two sides' results are compared and the run fails
// loudly when they differ: the glyph ids of the layouts in visual order, the surfaces the glyphs were
// drawn on (each side its own, both starting from the same pixels), the coverage pixels fetched.
// Prints min and median of both sides and the ratios.
#include "../support/Interleaved.h"
#include "libs/graphics/text/BlendRgb565.h"
#include "libs/graphics/text/GlyphCache.h"
#include "libs/graphics/text/TextLayout.h"
#include "support/TestFonts.h"

#include <benchmark/benchmark.h>
#include <raqm.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Used for our layout, the glyph cache and the FreeType face alike; DrawUncached also uses it to
// put the baseline 16 pixels below each placed pen position.
constexpr int kPixelSize = 16;
// One 800 by 480 RGB565 surface; PlaceGlyphs wraps lines at 760 pixels so glyphs stay clear of the
// right edge.
constexpr int kSurfaceWidth = 800;
constexpr int kSurfaceHeight = 480;

struct Paragraph
{
    const char* name;
    std::u16string text;
};

// The benchmarks are registered with pointers into this array, which lives for the whole program.
const Paragraph kParagraphs[] = {
    {"latin", u"The quick brown fox jumps over the lazy dog while the navigation device recalculates the "
              u"route along the winding mountain pass, warning of a sharp bend ahead and of fuel stations "
              u"that close early on Sundays. Typography matters: AV, Wa, To, fluffy office affairs."},
    {"cyrillic", u"Съешь же ещё этих мягких французских булок, да выпей чаю. Навигатор пересчитывает маршрут "
                 u"по горному перевалу и предупреждает о крутом повороте впереди и о заправках, которые "
                 u"закрываются рано по воскресеньям."},
    {"greek", u"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Η συσκευή πλοήγησης υπολογίζει ξανά τη διαδρομή κατά "
              u"μήκος του ορεινού περάσματος και προειδοποιεί για απότομη στροφή μπροστά και για πρατήρια "
              u"καυσίμων που κλείνουν νωρίς τις Κυριακές."},
    {"arabic", u"نص حكيم له سر قاطع وذو شأن عظيم مكتوب على ثوب أخضر ومغلف بجلد أزرق. يعيد جهاز الملاحة "
               u"حساب المسار على طول الممر الجبلي ويحذر من منعطف حاد في الأمام ومن محطات الوقود التي تغلق "
               u"مبكرا يوم الأحد."},
    {"hebrew", u"דג סקרן שט בים מאוכזב ולפתע מצא חברה. מכשיר הניווט מחשב מחדש את המסלול לאורך מעבר ההרים "
               u"ומזהיר מפני עיקול חד לפנים ומפני תחנות דלק שנסגרות מוקדם בימי ראשון."},
    {"mixed", u"Route 66 (כביש 66) runs 3,940 km; المسافة ٣٩٤٠ كم. Next: Brücke → מנהרה → نفق, then "
              u"exit 12 towards Αθήνα and Москва. Speed 90 km/h, מהירות 90 קמ\"ש, السرعة ٩٠ كم/س."},
};

// Every benchmark runs exactly this many iterations, so each side records 300 samples per
// paragraph and per comparison.
constexpr int kRounds = 300;

// The cache is built from the fonts' library and stroker, so fonts must stay declared first:
// members are constructed in declaration order.
struct Fixture
{
    tv::test::TestFonts fonts{{tv::test::kDejaVuSans}};
    graphics::GlyphCache cache{fonts.Library(), fonts.Stroker()};
};

// Set in main to a Fixture on main's stack before any benchmark runs; only the benchmark functions
// use it.
Fixture* g_fixture = nullptr;

// Figures of one comparison of one paragraph.
struct Figures
{
    std::string paragraph;
    tv::bench::Interleaved rounds;
};

// One entry per paragraph and comparison, filled during the runs and printed by Report after the
// benchmark library shuts down.
std::vector<Figures> g_layout;
std::vector<Figures> g_drawing;
std::vector<Figures> g_fetching;

// The figures of this paragraph, made on first use.
Figures& FiguresOf(std::vector<Figures>& all, const std::string& paragraph)
{
    // A linear search is enough for six paragraphs; if a benchmark runs again, its samples go to
    // the same entry.
    for (Figures& figures : all)
        if (figures.paragraph == paragraph)
            return figures;
    // emplace_back may reallocate, so a reference from an earlier call on the same vector is valid
    // only until a new paragraph is added.
    return all.emplace_back(Figures{paragraph, {}});
}

template <typename T> void CheckSame(const T& ours, const T& base, const std::string& what)
{
    // The exception leaves the benchmark loop and reaches RunBenchmarks, which prints it; main
    // then returns 1 and prints no ratios.
    if (ours != base)
        throw std::runtime_error(what + ": ours and the baseline differ");
}

// Converts UTF-16 to code points for raqm_set_text, joining surrogate pairs: D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last position is passed
// through unchanged.
std::vector<uint32_t> Utf32(const std::u16string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// Both layouts end with the glyph ids in visual order copied out (removed glyphs left out).
std::vector<uint32_t> OurLayout(const std::u16string& text)
{
    // Our layout takes the UTF-16 text directly, so the conversion to UTF-32 is charged to neither
    // side.
    graphics::TextLayout layout(&g_fixture->fonts.Set(), kPixelSize);
    if (!layout.Layout(text.data(), static_cast<int32_t>(text.size())))
        throw std::runtime_error("our layout failed");
    std::vector<uint32_t> glyphs;
    for (const graphics::TextRun& run : layout.runs())
        for (int32_t i = 0; i < run.glyphCount; ++i)
            if (run.glyphs[static_cast<size_t>(i)] != graphics::le::kFillerGlyph)
                glyphs.push_back(run.glyphs[static_cast<size_t>(i)]);
    return glyphs;
}

std::vector<uint32_t> RaqmLayout(const std::vector<uint32_t>& text)
{
    // raqm gets only the first face of the set, so the comparison holds only for text that this
    // one face covers.
    raqm_t* rq = raqm_create();
    raqm_set_text(rq, text.data(), text.size());
    raqm_set_freetype_face(rq, g_fixture->fonts.Face(0).face);
    // Lets raqm find the paragraph direction from the text, as needed for the Arabic, Hebrew and
    // mixed paragraphs.
    raqm_set_par_direction(rq, RAQM_DIRECTION_DEFAULT);
    size_t count = 0;
    const raqm_glyph_t* laidOut = raqm_layout(rq) ? raqm_get_glyphs(rq, &count) : nullptr;
    std::vector<uint32_t> glyphs;
    for (size_t i = 0; laidOut != nullptr && i < count; ++i)
        glyphs.push_back(laidOut[i].index);
    // The glyph ids are copied out before raqm_destroy because laidOut points into the raqm
    // object; the object is destroyed before throwing, so a failed layout does not leak it.
    raqm_destroy(rq);
    if (laidOut == nullptr)
        throw std::runtime_error("raqm_layout failed");
    return glyphs;
}

void BM_Layout(benchmark::State& state, const Paragraph* paragraph)
{
    // Converted once, outside the rounds, so each baseline round does only the layout.
    const std::vector<uint32_t> utf32 = Utf32(paragraph->text);
    Figures& figures = FiguresOf(g_layout, paragraph->name);
    std::vector<uint32_t> ours, raqm;
    for (auto _ : state)
    {
        figures.rounds.Round(
            state, [&] { ours = OurLayout(paragraph->text); }, [&] { raqm = RaqmLayout(utf32); });
        // The comparison runs outside both timed calls.
        CheckSame(ours, raqm, std::string("layout of ") + paragraph->name);
    }
    figures.rounds.Report(state);
    // The glyph count comes from the last round; every round has to give the same count, or
    // CheckSame would have thrown.
    state.counters["glyphs"] = static_cast<double>(ours.size());
}

struct PlacedGlyph
{
    uint32_t id;
    int x;
    int y;
};

// The paragraph's glyphs wrapped into lines across the surface.
std::vector<PlacedGlyph> PlaceGlyphs(const std::u16string& text)
{
    graphics::TextLayout layout(&g_fixture->fonts.Set(), kPixelSize);
    layout.Layout(text.data(), static_cast<int32_t>(text.size()));
    std::vector<PlacedGlyph> placed;
    uint32_t glyph = 0;
    int x = 0, y = 0, index = 0, advance = 0;
    while (layout.NextGlyph(glyph, x, y, index, advance))
        placed.push_back({glyph, 10 + x % (kSurfaceWidth - 40), 10 + (x / (kSurfaceWidth - 40)) * 22});
    return placed;
}

using Surface = std::vector<uint16_t>;

Surface FreshSurface()
{
    // Both sides start from this same fill colour, so the surfaces can differ only where the
    // glyphs were drawn.
    return Surface(kSurfaceWidth * kSurfaceHeight, 0x2104);
}

// Blends a coverage bitmap into the surface with its top-left corner at (x, y), clipped.
template <typename Level>
void Blit(Surface& surface, int x, int y, int width, int rows, const uint8_t* coverage, int pitch,
          Level level)
{
    // Clips against the surface edges. For example, y = 470 with 16 rows gives endRow = min(16,
    // 10) = 10, and x = -3 gives firstColumn = 3, so line[c] never lands left of the row.
    const int firstRow = std::max(0, -y);
    const int endRow = std::min(rows, kSurfaceHeight - y);
    const int firstColumn = std::max(0, -x);
    const int endColumn = std::min(width, kSurfaceWidth - x);
    for (int r = firstRow; r < endRow; ++r)
    {
        uint16_t* line = surface.data() + static_cast<size_t>(y + r) * kSurfaceWidth + x;
        const uint8_t* source = coverage + static_cast<ptrdiff_t>(r) * pitch;
        for (int c = firstColumn; c < endColumn; ++c)
        {
            // level turns the source value into a coverage level. Cached glyphs pass theirs
            // through unchanged, and raw FreeType bytes go through CoverageLevel, so both sides
            // blend white with the same levels.
            line[c] = graphics::BlendRgb565(level(source[c]), 0xFFFF, line[c]);
        }
    }
}

// Only the glyphs' coverage: a cache hit beside loading and rendering with FreeType. Both read every
// coverage value they get and return the sum of the coverage levels (the ink), which must agree.
size_t FetchCached(const std::vector<PlacedGlyph>& glyphs)
{
    size_t ink = 0;
    for (const PlacedGlyph& g : glyphs)
    {
        // Glyphs without coverage are skipped, and they add nothing to the ink.
        const graphics::Glyph* glyph = g_fixture->cache.GetGlyph(g.id, g_fixture->fonts.Set(), kPixelSize, 0);
        if (glyph == nullptr || glyph->coverage == nullptr)
            continue;
        // Cached coverage is read as packed rows of width bytes; DrawCached relies on the same
        // layout by passing width as the pitch.
        const size_t n = static_cast<size_t>(glyph->width) * static_cast<size_t>(glyph->rows);
        for (size_t i = 0; i < n; ++i)
            ink += glyph->coverage[i];
    }
    return ink;
}

size_t FetchUncached(const std::vector<PlacedGlyph>& glyphs)
{
    // No pixel size is set here: the face is used at whatever size it currently has, which
    // BM_Drawing sets before placing glyphs.
    const FT_Face face = g_fixture->fonts.Face(0).face;
    size_t ink = 0;
    for (const PlacedGlyph& g : glyphs)
    {
        // FT_LOAD_NO_BITMAP ignores embedded bitmaps, so every glyph is loaded from its outline
        // and rendered each time.
        if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned r = 0; r < bitmap.rows; ++r)
            for (unsigned c = 0; c < bitmap.width; ++c)
                ink += graphics::CoverageLevel(bitmap.buffer[static_cast<ptrdiff_t>(r) * bitmap.pitch + c]);
    }
    return ink;
}

void DrawCached(const std::vector<PlacedGlyph>& glyphs, Surface& surface)
{
    for (const PlacedGlyph& g : glyphs)
    {
        const graphics::Glyph* glyph = g_fixture->cache.GetGlyph(g.id, g_fixture->fonts.Set(), kPixelSize, 0);
        if (glyph == nullptr || glyph->coverage == nullptr)
            continue;
        Blit(surface, g.x + glyph->left, g.y + glyph->top, glyph->width, glyph->rows, glyph->coverage,
             glyph->width, [](uint8_t a) { return a; });
    }
}

void DrawUncached(const std::vector<PlacedGlyph>& glyphs, Surface& surface)
{
    const FT_Face face = g_fixture->fonts.Face(0).face;
    for (const PlacedGlyph& g : glyphs)
    {
        if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // bitmap_top is measured up from the baseline, so the top row is at g.y + 16 - bitmap_top;
        // CheckSame requires the cached glyph's top to put it in the same place.
        Blit(surface, g.x + face->glyph->bitmap_left, g.y + kPixelSize - face->glyph->bitmap_top,
             static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), bitmap.buffer, bitmap.pitch,
             [](uint8_t a) { return graphics::CoverageLevel(a); });
    }
}

void BM_Drawing(benchmark::State& state, const Paragraph* paragraph)
{
    // Sets the pixel size once, before placing glyphs, because the uncached drawing and fetching
    // do not set one themselves.
    g_fixture->fonts.Set().SetPixelSize(kPixelSize);
    const std::vector<PlacedGlyph> glyphs = PlaceGlyphs(paragraph->text);
    Figures& drawing = FiguresOf(g_drawing, paragraph->name);
    Figures& fetching = FiguresOf(g_fetching, paragraph->name);
    // One unrecorded cached drawing fills the glyph cache, so each recorded round of ours is all
    // cache hits; the FreeType side has no cache to warm.
    Surface warm = FreshSurface();
    DrawCached(glyphs, warm);
    for (auto _ : state)
    {
        // New surfaces are made before Round, so creating them stays outside both timed calls.
        Surface ours = FreshSurface(), freetype = FreshSurface();
        drawing.rounds.Round(
            state, [&] { DrawCached(glyphs, ours); }, [&] { DrawUncached(glyphs, freetype); });
        CheckSame(ours, freetype, std::string("glyphs drawn for ") + paragraph->name);

        size_t ourInk = 0, freetypeInk = 0;
        // Fetching is figured apart: its rounds give the benchmark's own time only through drawing.
        const double drawn = drawing.rounds.Ours().back();
        fetching.rounds.Round(
            state, [&] { ourInk = FetchCached(glyphs); }, [&] { freetypeInk = FetchUncached(glyphs); });
        CheckSame(ourInk, freetypeInk, std::string("coverage fetched for ") + paragraph->name);
        state.SetIterationTime(drawn);
    }
    // Only the drawing figures become counters; the fetching figures are printed only by main's
    // last Report.
    drawing.rounds.Report(state);
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
}

// Prints in microseconds; with a goal of 0 no verdict is printed, and Print skips paragraphs with
// no runs.
void Report(const char* title, const char* baseline, const std::vector<Figures>& results, double goal)
{
    std::printf("\n%s\n", title);
    for (const Figures& figures : results)
        figures.rounds.Print(figures.paragraph, baseline, "us", 1e6, goal);
}

} // namespace

int main(int argc, char** argv)
{
    Fixture fixture;
    g_fixture = &fixture;
    for (const Paragraph& paragraph : kParagraphs)
    {
        // The name becomes, for example, "Layout/latin"; manual time makes the benchmark's time
        // the one given by SetIterationTime.
        benchmark::RegisterBenchmark((std::string("Layout/") + paragraph.name).c_str(), BM_Layout, &paragraph)
            ->Iterations(kRounds)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Paragraph& paragraph : kParagraphs)
    {
        benchmark::RegisterBenchmark((std::string("Drawing/") + paragraph.name).c_str(), BM_Drawing,
                                     &paragraph)
            ->Iterations(kRounds)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    // Initialize parses the benchmark flags after registration; a filtered-out benchmark never
    // creates its Figures, so no line is printed for it.
    benchmark::Initialize(&argc, argv);
    // When a check throws, the program returns before Shutdown and before printing any figures.
    if (!tv::bench::RunBenchmarks())
        return 1;
    benchmark::Shutdown();
    // Goal 1.5: ours may take up to one and a half times raqm's median.
    Report("Layout to glyph ids in visual order, ours against raqm_layout (glyph ids compared equal every "
           "round)",
           "raqm", g_layout, 1.5);
    Report(
        "Glyph drawing through our glyph cache against FreeType loading and rendering every glyph (surfaces "
        "compared equal every round; goal: speedup >= 10, ratio <= 0.1)",
        "freetype", g_drawing, 0.1);
    Report(
        "Of which fetching the coverage alone, no blending (sums of the coverage levels compared equal every "
        "round)",
        "freetype", g_fetching, 0);
    return 0;
}
