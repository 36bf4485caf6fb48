/*
 * Decodes PNG data held in memory in two passes. DecodeChunks checks the signature and IHDR, then
 * walks the chunks, handing each to ReadChunk. ReadChunk records its facts in info and collects
 * the IDAT data as pieces that point into the input. Decode then bounds the total, allocates the
 * output once and streams those pieces through one ZlibReader into RGBA or raw pixels. Every step
 * returns a numbered error, 0 on success, which Decode also stores in the public error field.
 */
#include "libs/graphics/PngDecoder.h"

#include "libs/graphics/Bitmap.h"
#include "libs/graphics/PngPixels.h"
#include "libs/graphics/ZlibInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace graphics
{
namespace
{

// The eight bytes that every PNG file starts with.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::uint64_t kMinimumSize = 29; // signature and an IHDR without its CRC
constexpr std::uint64_t kIhdrEnd = 33;     // signature and a whole IHDR chunk
// The cap on one inflated text, 1 MiB; a longer text gives error 93.
constexpr std::uint64_t kMaxTextSize = std::uint64_t(1) << 20;

// PNG stores every multi-byte integer big-endian.
std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t Be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

bool TypeIs(const std::uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// This is zlib's CRC-32 started from its initial value. Callers pass a chunk's type and data,
// which is what a chunk CRC covers.
std::uint32_t Crc(const std::uint8_t* bytes, std::uint64_t n)
{
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(n)));
}

// The position of the first NUL in [from, length), or length.
std::uint32_t FindNul(const std::uint8_t* data, std::uint32_t from, std::uint32_t length)
{
    const std::uint8_t* end = data + length;
    // std::min keeps a start past the end from reading out of range. For example, from = length +
    // 1 yields length, which callers treat as "no NUL". For "ab\0c" with length 4 and from 0, the
    // result is 2.
    return static_cast<std::uint32_t>(std::find(data + std::min(from, length), end, 0) - data);
}

std::string Text(const std::uint8_t* data, std::uint32_t from, std::uint32_t to)
{
    // Callers always pass from <= to.
    return std::string(reinterpret_cast<const char*>(data) + from, to - from);
}

// The text of a compressed text chunk, at most kMaxTextSize bytes (else error 93).
unsigned Inflated(const std::uint8_t* data, std::uint32_t from, std::uint32_t length, bool ignoreAdler32,
                  std::string& text)
{
    // The reader sees one piece, from the text's first compressed byte to the end of the chunk
    // data.
    ZlibReader reader({{data + from, length - from}}, ignoreAdler32);
    std::uint8_t chunk[16384];
    for (bool ended = false; !ended;)
    {
        std::uint64_t got = 0;
        if (const unsigned error = reader.ReadSome(chunk, sizeof chunk, got, ended))
            return error;
        // The size is checked before appending, so text never grows past the cap. For example,
        // 1,040,000 bytes plus a full 16,384-byte read gives 1,056,384, which is more than
        // 1,048,576, so the result is 93.
        if (text.size() + got > kMaxTextSize)
            return 93;
        text.append(reinterpret_cast<const char*>(chunk), got);
    }
    // With all data read, the result is whatever Finish reports for the stream as a whole.
    return reader.Finish();
}

} // namespace

void PngDecoder::Init()
{
    settings = Settings();
    outColorType = 6;
    outBitDepth = 8;
    info = PngInfo();
    // Error 1 means "not decoded yet", so reading error straight after Init never looks like
    // success.
    error = 1;
}

void PngDecoder::Cleanup()
{
    // Only info is reset; settings and the last error stay as they were.
    info = PngInfo();
}

