// Our PNG decoder against libpng on arbitrary bytes. When both accept a file, every pixel agrees, and
// so does the bitmap the image loader makes of it (alpha in the bitmap's 17 levels). When ours refuses
// what libpng accepts, the refusal is one of the decoder's own error numbers for a fault libpng only
// warns about or lets pass (an ancillary chunk that does not fit or has a bad CRC, a text without its
// separator or whose compressed text does not inflate, image data that runs on, or breaks, after the
// last row, a bad check value, a palette index beyond the palette, an image larger than ours allows).
// Ours never accepts what libpng refuses for broken image data. A file that ours decodes is given to
// libpng as ours reads it (AsOursReadsIt): where libpng is stricter about the order of the chunks,
// about the CRCs after an unknown chunk and about repeated tRNS chunks, or cuts a colour key to the
// image's depth, it judges the content that ours decoded.
#include "libs/graphics/Bitmap.h"
#include "libs/graphics/PngDecoder.h"
#include "libs/graphics/PngPixels.h"
#include "libs/graphics/ZlibInflate.h"
#include "support/LibpngRgba.h"

#include "../support/FuzzTempFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{

// Faults of a file that libpng lets pass or only warns about, which ours refuses.
const std::set<unsigned> kToleratedByLibpng = {
    30, 35, 63, 69,                 // chunks after the image data cut short or broken
    38, 39, 40, 41, 42, 43, 44, 45, // ancillary chunks that do not fit
    46, 47,                         // palette indexes beyond the palette
    57, 58, 91,                     // check values, extra image data
    72, 73, 74, 75, 76, 93,         // text, time, physical size
    92,                             // larger than ours allows
};

// The deflate errors: tolerated only where they lie after the image rows, which libpng never reads.
const std::set<unsigned> kDeflateErrors = {10, 11, 12, 13, 14, 15, 16, 18, 20, 21, 23, 49, 50, 51, 52, 54, 55, 64};

// Whether the joined IDAT data inflates to all the image rows (what follows them left unread).
bool RowsInflate(const std::uint8_t* data, std::size_t size, const graphics::PngInfo& info)
{
    std::vector<graphics::ZlibReader::Piece> idat;
    for (std::size_t pos = 8; size >= 12 && pos <= size - 12;)
    {
        const std::uint32_t length = std::uint32_t(data[pos]) << 24 | std::uint32_t(data[pos + 1]) << 16 |
                                     std::uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length > size - pos - 12)
            break;
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0)
            idat.push_back({data + pos + 8, length});
        pos += 12 + std::uint64_t(length);
    }
    const std::uint64_t rows = graphics::png::FilteredSize(info);
    std::vector<std::uint8_t> out(rows);
    graphics::ZlibReader reader(std::move(idat), true);
    return reader.Read(out.data(), rows) == 0;
}

// libpng's messages about the image data itself.
bool AboutImageData(const std::string& message)
{
    for (const char* part : {"IDAT", "image data", "adaptive filter", "zlib", "inflate", "deflate",
                             "compressed data", "data check", "distance", "code", "block"})
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

// Whether every chunk's data lies inside the file. libpng allocates a text chunk's length before it
// finds the data missing: such files (which ours refuses with 35 at once) are not given to it.
bool ChunksFit(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t pos = 8; pos + 8 <= size;)
    {
        const std::uint32_t length = std::uint32_t(data[pos]) << 24 | std::uint32_t(data[pos + 1]) << 16 |
                                     std::uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        if (std::uint64_t(length) + 12 > size - pos)
            return false;
        pos += 12 + std::uint64_t(length);
    }
    return true;
}

std::uint32_t Be32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

