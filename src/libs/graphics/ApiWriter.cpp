// Writing the ".api" format: per plane a table of its distinct values and, per frame, a greedy region
// coder that at each unpainted pixel tries eight shapes and keeps the one that paints the most new
// pixels per bit.
#include "libs/common/file/Astream.h"
#include "libs/graphics/ApiCoder.h"
#include "libs/graphics/Bitmap.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace graphics
{
namespace
{

using common::file::legacy::Astream;

// Appends bits most significant first.
class BitWriter
{
public:
    void Put(std::uint32_t value, std::uint32_t bits)
    {
        while (bits-- > 0)
        {
            if (m_bit == 0)
                m_bytes.push_back(0);
            if ((value >> bits) & 1)
                m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> m_bit);
            m_bit = (m_bit + 1) & 7;
        }
    }

    // Ends the frame: the next bits start a new byte.
    void Align() { m_bit = 0; }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_bit = 0;
};

// One candidate code: its shape, the pixels it paints that were not painted (0: it does not apply)
// and its bit fields after the palette index.
struct Candidate
{
    ApiShape shape;
    std::uint32_t newPixels = 0;
    std::uint32_t fieldCount = 0;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 4> fields{}; // value, bit count

    void Field(std::uint32_t value, std::uint32_t bits) { fields[fieldCount++] = {value, bits}; }
    std::uint32_t Bits() const
    {
        std::uint32_t bits = 0;
        for (std::uint32_t i = 0; i < fieldCount; ++i)
            bits += fields[i].second;
        return bits;
    }
};

class FrameEncoder
{
public:
    FrameEncoder(const std::uint16_t* values, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* painted, const std::vector<std::uint32_t>& slotOf, std::uint32_t indexBits)
        : m_values(values), m_width(width), m_height(height), m_n(std::uint64_t(width) * height),
          m_painted(painted), m_slotOf(slotOf), m_indexBits(indexBits)
    {
    }

    void Encode(BitWriter& out)
    {
        std::fill_n(m_painted, m_n, std::uint8_t(0));
        for (m_p = 0;; ++m_p)
        {
            while (m_p < m_n && m_painted[m_p])
                ++m_p;
            if (m_p == m_n)
                break;
            m_v = m_values[m_p];
            m_painted[m_p] = 1;
            const Candidate best = Best();
            out.Put(m_slotOf[m_v], m_indexBits);
            for (std::uint32_t i = 0; i < best.fieldCount; ++i)
                out.Put(best.fields[i].first, best.fields[i].second);
            ForEachApiCell(best.shape, m_p, m_width, [this](std::uint64_t q) { return m_painted[q] = 1; });
        }
        out.Align();
    }

private:
    bool Equal(std::uint64_t q) const { return q < m_n && m_values[q] == m_v; }
    std::uint32_t Fresh(std::uint64_t q) const { return m_painted[q] ? 0 : 1; }
    std::uint64_t Cell(std::uint64_t i, std::uint64_t j) const { return m_p + i * m_width + j; }

    // Ties keep the earlier candidate; the first always applies.
    Candidate Best() const
    {
        const Candidate candidates[] = {Run(),     VerticalRun(),     Square(),  Triangle(),
                                        LongRun(), LongVerticalRun(), Pattern(), Rectangle()};
        const Candidate* best = &candidates[0];
        std::uint64_t bestScore = 0;
        for (const Candidate& c : candidates)
        {
            if (c.newPixels == 0)
                continue;
            const std::uint64_t score = std::uint64_t(c.newPixels) * 256 / (m_indexBits + c.Bits());
            if (score > bestScore)
            {
                best = &c;
                bestScore = score;
            }
        }
        return *best;
    }

    // Equal pixels after p in storage order, up to limit; their fresh count is added to fresh.
    std::uint32_t RunAfter(std::uint64_t step, std::uint32_t limit, std::uint32_t& fresh) const
    {
        std::uint32_t k = 0;
        while (k < limit && Equal(m_p + (k + 1) * step))
        {
            ++k;
            fresh += Fresh(m_p + k * step);
        }
        return k;
    }

    // The code of a run of k more pixels after p that covers n fresh ones: flag, selector, and
    // k - bias in countBits bits.
    static Candidate RunCode(ApiShapeKind kind, std::uint32_t k, std::uint32_t n, std::uint32_t flag,
                             std::uint32_t selector, std::uint32_t bias, std::uint32_t countBits)
    {
        Candidate c;
        c.shape = {kind, k + 1};
        c.newPixels = n;
        c.Field(flag, 1);
        c.Field(selector, flag == 0 ? 2 : 3);
        c.Field(k - bias, countBits);
        return c;
    }

    // A run (horizontal or vertical) of at least minimum and at most limit more equal pixels.
    Candidate RunAlong(ApiShapeKind kind, std::uint32_t limit, std::uint32_t minimum, std::uint32_t flag,
                       std::uint32_t selector, std::uint32_t bias) const
    {
        std::uint32_t n = 1;
        const std::uint32_t k = RunAfter(kind == ApiShapeKind::Run ? 1 : m_width, limit, n);
        if (k < minimum)
            return Candidate();
        return RunCode(kind, k, n, flag, selector, bias, flag == 0 ? 4 : 10);
    }

    // The short horizontal run always applies; a sixteenth equal pixel is left to the next code.
    Candidate Run() const
    {
        std::uint32_t n = 1;
        std::uint32_t k = RunAfter(1, 16, n);
        if (k == 16)
        {
            k = 15;
            if (n != 1)
                --n;
        }
        return RunCode(ApiShapeKind::Run, k, n, 0, 0, 0, 4);
    }

    Candidate VerticalRun() const { return RunAlong(ApiShapeKind::VerticalRun, 16, 1, 0, 1, 1); }
    Candidate LongRun() const { return RunAlong(ApiShapeKind::Run, 1039, 16, 1, 0, 16); }
    Candidate LongVerticalRun() const { return RunAlong(ApiShapeKind::VerticalRun, 1040, 17, 1, 1, 17); }

    // Grows a square (or triangle) from side 1 while its next border (diagonal) is all equal.
    Candidate Grown(bool triangle) const
    {
        Candidate c;
        std::uint32_t n = 1;
        std::uint32_t s = 1;
        while (s < m_width && s <= 16)
        {
            std::uint32_t fresh = 0;
            bool equal = true;
            const auto test = [&](std::uint64_t q)
            {
                equal = equal && Equal(q);
                if (equal)
                    fresh += Fresh(q);
            };
            if (triangle)
            {
                for (std::uint32_t i = 0; i <= s; ++i)
                    test(Cell(i, s - i));
            }
            else
            {
                for (std::uint32_t i = 0; i <= s; ++i)
                    test(Cell(i, s));
                for (std::uint32_t j = s; j-- > 0;)
                    test(Cell(s, j));
            }
            if (!equal)
                break;
            n += fresh;
            ++s;
        }
        if (s < 2)
            return c;
        c.shape = {triangle ? ApiShapeKind::Triangle : ApiShapeKind::Square, s};
        c.newPixels = n;
        c.Field(0, 1);
        c.Field(triangle ? 3 : 2, 2);
        c.Field(s - 2, 4);
        return c;
    }

    Candidate Square() const { return Grown(false); }
    Candidate Triangle() const { return Grown(true); }

    // On frames narrower than 3 pixels two cells of the pattern can be one pixel; it counts twice.
    Candidate Pattern() const
    {
        Candidate c;
        std::uint32_t n = 1;
        std::uint32_t mask = 0;
        for (std::uint32_t k = 1; k < 9; ++k)
        {
            const std::uint64_t q = Cell(k / 3, k % 3);
            mask <<= 1;
            if (Equal(q))
            {
                mask |= 1;
                n += Fresh(q);
            }
        }
        if (mask == 0)
            return c;
        c.shape = {ApiShapeKind::Pattern3, mask};
        c.newPixels = n;
        c.Field(1, 1);
        c.Field(2, 3);
        c.Field(mask, 8);
        return c;
    }

    // The largest rectangle of equal pixels with p at its top left, grown row by row.
    Candidate Rectangle() const
    {
        Candidate c;
        const std::uint64_t row = m_p / m_width;
        std::int64_t rows = std::int64_t(m_height) - std::int64_t(row) - (m_p % m_width != 0 ? 1 : 0);
        if (rows <= 0)
            return c;
        std::uint64_t run = 1;
        while (run < m_width && Equal(m_p + run))
            ++run;
        std::uint64_t bestColumns = 0, bestRows = 0, bestArea = 0;
        for (std::int64_t i = 2; i <= rows; ++i)
        {
            const std::uint64_t start = m_p + std::uint64_t(i - 1) * m_width;
            std::uint64_t next = 0;
            while (next < run && Equal(start + next))
                ++next;
            run = next;
            if (run > 1 && std::uint64_t(i) * run > bestArea)
            {
                bestArea = std::uint64_t(i) * run;
                bestColumns = run;
                bestRows = std::uint64_t(i);
            }
            if (run < 2)
                break;
        }
        if (bestArea == 0 || bestColumns - 2 > 511 || bestRows - 2 > 511)
            return c;
        const std::uint64_t largest = std::max(bestColumns, bestRows);
        const std::uint32_t fieldBits = largest <= 9 ? 3 : largest <= 33 ? 5 : largest <= 129 ? 7 : 9;
        const std::uint32_t selector = 4 + (fieldBits - 3) / 2;
        c.shape = {ApiShapeKind::Rectangle, std::uint32_t(bestColumns), std::uint32_t(bestRows)};
        std::uint32_t n = 1;
        ForEachApiCell(c.shape, m_p, m_width, [&](std::uint64_t q) { return n += Fresh(q), true; });
        c.newPixels = n;
        c.Field(1, 1);
        c.Field(selector, 3);
        c.Field(std::uint32_t(bestColumns - 2), fieldBits);
        c.Field(std::uint32_t(bestRows - 2), fieldBits);
        return c;
    }

    const std::uint16_t* m_values;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint64_t m_n;
    std::uint8_t* m_painted;
    const std::vector<std::uint32_t>& m_slotOf;
    std::uint32_t m_indexBits;
    std::uint64_t m_p = 0;
    std::uint16_t m_v = 0;
};

// Codes one plane (the pixels, or the alpha values as 16-bit values) of all frames into out: the table,
// then each frame's byte-aligned stream. False when the plane has more distinct values than allowed.
bool EncodePlane(Bitmap& bitmap, const std::uint16_t* values, bool alphaPlane, Astream& out)
{
    const std::uint64_t framePixels = bitmap.FramePixels();
    const std::uint64_t total = framePixels * bitmap.frameCount;
    const std::uint32_t maxColors = alphaPlane ? kApiMaxAlphaColors : kApiMaxColors;

    // Value to slot and slot to value; a value is known when its slot holds it.
    std::vector<std::uint32_t> slotOf(65536, 0);
    bitmap.colorTable.reset(new std::uint16_t[65536]);
    bitmap.colorCount = 0;
    for (std::uint64_t q = 0; q < total; ++q)
    {
        const std::uint16_t v = values[q];
        if (slotOf[v] < bitmap.colorCount && bitmap.colorTable[slotOf[v]] == v)
            continue;
        if (bitmap.colorCount == maxColors)
            return false;
        slotOf[v] = bitmap.colorCount;
        bitmap.colorTable[bitmap.colorCount++] = v;
    }

    std::vector<std::uint8_t> table;
    for (std::uint32_t i = 0; i < bitmap.colorCount; ++i)
    {
        table.push_back(static_cast<std::uint8_t>(bitmap.colorTable[i]));
        if (!alphaPlane)
            table.push_back(static_cast<std::uint8_t>(bitmap.colorTable[i] >> 8));
    }
    if (!out.Write(table.data(), table.size()))
        return false;

    bitmap.coder = std::make_unique<ApiCoder>();
    bitmap.coder->framePixels = framePixels;
    bitmap.coder->indexBits = ApiIndexBits(bitmap.colorCount);
    bitmap.coder->alphaPlane = alphaPlane;
    bitmap.coderMarks.reset(new std::uint8_t[framePixels + 1]);
    for (std::uint32_t f = 0; f < bitmap.frameCount; ++f)
    {
        BitWriter bits;
        FrameEncoder(values + f * framePixels, bitmap.width, static_cast<std::uint32_t>(bitmap.height),
                     bitmap.coderMarks.get(), slotOf, bitmap.coder->indexBits)
            .Encode(bits);
        if (!out.Write(bits.Bytes().data(), bits.Bytes().size()))
            return false;
    }
    return true;
}

bool AnyTransparent(const Bitmap& bitmap)
{
    const std::uint64_t total = bitmap.FramePixels() * bitmap.frameCount;
    return std::any_of(bitmap.alpha.get(), bitmap.alpha.get() + total,
                       [](std::uint8_t a) { return a < kAlphaOpaque; });
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

bool Bitmap::Save(Astream& out, Bitmap& bitmap)
{
    if (!bitmap.pixels || !bitmap.delays || bitmap.height < 0 || bitmap.width > kApiMaxSide ||
        std::uint32_t(bitmap.height) > kApiMaxSide || bitmap.frameCount > kApiMaxFrames)
        return false;
    // Every frame is looked at: an animation whose first frame is opaque keeps its later transparency.
    if (bitmap.alpha && !AnyTransparent(bitmap))
        bitmap.DeleteAlpha();

    Astream planes;
    const bool pixelsCoded = EncodePlane(bitmap, bitmap.pixels.get(), false, planes);
    const std::uint32_t pixelColors = bitmap.colorCount;
    bool alphaCoded = true;
    std::uint32_t alphaColors = 0;
    if (pixelsCoded && bitmap.alpha)
    {
        const std::uint64_t total = bitmap.FramePixels() * bitmap.frameCount;
        const std::vector<std::uint16_t> alphaValues(bitmap.alpha.get(), bitmap.alpha.get() + total);
        alphaCoded = EncodePlane(bitmap, alphaValues.data(), true, planes);
        alphaColors = bitmap.colorCount;
    }
    bitmap.Free(true);
    if (!pixelsCoded || !alphaCoded)
        return false;

    std::vector<std::uint8_t> header;
    PutLe(header, kApiMagic, 4);
    PutLe(header, bitmap.width, 2);
    PutLe(header, static_cast<std::uint32_t>(bitmap.height), 2);
    PutLe(header, bitmap.frameCount, 1);
    PutLe(header, alphaColors, 1);
    PutLe(header, pixelColors, 2);
    std::vector<std::uint8_t> delays;
    for (std::uint32_t f = 0; f < bitmap.frameCount; ++f)
        PutLe(delays, bitmap.delays[f], 4);
    if (!out.Write(header.data(), header.size()) || !planes.CopyTo(planes.m_byteCount, &out) ||
        !out.Write(delays.data(), delays.size()))
        return false;
    bitmap.SetFrame(0);
    return true;
}

} // namespace graphics
