// Text layout beside libraqm's, and glyph drawing through our glyph cache beside FreeType loading and
// rendering every glyph, on the same paragraphs and the same face, interleaved run by run. Prints
// min and median of each and the ratios.
#include "libs/graphics/text/BlendRgb565.h"
#include "libs/graphics/text/GlyphCache.h"
#include "libs/graphics/text/TextLayout.h"
#include "support/TestFonts.h"

#include <benchmark/benchmark.h>
#include <raqm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kPixelSize = 16;
constexpr int kSurfaceWidth = 800;
constexpr int kSurfaceHeight = 480;

struct Paragraph
{
    const char* name;
    std::u16string text;
};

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

// Times of one side, in microseconds.
struct Samples
{
    std::vector<double> times;

    void Add(std::chrono::steady_clock::duration d)
    {
        times.push_back(std::chrono::duration<double, std::micro>(d).count());
    }
    double Min() const { return *std::min_element(times.begin(), times.end()); }
    double Median() const
    {
        std::vector<double> sorted(times);
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

struct Fixture
{
    tv::test::TestFonts fonts{{tv::test::kDejaVuSans}};
    graphics::GlyphCache cache{fonts.Library(), fonts.Stroker()};
    std::vector<uint16_t> surface = std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0x2104);
};

Fixture* g_fixture = nullptr;
std::map<std::string, std::pair<Samples, Samples>> g_layout;
std::map<std::string, std::pair<Samples, Samples>> g_drawing;
std::map<std::string, std::pair<Samples, Samples>> g_fetching;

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

size_t OurLayout(const std::u16string& text)
{
    graphics::TextLayout layout(&g_fixture->fonts.Set(), kPixelSize);
    layout.Layout(text.data(), static_cast<int32_t>(text.size()));
    size_t glyphs = 0;
    for (const graphics::TextRun& run : layout.runs())
        glyphs += static_cast<size_t>(run.glyphCount);
    return glyphs;
}

size_t RaqmLayout(const std::vector<uint32_t>& text)
{
    raqm_t* rq = raqm_create();
    raqm_set_text(rq, text.data(), text.size());
    raqm_set_freetype_face(rq, g_fixture->fonts.Face(0).face);
    raqm_set_par_direction(rq, RAQM_DIRECTION_DEFAULT);
    raqm_layout(rq);
    size_t count = 0;
    raqm_get_glyphs(rq, &count);
    raqm_destroy(rq);
    return count;
}

void BM_Layout(benchmark::State& state, const Paragraph* paragraph)
{
    const std::vector<uint32_t> utf32 = Utf32(paragraph->text);
    auto& [ours, raqm] = g_layout[paragraph->name];
    size_t ourGlyphs = 0;
    size_t raqmGlyphs = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        ourGlyphs = OurLayout(paragraph->text);
        const auto ourTime = std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        raqmGlyphs = RaqmLayout(utf32);
        const auto raqmTime = std::chrono::steady_clock::now() - start;
        ours.Add(ourTime);
        raqm.Add(raqmTime);
        state.SetIterationTime(std::chrono::duration<double>(ourTime).count());
    }
    state.counters["glyphs"] = static_cast<double>(ourGlyphs);
    state.counters["raqm_glyphs"] = static_cast<double>(raqmGlyphs);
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

// Blends a coverage bitmap into the surface with its top-left corner at (x, y), clipped.
template <typename Level>
void Blit(int x, int y, int width, int rows, const uint8_t* coverage, int pitch, Level level)
{
    const int firstRow = std::max(0, -y);
    const int endRow = std::min(rows, kSurfaceHeight - y);
    const int firstColumn = std::max(0, -x);
    const int endColumn = std::min(width, kSurfaceWidth - x);
    for (int r = firstRow; r < endRow; ++r)
    {
        uint16_t* line = g_fixture->surface.data() + static_cast<size_t>(y + r) * kSurfaceWidth + x;
        const uint8_t* source = coverage + static_cast<ptrdiff_t>(r) * pitch;
        for (int c = firstColumn; c < endColumn; ++c)
        {
            line[c] = graphics::BlendRgb565(level(source[c]), 0xFFFF, line[c]);
        }
    }
}

// Only the glyphs' coverage: a cache hit beside loading and rendering with FreeType.
size_t FetchCached(const std::vector<PlacedGlyph>& glyphs)
{
    size_t pixels = 0;
    for (const PlacedGlyph& g : glyphs)
    {
        if (const graphics::Glyph* glyph =
                g_fixture->cache.GetGlyph(g.id, g_fixture->fonts.Set(), kPixelSize, 0))
            pixels += static_cast<size_t>(glyph->width * glyph->rows);
    }
    return pixels;
}

size_t FetchUncached(const std::vector<PlacedGlyph>& glyphs)
{
    const FT_Face face = g_fixture->fonts.Face(0).face;
    size_t pixels = 0;
    for (const PlacedGlyph& g : glyphs)
    {
        if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_BITMAP) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
            pixels += face->glyph->bitmap.width * face->glyph->bitmap.rows;
    }
    return pixels;
}