// Whether ours reads a chunk of this type (an ancillary chunk of another type it skips as unknown).
bool KnownToOurs(const std::uint8_t* type)
{
    for (const char* known :
         {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", "bKGD", "tEXt", "zTXt", "iTXt", "tIME", "pHYs"})
        if (std::memcmp(type, known, 4) == 0)
            return true;
    return false;
}

// A chunk of the type with the data, and its CRC.
std::vector<std::uint8_t> Chunk(const char* type, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> chunk(12 + data.size());
    const auto put32 = [&chunk](std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            chunk[at + i] = std::uint8_t(value >> (24 - 8 * i));
    };
    put32(0, std::uint32_t(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    put32(8 + data.size(), crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(data.size() + 4)));
    return chunk;
}

// Whether every sample of a colour key (16-bit values) lies within the image's depth.
bool KeyWithinDepth(const std::vector<std::uint8_t>& key, std::uint8_t depth)
{
    for (std::size_t i = 0; depth < 16 && i + 1 < key.size(); i += 2)
        if ((key[i] << 8 | key[i + 1]) >= 1 << depth)
            return false;
    return true;
}

// A file that ours decoded, as ours reads it and in the form libpng asks for:
// - ours checks no CRC from the first unknown chunk on, where libpng drops an ancillary chunk with a bad
//   CRC: from that chunk on every CRC is made right;
// - ours reads PLTE and tRNS wherever they lie and joins all IDAT chunks, where libpng wants them before
//   the image data and the image data in one run: the IDAT chunks move together after every other
//   chunk, before IEND;
// - ours applies every tRNS chunk in turn (a PLTE read again makes the palette opaque again), where
//   libpng keeps only the first: they become the one tRNS that ours applied in the end, after the
//   palette; a colour key beyond the image's depth, which ours never matches and libpng cuts to the
//   depth, is left out.
// What follows IEND, which neither reads, goes.
std::vector<std::uint8_t> AsOursReadsIt(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kIhdrEnd = 8 + 25;
    const std::uint8_t depth = data[24];
    const std::uint8_t colourType = data[25];
    std::vector<std::uint8_t> head(data, data + kIhdrEnd);
    std::vector<std::uint8_t> imageData;
    std::vector<std::uint8_t> end;
    std::vector<std::uint8_t> transparency;
    bool crcChecked = true;
    for (std::size_t pos = kIhdrEnd; pos + 12 <= size;)
    {
        const std::uint32_t length = Be32(data + pos);
        const std::uint8_t* type = data + pos + 4;
        const std::vector<std::uint8_t> content(type + 4, type + 4 + length);
        std::vector<std::uint8_t> chunk(data + pos, data + pos + 12 + std::size_t(length));
        pos += chunk.size();
        crcChecked = crcChecked && KnownToOurs(type);
        if (!crcChecked)
            chunk = Chunk(reinterpret_cast<const char*>(type), content);
        if (std::memcmp(type, "tRNS", 4) == 0)
        {
            if (colourType == 3)
            {
                transparency.resize(std::max<std::size_t>(transparency.size(), length), 255);
                std::copy(content.begin(), content.end(), transparency.begin());
            }
            else
            {
                transparency = content;
            }
            continue;
        }
        if (std::memcmp(type, "PLTE", 4) == 0)
            transparency.clear();
        std::vector<std::uint8_t>& part = std::memcmp(type, "IDAT", 4) == 0   ? imageData
                                          : std::memcmp(type, "IEND", 4) == 0 ? end
                                                                              : head;
        part.insert(part.end(), chunk.begin(), chunk.end());
        if (&part == &end)
            break;
    }
    if (!transparency.empty() && (colourType == 3 || KeyWithinDepth(transparency, depth)))
    {
        const std::vector<std::uint8_t> chunk = Chunk("tRNS", transparency);
        head.insert(head.end(), chunk.begin(), chunk.end());
    }
    head.insert(head.end(), imageData.begin(), imageData.end());
    head.insert(head.end(), end.begin(), end.end());
    return head;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Images libpng would allocate without our limit are left to the other targets.
    if (size >= 24)
    {
        const auto be32 = [data](std::size_t at)
        { return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | data[at + 2] << 8 | data[at + 3]; };
        if (std::uint64_t(be32(16)) * be32(20) > graphics::kMaxFramePixels)
            return 0;
    }
    if (!ChunksFit(data, size))
        return 0;
    const std::vector<std::uint8_t> file(data, data + size);
    graphics::PngDecoder decoder;
    std::unique_ptr<std::uint8_t[]> ours;
    std::uint64_t oursSize = 0;
    const unsigned error = decoder.Decode(data, size, ours, oursSize);

    std::uint32_t width = 0, height = 0;
    std::unique_ptr<std::uint8_t[]> theirs;
    std::string message;
    const bool theyAccept = test_support::LibpngRgba(error == 0 ? AsOursReadsIt(data, size) : file, width,
                                                     height, theirs, &message);

    if (error == 0 && theyAccept)
    {
        if (width != decoder.info.width || height != decoder.info.height ||
            oursSize != std::uint64_t(width) * height * 4 || std::memcmp(ours.get(), theirs.get(), oursSize) != 0)
            std::abort();
        static tv::fuzz::FuzzTempFile input("fuzz_png_differential");
        const std::unique_ptr<graphics::Bitmap> bitmap = graphics::Bitmap::LoadBmpFromPng(input.Hold(data, size));
        if (!bitmap)
            std::abort();
        for (std::uint64_t q = 0; q < std::uint64_t(width) * height; ++q)
        {
            const std::uint8_t* p = &theirs[4 * q];
            if (bitmap->pixels[q] != graphics::Rgb888ToRgb565(std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]) ||
                bitmap->alpha[q] != graphics::AlphaFrom8Bit(p[3]))
                std::abort();
        }
    }
    else if (error != 0 && theyAccept)
    {
        // A compressed text that does not inflate is refused by ours, dropped with a warning by libpng:
        // without reading text chunks ours must then decode the file, or fail for another reason.
        graphics::PngDecoder withoutTexts;
        withoutTexts.settings.readTextChunks = false;
        std::unique_ptr<std::uint8_t[]> ignored;
        std::uint64_t ignoredSize = 0;
        const bool tolerated = kToleratedByLibpng.count(error) != 0 ||
                               (kDeflateErrors.count(error) != 0 && RowsInflate(data, size, decoder.info)) ||
                               withoutTexts.Decode(data, size, ignored, ignoredSize) != error;
        if (!tolerated)
            std::abort();
    }
    else if (error == 0 && !theyAccept)
    {
        if (AboutImageData(message))
            std::abort();
    }
    return 0;
}
