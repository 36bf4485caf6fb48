#pragma once

// Small image files assembled in tests, byte by byte, so that each test shows the one field it is about.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace graphics::test
{

using Bytes = std::vector<std::uint8_t>;

inline void PutBe32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void PutLe(Bytes& out, std::uint32_t v, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One PNG chunk with its length and CRC (crcDelta spoils the CRC on purpose).
inline Bytes PngChunk(const std::string& type, const Bytes& data, std::uint32_t crcDelta = 0)
{
    Bytes out;
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out,
            static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))) + crcDelta);
    return out;
}

inline Bytes Zlib(const Bytes& raw, int level = 6)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

// A zlib stream of data written piece by piece, with the flush kind after every piece of pieceSize
// bytes (Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK or Z_NO_FLUSH), as streaming writers do.
inline Bytes ZlibFlushed(const Bytes& raw, std::size_t pieceSize, int flush, int level = 6)
{
    z_stream z{};
    deflateInit(&z, level);
    Bytes out;
    std::uint8_t buffer[4096];
    const auto drain = [&](int mode)
    {
        do
        {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, mode);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (std::size_t i = 0; i < raw.size(); i += pieceSize)
    {
        z.next_in = const_cast<Bytef*>(raw.data() + i);
        z.avail_in = static_cast<uInt>(std::min(pieceSize, raw.size() - i));
        drain(flush);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    return out;
}

inline Bytes PngSignature()
{
    return {137, 80, 78, 71, 13, 10, 26, 10};
}

inline Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                  std::uint8_t interlace = 0)
{
    Bytes data;
    PutBe32(data, width);
    PutBe32(data, height);
    data.insert(data.end(), {depth, colorType, 0, 0, interlace});
    return PngChunk("IHDR", data);
}

// A PNG of filtered scanlines (each row with its filter byte) in one IDAT, with chunks before it.
inline Bytes Png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                 const Bytes& scanlines, const Bytes& before = {}, const Bytes& after = {})
{
    return PngSignature() + Ihdr(width, height, depth, colorType) + before +
           PngChunk("IDAT", Zlib(scanlines)) + after + PngChunk("IEND", {});
}

// GIF images coded with a clear code before every index: valid LZW that needs no string table.
struct GifImage
{
    std::uint16_t left = 0, top = 0, width = 1, height = 1;
    std::vector<std::uint8_t> indexes; // in file order (interlaced images: in pass order)
    bool control = false;              // a graphic control extension precedes the image
    std::uint8_t disposalMethod = 0;   // the extension's method field (2 = background, 3 = previous)
    std::uint16_t delay = 0;
    bool userInput = false;
    bool transparent = false;
    std::uint8_t transparentIndex = 0;
    int localTableBits = 0; // 0 = no local table, else 2^bits entries
    bool interlaced = false;
};

inline Bytes LiteralLzw(const std::vector<std::uint8_t>& indexes, std::uint32_t minCodeSize)
{
    const std::uint32_t clear = 1u << minCodeSize, size = minCodeSize + 1;
    Bytes out;
    std::uint32_t acc = 0, bits = 0;
    const auto put = [&](std::uint32_t code)
    {
        acc |= code << bits;
        bits += size;
        for (; bits >= 8; bits -= 8, acc >>= 8)
            out.push_back(static_cast<std::uint8_t>(acc));
    };
    for (std::uint8_t index : indexes)
    {
        put(clear);
        put(index);
    }
    put(clear + 1);
    if (bits > 0)
        out.push_back(static_cast<std::uint8_t>(acc));
    return out;
}

inline Bytes SubBlocks(const Bytes& data)
{
    Bytes out;
    for (std::size_t i = 0; i < data.size(); i += 255)
    {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                   data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    out.push_back(0);
    return out;
}

// Colour i of a table is (i * 16, 255 - i * 16, i) so that every entry differs.
inline Bytes GifTable(int bits)
{
    Bytes out;
    for (int i = 0; i < (1 << bits); ++i)
        out.insert(out.end(), {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
                               static_cast<std::uint8_t>(i)});
    return out;
}

inline Bytes Gif(std::uint16_t width, std::uint16_t height, const std::vector<GifImage>& images,
                 int globalBits = 2, const char* version = "89a")
{
    Bytes out = {'G', 'I', 'F', std::uint8_t(version[0]), std::uint8_t(version[1]), std::uint8_t(version[2])};
    PutLe(out, width, 2);
    PutLe(out, height, 2);
    out.push_back(static_cast<std::uint8_t>(globalBits > 0 ? 0x80 | (globalBits - 1) : 0));
    out.insert(out.end(), {0, 0});
    if (globalBits > 0)
        out = out + GifTable(globalBits);
    for (const GifImage& image : images)
    {
        if (image.control)
        {
            out.insert(out.end(), {0x21, 0xF9, 4});
            out.push_back(static_cast<std::uint8_t>(image.disposalMethod << 2 | (image.userInput ? 2 : 0) |
                                                    (image.transparent ? 1 : 0)));
            PutLe(out, image.delay, 2);
            out.insert(out.end(), {image.transparentIndex, 0});
        }
        out.push_back(0x2C);
        for (std::uint16_t v : {image.left, image.top, image.width, image.height})
            PutLe(out, v, 2);
        out.push_back(
            static_cast<std::uint8_t>((image.localTableBits > 0 ? 0x80 | (image.localTableBits - 1) : 0) |
                                      (image.interlaced ? 0x40 : 0)));
        if (image.localTableBits > 0)
            out = out + GifTable(image.localTableBits);
        const std::uint32_t minCodeSize = 4;
        out.push_back(static_cast<std::uint8_t>(minCodeSize));
        out = out + SubBlocks(LiteralLzw(image.indexes, minCodeSize));
    }
    out.push_back(0x3B);
    return out;
}

// RGB565 of colour i of GifTable.
inline std::uint16_t GifColour(int i)
{
    const std::uint32_t r = i * 16, g = 255 - i * 16, b = i;
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

} // namespace graphics::test
