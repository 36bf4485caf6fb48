/*
 * Decodes PNG scanlines into pixels. ForEachPass walks either the single whole-image pass or the
 * seven Adam7 passes, and UnfilterRows reads each pass row from the ZlibReader and undoes its
 * filter against the previous row of the same pass. A row is either unfiltered straight into the
 * caller's buffer or passed to a sink. ScanlinesToRgba's sink expands the row to 8-bit RGBA with
 * ConvertRow and scatters it to its columns. ScanlinesToRaw keeps the packed samples and scatters
 * them bit by bit. FilteredSize and RawSize give the byte counts that these walks read and write.
 */
#include "libs/graphics/PngPixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace graphics::png
{
namespace
{

constexpr unsigned kErrorFilterType = 36;
constexpr unsigned kErrorIndex8 = 46;
constexpr unsigned kErrorIndexSmall = 47;

struct Pass
{
    // First column and row of a pass, then the step between its columns and between its rows.
    std::uint32_t x0, y0, dx, dy;
};

// The Adam7 passes in decoding order. kWhole lets a non-interlaced image go through the same loop
// as one pass with step 1.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole[1] = {{0, 0, 1, 1}};

std::uint32_t PassLength(std::uint32_t size, std::uint32_t start, std::uint32_t step)
{
    // Counts the columns or rows start, start+step, … below size. For example, size 10, start 4,
    // step 8 gives (10-4+7)/8 = 1, so only column 4.
    return size > start ? (size - start + step - 1) / step : 0;
}

std::uint64_t RowBytes(std::uint32_t width, std::uint32_t bitsPerPixel)
{
    // Rounds up to whole bytes and works in 64 bits, so a large width times up to 64 bits cannot
    // wrap. For example, 3 pixels at 1 bit need 1 byte.
    return (std::uint64_t(width) * bitsPerPixel + 7) / 8;
}

template <class Fn> void ForEachPass(const PngInfo& info, Fn&& fn)
{
    const bool interlaced = info.interlaceMethod == 1;
    for (const Pass& pass : interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole))
    {
        const std::uint32_t width = PassLength(info.width, pass.x0, pass.dx);
        const std::uint32_t height = PassLength(info.height, pass.y0, pass.dy);
        // A pass with no columns or no rows is skipped entirely, so it adds neither rows nor
        // filter bytes. FilteredSize relies on the same rule.
        if (width != 0 && height != 0)
            fn(pass, width, height);
    }
}

// One row of filter type `type` from src into dst (which may be src). prev is the previous row of the
// pass, already unfiltered, or null for its first row. B is the bytes per complete pixel (at least 1).
template <std::uint32_t B>
bool UnfilterRow(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev, std::uint64_t n,
                 std::uint8_t type)
{
    switch (type)
    {
    case 0:
        if (dst != src)
            std::memcpy(dst, src, n);
        return true;
    case 1:
        // Sub: the first B bytes have no left neighbour and are copied. Later bytes add the
        // already unfiltered byte B back, which is why dst is read rather than src, and why this
        // works in place.
        for (std::uint64_t i = 0; i < n && i < B; ++i)
            dst[i] = src[i];
        for (std::uint64_t i = B; i < n; ++i)
            dst[i] = static_cast<std::uint8_t>(src[i] + dst[i - B]);
        return true;
    case 2:
        // Up with no previous row adds zero, so it equals filter type 0.
        if (prev == nullptr)
            return UnfilterRow<B>(dst, src, prev, n, 0);
        for (std::uint64_t i = 0; i < n; ++i)
            dst[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
        return true;
    case 3:
        if (prev == nullptr)
        {
            // Average with no previous row treats the upper byte as 0, so only half the left byte
            // is added.
            for (std::uint64_t i = 0; i < n && i < B; ++i)
                dst[i] = src[i];
            for (std::uint64_t i = B; i < n; ++i)
                dst[i] = static_cast<std::uint8_t>(src[i] + (dst[i - B] >> 1));
            return true;
        }
        for (std::uint64_t i = 0; i < n && i < B; ++i)
            dst[i] = static_cast<std::uint8_t>(src[i] + (prev[i] >> 1));
        for (std::uint64_t i = B; i < n; ++i)
            dst[i] = static_cast<std::uint8_t>(src[i] + ((dst[i - B] + prev[i]) >> 1));
        return true;
    case 4:
        // Without a previous row the predictor is always the left neighbour.
        if (prev == nullptr)
            return UnfilterRow<B>(dst, src, prev, n, 1);
        for (std::uint64_t i = 0; i < n && i < B; ++i)
            dst[i] = static_cast<std::uint8_t>(src[i] + prev[i]);
        for (std::uint64_t i = B; i < n; ++i)
        {
            // Paeth: a is left, b is up, c is upper-left, and ties prefer a, then b. For a=10,
            // b=20, c=15: pa=5, pb=5, pc=0, so the predictor is c=15.
            const int a = dst[i - B], b = prev[i], c = prev[i - B];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            dst[i] = static_cast<std::uint8_t>(src[i] + predictor);
        }
        return true;
    default:
        return false;
    }
}

bool Unfilter(std::uint32_t bytesPerPixel, std::uint8_t* dst, const std::uint8_t* src,
              const std::uint8_t* prev, std::uint64_t n, std::uint8_t type)
{
    // bytesPerPixel is 1, 2, 3, 4, 6 or 8 for the allowed pairs, and the default serves 8 (16-bit
    // RGBA). A constant B lets each loop use a fixed step.
    switch (bytesPerPixel)
    {
    case 1:
        return UnfilterRow<1>(dst, src, prev, n, type);
    case 2:
        return UnfilterRow<2>(dst, src, prev, n, type);
    case 3:
        return UnfilterRow<3>(dst, src, prev, n, type);
    case 4:
        return UnfilterRow<4>(dst, src, prev, n, type);
    case 6:
        return UnfilterRow<6>(dst, src, prev, n, type);
    default:
        return UnfilterRow<8>(dst, src, prev, n, type);
    }
}

void Put(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// A sample of depth 1, 2 or 4 bits at pixel x of a row, the leftmost in the high bits.
std::uint32_t SmallSample(const std::uint8_t* row, std::uint32_t x, std::uint32_t depth)
{
    // Samples are packed from the high bit down. For depth 2 and x=5, bit is 10, so the sample is
    // bits 5..4 of byte 1.
    const std::uint64_t bit = std::uint64_t(x) * depth;
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

std::uint16_t Sample16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// Writes width RGBA pixels to o, four bytes each. Returns 0, or a palette error that stops the row
// part way.
unsigned ConvertRow(const PngInfo& info, const std::uint8_t* s, std::uint32_t width, std::uint8_t* o)
{
    const std::uint32_t depth = info.bitDepth;
    const bool key = info.keyDefined;
    switch (info.colorType)
    {
    case 0:
        // 16-bit grey keeps each sample's high byte, but the transparency key is compared with the
        // full 16-bit sample, which is held in keyRed.
        if (depth == 16)
        {
            for (std::uint32_t x = 0; x < width; ++x, o += 4)
                Put(o, s[2 * x], s[2 * x], s[2 * x], key && Sample16(s + 2 * x) == info.keyRed ? 0 : 255);
        }
        else if (depth == 8)
        {
            for (std::uint32_t x = 0; x < width; ++x, o += 4)
                Put(o, s[x], s[x], s[x], key && s[x] == info.keyRed ? 0 : 255);
        }
        else
        {
            const std::uint32_t max = (1u << depth) - 1;
            for (std::uint32_t x = 0; x < width; ++x, o += 4)
            {
                const std::uint32_t sample = SmallSample(s, x, depth);
                // Scales to 0..255. For example, depth 2 gives max 3, so sample 2 becomes 2*255/3
                // = 170.
                const auto grey = static_cast<std::uint8_t>(sample * 255 / max);
                Put(o, grey, grey, grey, key && sample == info.keyRed ? 0 : 255);
            }
        }
        return 0;
    case 2:
        if (depth == 16)
        {
            // RGB: a pixel is transparent only when all three samples equal the key. At 16 bits
            // the comparison uses whole samples and the output uses high bytes.
            for (std::uint32_t x = 0; x < width; ++x, o += 4, s += 6)
            {
                const bool keyed = key && Sample16(s) == info.keyRed && Sample16(s + 2) == info.keyGreen &&
                                   Sample16(s + 4) == info.keyBlue;
                Put(o, s[0], s[2], s[4], keyed ? 0 : 255);
            }
        }
        else
        {
            for (std::uint32_t x = 0; x < width; ++x, o += 4, s += 3)
            {
                const bool keyed =
                    key && s[0] == info.keyRed && s[1] == info.keyGreen && s[2] == info.keyBlue;
                Put(o, s[0], s[1], s[2], keyed ? 0 : 255);
            }
        }
        return 0;
    case 3:
        for (std::uint32_t x = 0; x < width; ++x, o += 4)
        {
            const std::uint32_t index = depth == 8 ? s[x] : SmallSample(s, x, depth);
            // Palette entries are four bytes each, RGBA. The error code tells 8-bit indices (46)
            // from packed ones (47).
            if (index >= info.paletteSize)
                return depth == 8 ? kErrorIndex8 : kErrorIndexSmall;
            std::memcpy(o, &info.palette[4 * index], 4);
        }
        return 0;
    case 4:
        for (std::uint32_t x = 0; x < width; ++x, o += 4)
        {
            // Grey with alpha: two bytes per pixel at 8 bits, four at 16, where the high bytes sit
            // at offsets 0 and 2.
            const std::uint8_t* p = depth == 16 ? s + 4 * x : s + 2 * x;
            Put(o, p[0], p[0], p[0], depth == 16 ? p[2] : p[1]);
        }
        return 0;
    default:
        // Every other colour type goes here and is read as RGBA. 8-bit rows already have the
        // output layout, and 16-bit rows keep each sample's high byte.
        if (depth == 8)
        {
            std::memcpy(o, s, std::uint64_t(width) * 4);
        }
        else
        {
            for (std::uint32_t x = 0; x < width; ++x, o += 4, s += 8)
                Put(o, s[0], s[2], s[4], s[6]);
        }
        return 0;
    }
}

} // namespace

std::uint32_t BitsPerPixel(std::uint8_t colorType, std::uint8_t bitDepth)
{
    const auto depthIn = [bitDepth](std::initializer_list<std::uint8_t> allowed)
    { return std::find(allowed.begin(), allowed.end(), bitDepth) != allowed.end(); };
    switch (colorType)
    {
    case 0:
        // For example, RGB (2) at depth 16 gives 48 bits; grey at depth 3 gives 0.
        return depthIn({1, 2, 4, 8, 16}) ? bitDepth : 0;
    case 2:
        return depthIn({8, 16}) ? 3u * bitDepth : 0;
    case 3:
        return depthIn({1, 2, 4, 8}) ? bitDepth : 0;
    case 4:
        return depthIn({8, 16}) ? 2u * bitDepth : 0;
    case 6:
        return depthIn({8, 16}) ? 4u * bitDepth : 0;
    default:
        return 0;
    }
}

std::uint64_t FilteredSize(const PngInfo& info)
{
    const std::uint32_t bits = BitsPerPixel(info.colorType, info.bitDepth);
    std::uint64_t size = 0;
    ForEachPass(info, [&](const Pass&, std::uint32_t width, std::uint32_t height)
                { size += std::uint64_t(height) * (RowBytes(width, bits) + 1); });
    return size;
}

namespace
{

// Reads the filtered rows of every pass and undoes their filters. target(pass, j) names where row j of
// the pass is unfiltered straight into the output, or is null: then the row is unfiltered in a scratch
// row and handed to sink(pass, j, width, row), which returns 0 or an error.
template <class Target, class Sink>
unsigned UnfilterRows(const PngInfo& info, ZlibReader& scanlines, Target&& target, Sink&& sink)
{
    const std::uint32_t bits = BitsPerPixel(info.colorType, info.bitDepth);
    // Depths below 8 give bits/8 = 0. Filters still step by whole bytes, so the value is clamped
    // to 1.
    const std::uint32_t bytesPerPixel = std::max<std::uint32_t>(1, bits / 8);
    // Both buffers hold a full-width row plus its filter byte, and no pass is wider.
    const std::uint64_t widest = RowBytes(info.width, bits) + 1;
    std::vector<std::uint8_t> current(widest), previous(widest);
    unsigned error = 0;
    ForEachPass(info,
                [&](const Pass& pass, std::uint32_t width, std::uint32_t height)
                {
                    const std::uint64_t rowBytes = RowBytes(width, bits);
                    const std::uint8_t* prev = nullptr;
                    for (std::uint32_t j = 0; j < height && error == 0; ++j)
                    {
                        // current[0] receives the filter type, followed by the row's packed bytes.
                        error = scanlines.Read(current.data(), rowBytes + 1);
                        if (error != 0)
                            break;
                        std::uint8_t* row = current.data() + 1;
                        std::uint8_t* direct = target(pass, j);
                        std::uint8_t* dst = direct != nullptr ? direct : row;
                        if (!Unfilter(bytesPerPixel, dst, row, prev, rowBytes, current[0]))
                        {
                            error = kErrorFilterType;
                            break;
                        }
                        if (direct != nullptr)
                        {
                            // In direct mode the previous row of the pass is the output row just
                            // written, so no scratch copy is kept.
                            prev = direct;
                            continue;
                        }
                        error = sink(pass, j, width, row);
                        // After the swap, previous holds the row just unfiltered for the next
                        // row's prediction, and the next Read overwrites the older buffer.
                        current.swap(previous);
                        prev = previous.data() + 1;
                    }
                });
    return error;
}

} // namespace

// rgba needs width*height*4 bytes. Each output row is width*4 bytes, whatever the pass.
unsigned ScanlinesToRgba(const PngInfo& info, ZlibReader& scanlines, std::uint8_t* rgba)
{
    // 8-bit RGBA rows are unfiltered straight into the output.
    const bool direct = info.colorType == 6 && info.bitDepth == 8 && info.interlaceMethod == 0;
    const auto rowStart = [&](const Pass& pass, std::uint32_t j)
    { return rgba + (std::uint64_t(pass.y0) + std::uint64_t(j) * pass.dy) * info.width * 4; };
    // Scratch space for one converted pass row, needed only when passes skip columns.
    std::vector<std::uint8_t> passRow(info.interlaceMethod == 1 ? std::uint64_t(info.width) * 4 : 0);
    return UnfilterRows(
        info, scanlines, [&](const Pass& pass, std::uint32_t j) { return direct ? rowStart(pass, j) : nullptr; },
        [&](const Pass& pass, std::uint32_t j, std::uint32_t width, const std::uint8_t* row)
        {
            std::uint8_t* out = rowStart(pass, j);
            // dx is 1 for the whole-image pass and for the last Adam7 pass, whose columns fill the
            // row, so conversion writes straight to the output.
            if (pass.dx == 1)
                return ConvertRow(info, row, width, out);
            // Otherwise the row is converted compactly, then pixel i is copied to column x0 +
            // i*dx.
            const unsigned error = ConvertRow(info, row, width, passRow.data());
            for (std::uint32_t i = 0; i < width; ++i)
                std::memcpy(out + (std::uint64_t(pass.x0) + std::uint64_t(i) * pass.dx) * 4, &passRow[4 * i], 4);
            return error;
        });
}

std::uint64_t RawSize(const PngInfo& info)
{
    // Unlike FilteredSize, this counts no filter bytes and no passes, only full rows.
    return std::uint64_t(info.height) * RowBytes(info.width, BitsPerPixel(info.colorType, info.bitDepth));
}

unsigned ScanlinesToRaw(const PngInfo& info, ZlibReader& scanlines, std::uint8_t* out)
{
    const std::uint32_t bits = BitsPerPixel(info.colorType, info.bitDepth);
    const std::uint64_t stride = RowBytes(info.width, bits);
    // Without interlacing every row has a direct target, so the sink is never called.
    if (info.interlaceMethod == 0)
        return UnfilterRows(
            info, scanlines, [&](const Pass&, std::uint32_t j) { return out + std::uint64_t(j) * stride; },
            [](const Pass&, std::uint32_t, std::uint32_t, const std::uint8_t*) { return 0u; });
    // Interlaced: each pixel of a pass row goes to its place, bit by bit for depths below 8.
    std::memset(out, 0, RawSize(info));
    return UnfilterRows(
        info, scanlines, [](const Pass&, std::uint32_t) -> std::uint8_t* { return nullptr; },
        [&](const Pass& pass, std::uint32_t j, std::uint32_t width, const std::uint8_t* row)
        {
            std::uint8_t* line = out + (std::uint64_t(pass.y0) + std::uint64_t(j) * pass.dy) * stride;
            for (std::uint32_t i = 0; i < width; ++i)
            {
                const std::uint64_t from = std::uint64_t(i) * bits;
                // For example, at 1 bit in pass {4,0,8,8}, i=1 goes to bit 12, which is byte 1,
                // mask 1<<3.
                const std::uint64_t to = (std::uint64_t(pass.x0) + std::uint64_t(i) * pass.dx) * bits;
                if (bits >= 8)
                {
                    // Pixels of 8 bits or more start on byte boundaries, so whole bytes are
                    // copied.
                    std::memcpy(line + to / 8, row + from / 8, bits / 8);
                    continue;
                }
                for (std::uint32_t b = 0; b < bits; ++b)
                {
                    const std::uint64_t f = from + b, t = to + b;
                    const std::uint8_t bit = (row[f / 8] >> (7 - f % 8)) & 1;
                    line[t / 8] = static_cast<std::uint8_t>(line[t / 8] | bit << (7 - t % 8));
                }
            }
            return 0u;
        });
}

} // namespace graphics::png