unsigned PngDecoder::Decode(const std::uint8_t* in, std::uint64_t size, std::unique_ptr<std::uint8_t[]>& out,
                            std::uint64_t& outSize)
{
    out.reset();
    outSize = 0;
    // Results of an earlier call are cleared. On failure, info may still hold what this call read
    // before the error.
    info = PngInfo();

    std::vector<ZlibReader::Piece> idat;
    error = DecodeChunks(in, size, idat);
    if (error != 0)
        return error;

    std::uint64_t compressed = 0;
    for (const ZlibReader::Piece& piece : idat)
        compressed += piece.size;
    // Fewer than 2 bytes of IDAT data cannot even hold the zlib header.
    if (compressed < 2)
        return error = inflate_error::kTooShort;
    // Output that the image data cannot hold is refused before anything is allocated for it.
    if (png::FilteredSize(info) > MaxInflatedSize(compressed))
        return error = inflate_error::kWrongSize;
    // With conversion on, each pixel takes 4 bytes. For example, 100 x 50 pixels gives 20,000
    // bytes. With conversion off, the size comes from the file's own packing.
    const std::uint64_t pixelBytes =
        settings.convertColours ? std::uint64_t(info.width) * info.height * 4 : png::RawSize(info);
    // nothrow new turns a failed allocation into an error number instead of an exception.
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[pixelBytes]);
    if (!pixels)
        return error = inflate_error::kNoMemory + 1;
    // The IDAT pieces are moved into the reader, which consumes them in file order.
    ZlibReader reader(std::move(idat), settings.ignoreAdler32);
    error = settings.convertColours ? png::ScanlinesToRgba(info, reader, pixels.get())
                                    : png::ScanlinesToRaw(info, reader, pixels.get());
    if (error == 0)
        error = reader.Finish();
    if (error == 0)
    {
        // out is set only on full success, so callers never see partly decoded pixels.
        out = std::move(pixels);
        outSize = pixelBytes;
    }
    return error;
}

unsigned PngDecoder::DecodeChunks(const std::uint8_t* in, std::uint64_t size,
                                  std::vector<ZlibReader::Piece>& idat)
{
    if (in == nullptr || size == 0)
        return 48;
    // 29 bytes hold the signature and an IHDR without its CRC, which is enough for the checks up
    // to offset 28.
    if (size < kMinimumSize)
        return 27;
    if (std::memcmp(in, kSignature, sizeof kSignature) != 0)
        return 28;
    if (Be32(in + 8) != 13 || !TypeIs(in + 12, "IHDR"))
        return 29;
    if (size < kIhdrEnd)
        return 30;
    // The IHDR CRC covers its 4 type bytes and 13 data bytes, starting at offset 12; the stored
    // CRC sits at offset 29.
    if (!settings.ignoreCrc && Crc(in + 12, 17) != Be32(in + 29))
        return 57;
    info.width = Be32(in + 16);
    info.height = Be32(in + 20);
    info.bitDepth = in[24];
    info.colorType = in[25];
    info.compressionMethod = in[26];
    info.filterMethod = in[27];
    info.interlaceMethod = in[28];
    if (info.compressionMethod != 0)
        return 32;
    if (info.filterMethod != 0)
        return 33;
    if (info.interlaceMethod > 1)
        return 34;
    if (info.colorType != 0 && info.colorType != 2 && info.colorType != 3 && info.colorType != 4 &&
        info.colorType != 6)
        return 31;
    if (png::BitsPerPixel(info.colorType, info.bitDepth) == 0)
        return 37;
    // The product is taken in 64 bits, so 65536 x 65536 cannot wrap to a small value.
    if (info.width == 0 || info.height == 0 || std::uint64_t(info.width) * info.height > kMaxFramePixels)
        return 92;

    bool checkCrc = !settings.ignoreCrc;
    bool afterPalette = false;
    for (std::uint64_t pos = kIhdrEnd;;)
    {
        // Each chunk needs 12 bytes for its length, type and CRC. Running out of input without
        // reaching IEND also ends here.
        if (size - pos < 12)
            return 30;
        const std::uint32_t length = Be32(in + pos);
        if (length >= 0x80000000u)
            return 63;
        // Written as size - pos - 12 so that pos + length cannot overflow.
        if (length > size - pos - 12)
            return 35;
        const std::uint8_t* type = in + pos + 4;
        const std::uint8_t* data = type + 4;
        bool unknown = false;
        if (const unsigned chunkError = ReadChunk(type, data, length, idat, unknown))
            return chunkError;
        // From the first unknown chunk on, no CRC is checked.
        checkCrc = checkCrc && !unknown;
        // This runs before the PLTE flag is updated for this chunk. A non-empty idat means an IDAT
        // has already been seen, so the chunk goes after the data.
        if (unknown && settings.keepUnknownChunks)
            KeepUnknownChunk(in + pos, length, afterPalette, !idat.empty());
        afterPalette = afterPalette || TypeIs(type, "PLTE");
        // The CRC is checked only after ReadChunk has acted on the data. A mismatch still fails
        // the whole decode.
        if (checkCrc && Crc(type, std::uint64_t(length) + 4) != Be32(data + length))
            return 57;
        pos += 12 + std::uint64_t(length);
        // Any bytes after IEND are ignored.
        if (TypeIs(type, "IEND"))
            return 0;
    }
}

