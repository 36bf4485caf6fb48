// Reading the ".api" format from a stream or from a block of memory. Both readers share one decoder
// over a byte source that refuses to deliver past its end.
#include "libs/common/file/Astream.h"
#include "libs/graphics/ApiCoder.h"
#include "libs/graphics/Bitmap.h"

#include <cstring>
#include <vector>

namespace graphics
{
namespace
{

using common::file::legacy::Astream;

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // All n bytes, or false.
    virtual bool Read(std::uint8_t* out, std::uint64_t n) = 0;
    // The bytes left to read.
    virtual std::uint64_t Available() const = 0;
};

class StreamSource final : public ByteSource
{
public:
    explicit StreamSource(Astream& stream) : m_stream(stream) {}
    bool Read(std::uint8_t* out, std::uint64_t n) override
    {
        std::uint64_t got = n;
        return n == 0 || (m_stream.Read(out, got) && got == n);
    }
    std::uint64_t Available() const override { return m_stream.m_byteCount; }

private:
    Astream& m_stream;
};

class MemorySource final : public ByteSource
{
public:
    MemorySource(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}
    bool Read(std::uint8_t* out, std::uint64_t n) override
    {
        if (n > m_size - m_position)
            return false;
        if (n == 0)
            return true;
        std::memcpy(out, m_data + m_position, n);
        m_position += n;
        return true;
    }
    std::uint64_t Available() const override { return m_size - m_position; }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

// Bits most significant first, one byte pulled from the source whenever more are needed.
class BitReader
{
public:
    explicit BitReader(ByteSource& source) : m_source(source) {}