void DrawCached(const std::vector<PlacedGlyph>& glyphs)
{
    for (const PlacedGlyph& g : glyphs)
    {
        const graphics::Glyph* glyph = g_fixture->cache.GetGlyph(g.id, g_fixture->fonts.Set(), kPixelSize, 0);
        if (glyph == nullptr || glyph->coverage == nullptr)
            continue;
        Blit(g.x + glyph->left, g.y + glyph->top, glyph->width, glyph->rows, glyph->coverage, glyph->width,
             [](uint8_t a) { return a; });
    }
}

void DrawUncached(const std::vector<PlacedGlyph>& glyphs)
{
    const FT_Face face = g_fixture->fonts.Face(0).face;
    for (const PlacedGlyph& g : glyphs)
    {
        if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        Blit(g.x + face->glyph->bitmap_left, g.y + kPixelSize - face->glyph->bitmap_top,
             static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), bitmap.buffer, bitmap.pitch,
             [](uint8_t a) { return graphics::CoverageLevel(a); });
    }
}

void BM_Drawing(benchmark::State& state, const Paragraph* paragraph)
{
    g_fixture->fonts.Set().SetPixelSize(kPixelSize);
    const std::vector<PlacedGlyph> glyphs = PlaceGlyphs(paragraph->text);
    auto& [ours, freetype] = g_drawing[paragraph->name];
    auto& [ourFetch, freetypeFetch] = g_fetching[paragraph->name];
    DrawCached(glyphs);
    size_t pixels = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        DrawCached(glyphs);
        const auto ourTime = std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        DrawUncached(glyphs);
        const auto freetypeTime = std::chrono::steady_clock::now() - start;
        ours.Add(ourTime);
        freetype.Add(freetypeTime);
        state.SetIterationTime(std::chrono::duration<double>(ourTime).count());

        start = std::chrono::steady_clock::now();
        pixels += FetchCached(glyphs);
        ourFetch.Add(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        pixels += FetchUncached(glyphs);
        freetypeFetch.Add(std::chrono::steady_clock::now() - start);
    }
    benchmark::DoNotOptimize(pixels);
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
}

void Report(const char* title, const char* baseline,
            const std::map<std::string, std::pair<Samples, Samples>>& results, bool baselineOverOurs)
{
    std::printf("\n%s (us; ratio of medians)\n%-9s %10s %10s %10s %10s %8s\n", title, "text", "ours min",
                "ours med", (std::string(baseline) + " min").c_str(),
                (std::string(baseline) + " med").c_str(), baselineOverOurs ? "speedup" : "ours/base");
    for (const auto& [name, sides] : results)
    {
        const Samples& ours = sides.first;
        const Samples& base = sides.second;
        if (ours.times.empty())
            continue;
        const double ratio = baselineOverOurs ? base.Median() / ours.Median() : ours.Median() / base.Median();
        std::printf("%-9s %10.1f %10.1f %10.1f %10.1f %8.2f\n", name.c_str(), ours.Min(), ours.Median(),
                    base.Min(), base.Median(), ratio);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Fixture fixture;
    g_fixture = &fixture;
    for (const Paragraph& paragraph : kParagraphs)
    {
        benchmark::RegisterBenchmark((std::string("Layout/") + paragraph.name).c_str(), BM_Layout, &paragraph)
            ->Iterations(300)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Paragraph& paragraph : kParagraphs)
    {
        benchmark::RegisterBenchmark((std::string("Drawing/") + paragraph.name).c_str(), BM_Drawing,
                                     &paragraph)
            ->Iterations(300)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report("Layout, ours vs raqm_layout (goal: ours/base <= 1.5)", "raqm", g_layout, false);
    Report("Glyph drawing, cached vs FreeType load+render per glyph (goal: speedup >= 10)", "ft", g_drawing,
           true);
    Report("Of which fetching the coverage alone (no blending)", "ft", g_fetching, true);
    return 0;
}