unsigned PngDecoder::ReadChunk(const std::uint8_t* type, const std::uint8_t* data, std::uint32_t length,
                               std::vector<ZlibReader::Piece>& idat, bool& unknown)
{
    const std::uint8_t colorType = info.colorType;
    if (TypeIs(type, "IDAT"))
    {
        // Only a pointer and length are kept; the data is not copied.
        idat.push_back({data, length});
    }
    else if (TypeIs(type, "IEND"))
    {
    }
    else if (TypeIs(type, "PLTE"))
    {
        // For example, length 768 gives 256 entries and is accepted. Length 771 gives 257 entries,
        // and 770 is not a multiple of 3; both give 38.
        if (length % 3 != 0 || length / 3 > 256)
            return 38;
        info.paletteSize = length / 3;
        for (std::uint32_t i = 0; i < info.paletteSize; ++i)
        {
            std::memcpy(&info.palette[4 * i], data + 3 * i, 3);
            info.palette[4 * i + 3] = 255;
        }
    }
    else if (TypeIs(type, "tRNS"))
    {
        if (colorType == 3)
        {
            // A palette tRNS may be shorter than the palette, and the remaining entries keep alpha
            // 255. Without an earlier PLTE, paletteSize is 0, so any non-empty tRNS gives 39.
            if (length > info.paletteSize)
                return 39;
            for (std::uint32_t i = 0; i < length; ++i)
                info.palette[4 * i + 3] = data[i];
        }
        else if (colorType == 0)
        {
            if (length != 2)
                return 40;
            info.keyDefined = true;
            // A grey key is stored in all three fields, as PngInfo describes.
            info.keyRed = info.keyGreen = info.keyBlue = Be16(data);
        }
        else if (colorType == 2)
        {
            if (length != 6)
                return 41;
            info.keyDefined = true;
            info.keyRed = Be16(data);
            info.keyGreen = Be16(data + 2);
            info.keyBlue = Be16(data + 4);
        }
        else
        {
            // Colour types 4 and 6 already carry alpha, so any tRNS for them is refused.
            return 42;
        }
    }
    else if (TypeIs(type, "bKGD"))
    {
        if (colorType == 3)
        {
            if (length != 1)
                return 43;
            // For a palette image, the palette index is stored in all three fields.
            info.backgroundRed = info.backgroundGreen = info.backgroundBlue = data[0];
        }
        else if (colorType == 0 || colorType == 4)
        {
            if (length != 2)
                return 44;
            info.backgroundRed = info.backgroundGreen = info.backgroundBlue = Be16(data);
        }
        else
        {
            // This branch covers colour types 2 and 6, which need three 16-bit samples.
            if (length != 6)
                return 45;
            info.backgroundRed = Be16(data);
            info.backgroundGreen = Be16(data + 2);
            info.backgroundBlue = Be16(data + 4);
        }
        info.backgroundDefined = true;
    }
    else if (TypeIs(type, "tEXt") || TypeIs(type, "zTXt") || TypeIs(type, "iTXt"))
    {
        // Text chunks are skipped unchecked when text reading is off.
        if (!settings.readTextChunks)
            return 0;
        if (TypeIs(type, "tEXt"))
            return ReadText(data, length);
        if (TypeIs(type, "zTXt"))
            return ReadCompressedText(data, length);
        return ReadInternationalText(data, length);
    }
    else if (TypeIs(type, "tIME"))
    {
        if (length != 7)
            return 73;
        info.timeDefined = true;
        info.year = Be16(data);
        info.month = data[2];
        info.day = data[3];
        info.hour = data[4];
        info.minute = data[5];
        info.second = data[6];
    }
    else if (TypeIs(type, "pHYs"))
    {
        if (length != 9)
            return 74;
        info.physDefined = true;
        info.physX = Be32(data);
        info.physY = Be32(data + 4);
        info.physUnit = data[8];
    }
    else if ((type[0] & 0x20) == 0)
    {
        return 69;
    }
    else
    {
        unknown = true;
    }
    return 0;
}