    bool Get(std::uint32_t bits, std::uint32_t& value)
    {
        value = 0;
        while (bits-- > 0)
        {
            if (m_left == 0)
            {
                if (!m_source.Read(&m_byte, 1))
                    return false;
                m_left = 8;
            }
            --m_left;
            value = (value << 1) | ((m_byte >> m_left) & 1);
        }
        return true;
    }

private:
    ByteSource& m_source;
    std::uint8_t m_byte = 0;
    std::uint32_t m_left = 0;
};

bool ReadShape(BitReader& bits, ApiShape& shape)
{
    std::uint32_t flag = 0, selector = 0, n = 0, m = 0;
    if (!bits.Get(1, flag))
        return false;
    if (flag == 0)
    {
        if (!bits.Get(2, selector) || !bits.Get(4, n))
            return false;
        static constexpr ApiShapeKind kinds[] = {ApiShapeKind::Run, ApiShapeKind::VerticalRun,
                                                 ApiShapeKind::Square, ApiShapeKind::Triangle};
        shape = {kinds[selector], selector == 0 ? n + 1 : n + 2};
        return true;
    }
    if (!bits.Get(3, selector))
        return false;
    switch (selector)
    {
    case 0:
    case 1:
        if (!bits.Get(10, n))
            return false;
        shape =
            selector == 0 ? ApiShape{ApiShapeKind::Run, n + 17} : ApiShape{ApiShapeKind::VerticalRun, n + 18};
        return true;
    case 2:
        if (!bits.Get(8, m))
            return false;
        shape = {ApiShapeKind::Pattern3, m};
        return true;
    case 3:
        if (!bits.Get(16, m))
            return false;
        shape = {ApiShapeKind::Pattern4, m};
        return true;
    default:
    {
        const std::uint32_t fieldBits = 3 + 2 * (selector - 4);
        if (!bits.Get(fieldBits, n) || !bits.Get(fieldBits, m))
            return false;
        shape = {ApiShapeKind::Rectangle, n + 2, m + 2};
        return true;
    }
    }
}

// Reads one frame's code stream into plane (width x height values). False on short data, an index
// beyond the table or a shape that reaches past the frame; the pixels painted before stay.
template <class T>
bool DecodeFrame(ByteSource& source, const std::vector<std::uint16_t>& table, std::uint32_t width,
                 std::uint64_t n, T* plane, std::vector<std::uint8_t>& painted)
{
    BitReader bits(source);
    const std::uint32_t indexBits = ApiIndexBits(static_cast<std::uint32_t>(table.size()));
    painted.assign(n, 0);
    std::uint64_t p = 0;
    for (;;)
    {
        while (p < n && painted[p])
            ++p;
        if (p == n)
            return true;
        std::uint32_t index = 0;
        ApiShape shape;
        if (!bits.Get(indexBits, index) || index >= table.size() || !ReadShape(bits, shape))
            return false;
        const T value = static_cast<T>(table[index]);
        const bool inside = ForEachApiCell(shape, p, width,
                                           [&](std::uint64_t q)
                                           {
                                               if (q >= n)
                                                   return false;
                                               plane[q] = value;
                                               painted[q] = 1;
                                               return true;
                                           });
        if (!inside)
            return false;
    }
}

// The table (2 bytes per entry for pixels, 1 for alpha values, which must be levels 0..16) and the
// streams of every frame.
template <class T>
bool DecodePlane(ByteSource& source, std::uint32_t count, bool alphaPlane, Bitmap& bitmap, T* plane)
{
    const std::uint32_t entrySize = alphaPlane ? 1 : 2;
    std::vector<std::uint8_t> raw(std::uint64_t(count) * entrySize);
    if (!source.Read(raw.data(), raw.size()))
        return false;
    std::vector<std::uint16_t> table(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        table[i] = alphaPlane ? raw[i] : static_cast<std::uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        if (alphaPlane && table[i] > kAlphaOpaque)
            return false;
    }
    const std::uint64_t n = bitmap.FramePixels();
    std::vector<std::uint8_t> painted;
    for (std::uint32_t f = 0; f < bitmap.frameCount; ++f)
        if (!DecodeFrame(source, table, bitmap.width, n, plane + f * n, painted))
            return false;
    return true;
}

std::uint32_t Le(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// The fewest bytes after the header that can hold the image the header describes. Every code takes at
// least a byte (an index bit, a flag bit and a shape) and paints at most kMaxCodeCells pixels, each
// frame's stream starts on a byte, and every frame has a 4-byte delay.
std::uint64_t LeastBodySize(std::uint64_t framePixels, std::uint32_t frames, std::uint32_t colourCount,
                            std::uint32_t alphaCount)
{
    constexpr std::uint64_t kMaxCodeCells = 513 * 513; // the largest rectangle
    const std::uint64_t frameStream = (framePixels + kMaxCodeCells - 1) / kMaxCodeCells;
    std::uint64_t size = 2 * std::uint64_t(colourCount) + frames * (frameStream + 4);
    if (alphaCount != 0)
        size += alphaCount + frames * frameStream;
    return size;
}

// Everything after the 12-byte header. Nothing is allocated for more than the data left can hold.
bool DecodeBody(Bitmap& bitmap, const std::uint8_t* header, ByteSource& source)
{
    bitmap.Free(false);
    if (Le(header, 4) != kApiMagic)
        return false;
    const std::uint32_t width = Le(header + 4, 2), height = Le(header + 6, 2), frames = header[8];
    const std::uint32_t alphaCount = header[9];
    if (LeastBodySize(std::uint64_t(width) * height, frames, Le(header + 10, 2), alphaCount) >
        source.Available())
        return false;
    if (!bitmap.Create(width, static_cast<std::int32_t>(height), frames))
        return false;
    if (!DecodePlane(source, Le(header + 10, 2), false, bitmap, bitmap.pixels.get()))
        return false;
    if (alphaCount != 0 &&
        (!bitmap.CreateAlpha(0) || !DecodePlane(source, alphaCount, true, bitmap, bitmap.alpha.get())))
        return false;
    std::vector<std::uint8_t> delays(4 * std::uint64_t(bitmap.frameCount));
    if (!source.Read(delays.data(), delays.size()))
        return false;
    for (std::uint32_t f = 0; f < bitmap.frameCount; ++f)
        bitmap.delays[f] = Le(&delays[4 * f], 4);
    bitmap.SetFrame(0);
    return true;
}

} // namespace

bool Bitmap::Load(Astream& in)
{
    std::uint8_t header[kApiHeaderSize];
    std::uint64_t got = sizeof header;
    if (!in.Read(header, got) || got != sizeof header)
        return false;
    StreamSource source(in);
    return DecodeBody(*this, header, source);
}

bool Bitmap::LoadFromMemory(const std::uint8_t* data, std::uint64_t size)
{
    MemorySource source(data, size);
    std::uint8_t header[kApiHeaderSize];
    if (data == nullptr || !source.Read(header, sizeof header))
    {
        Free(false);
        return false;
    }
    return DecodeBody(*this, header, source);
}

} // namespace graphics