void PngDecoder::KeepUnknownChunk(const std::uint8_t* chunk, std::uint32_t length, bool afterPalette,
                                  bool afterData)
{
    // Being after the data takes precedence over being after PLTE.
    std::vector<std::uint8_t>& kept = info.unknownChunks[afterData ? 2 : afterPalette ? 1 : 0];
    // The whole chunk is kept: 4 length bytes, 4 type bytes, the data and the 4-byte CRC, i.e. 12
    // + length bytes.
    kept.insert(kept.end(), chunk, chunk + 12 + std::uint64_t(length));
}

unsigned PngDecoder::ReadText(const std::uint8_t* data, std::uint32_t length)
{
    // The keyword runs to the first NUL and the rest, possibly empty, is the text. For example,
    // "Title\0Hi" with length 8 gives nul 5, keyword "Title" and text "Hi".
    const std::uint32_t nul = FindNul(data, 0, length);
    if (nul == length)
        return 75;
    info.texts.push_back({Text(data, 0, nul), Text(data, nul + 1, length)});
    return 0;
}

unsigned PngDecoder::ReadCompressedText(const std::uint8_t* data, std::uint32_t length)
{
    const std::uint32_t nul = FindNul(data, 0, length);
    // A NUL and a compression-method byte must both fit before the end.
    if (nul == length || nul + 1 == length)
        return 75;
    if (data[nul + 1] != 0)
        return 72;
    PngText entry{Text(data, 0, nul), {}};
    // The compressed data starts after the method byte, at nul + 2.
    if (const unsigned inflateError = Inflated(data, nul + 2, length, settings.ignoreAdler32, entry.text))
        return inflateError;
    info.texts.push_back(std::move(entry));
    return 0;
}

unsigned PngDecoder::ReadInternationalText(const std::uint8_t* data, std::uint32_t length)
{
    if (length <= 4)
        return 76;
    const std::uint32_t keywordEnd = FindNul(data, 0, length);
    // The NUL, the compression flag and the method byte must all fit. When no NUL is found,
    // keywordEnd is length and this fails too.
    if (keywordEnd + 3 > length)
        return 75;
    const bool compressed = data[keywordEnd + 1] != 0;
    if (compressed && data[keywordEnd + 2] != 0)
        return 72;
    // The language starts after the flag and method bytes.
    const std::uint32_t languageEnd = FindNul(data, keywordEnd + 3, length);
    const std::uint32_t translatedEnd = FindNul(data, languageEnd + 1, length);
    // Both NULs are required; the text after them may be empty.
    if (languageEnd == length || translatedEnd == length)
        return 75;
    PngInternationalText entry{Text(data, 0, keywordEnd),
                               Text(data, keywordEnd + 3, languageEnd),
                               Text(data, languageEnd + 1, translatedEnd),
                               {}};
    if (!compressed)
        entry.text = Text(data, translatedEnd + 1, length);
    else if (const unsigned inflateError =
                 Inflated(data, translatedEnd + 1, length, settings.ignoreAdler32, entry.text))
        return inflateError;
    info.internationalTexts.push_back(std::move(entry));
    return 0;
}

} // namespace graphics
