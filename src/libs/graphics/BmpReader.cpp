// Reading BMP images into one-frame bitmaps without alpha: the tolerant stream reader and the strict
// reader of plain 24- and 32-bit blobs.
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace graphics
{
namespace
{

using common::file::legacy::Astream;

// Sizes of the two fixed headers. An info header shorter than 40 bytes is refused, and a longer
// one's extra bytes are skipped unread.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

// Reads from a stream; every read must deliver its whole size.
class FieldReader
{
public:
    explicit FieldReader(Astream& in) : m_in(in) {}

    // got goes in as the request and comes back as the count read, so a short read counts as
    // failure; a zero-byte request reads nothing.
    bool Bytes(void* out, std::uint64_t n)
    {
        std::uint64_t got = n;
        return n == 0 || (m_in.Read(out, got) && got == n);
    }
    bool U16(std::uint32_t& value) { return Le(value, 2); }
    bool U32(std::uint32_t& value) { return Le(value, 4); }
    bool S32(std::int32_t& value)
    {
        std::uint32_t raw = 0;
        if (!Le(raw, 4))
            return false;
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    // Drops n bytes; refused at once when the stream holds fewer.
    bool Skip(std::uint64_t n)
    {
        // Checking the stream's remaining byte count first means a huge skip from a bad header
        // fails at once instead of looping through scratch reads.
        if (n > m_in.m_byteCount)
            return false;
        std::uint8_t scratch[4096];
        while (n > 0)
        {
            const std::uint64_t piece = std::min<std::uint64_t>(n, sizeof scratch);
            if (!Bytes(scratch, piece))
                return false;
            n -= piece;
        }
        return true;
    }
    std::uint64_t Available() const { return m_in.m_byteCount; }

private:
    // Little-endian: bytes are taken from the last one down. Example: bytes 0x34 0x12 give 0x1234.
    bool Le(std::uint32_t& value, int count)
    {
        std::uint8_t bytes[4] = {};
        if (!Bytes(bytes, count))
            return false;
        value = 0;
        for (int i = count; i-- > 0;)
            value = (value << 8) | bytes[i];
        return true;
    }

    Astream& m_in;
};

bool SupportedDepth(std::uint32_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Row bytes without padding.
std::uint64_t RowBytes(std::uint32_t width, std::uint32_t bits)
{
    // For 8 bits or fewer, pixels share bytes and a partial last byte still counts. Example: width
    // 10 at 4 bits gives 2 per byte, so 5 bytes; at 24 bits it is 30 bytes.
    if (bits <= 8)
    {
        const std::uint32_t perByte = 8 / bits;
        return (std::uint64_t(width) + perByte - 1) / perByte;
    }
    return std::uint64_t(bits / 8) * width;
}

std::uint64_t Padded(std::uint64_t rowBytes)
{
    // Rounds up to a multiple of 4. Example: 30 becomes 32, and 32 stays 32.
    return (rowBytes + 3) & ~std::uint64_t(3);
}

// Whether rows of stride bytes fit in the bytes available.
bool Fits(std::uint64_t stride, std::uint32_t rows, std::uint64_t available)
{
    // Divides instead of multiplying so stride * rows cannot overflow. Example: stride 32, 3 rows,
    // 95 bytes available gives 95 / 3 = 31, which is below 32, so false.
    return rows == 0 || stride <= available / rows;
}

// Blue, green, red (and for 32 bits an ignored fourth byte) per pixel.
void ConvertBgrRow(const std::uint8_t* src, std::uint32_t bytesPerPixel, std::uint32_t width,
                   std::uint16_t* dst)
{
    for (std::uint32_t x = 0; x < width; ++x, src += bytesPerPixel)
        dst[x] = Rgb888ToRgb565(std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0]);
}

// Indexes packed most significant first; false for an index beyond the table.
bool ConvertIndexedRow(const std::uint8_t* src, std::uint32_t bits, std::uint32_t width,
                       const std::vector<std::uint16_t>& table, std::uint16_t* dst)
{
    // Example at 2 bits: 4 indexes per byte and mask 3, so byte 0xE4 yields 3, 2, 1, 0 from its
    // high bits down.
    const std::uint32_t perByte = 8 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    std::uint32_t x = 0;
    for (std::uint64_t i = 0; x < width; ++i)
    {
        // Only as many bytes as the width needs are read; the unused low bits of a partial last
        // byte are ignored.
        const std::uint32_t byte = src[i];
        for (std::uint32_t k = 0; k < perByte && x < width; ++k, ++x)
        {
            const std::uint32_t index = (byte >> (bits * (perByte - 1 - k))) & mask;
            if (index >= table.size())
                return false;
            dst[x] = table[index];
        }
    }
    return true;
}

} // namespace

bool Bitmap::LoadBmp(Bitmap& bitmap, Astream& in)
{
    // A failure before Create leaves the bitmap empty. A failure while reading rows leaves it
    // created, with the unread rows still zero.
    bitmap.Free(false);
    FieldReader r(in);
    std::uint8_t signature[2] = {};
    std::uint32_t fileSize = 0, reserved = 0, dataOffset = 0;
    // fileSize and reserved are read but not checked. The cap on dataOffset keeps the gap
    // arithmetic below within signed range.
    if (!r.Bytes(signature, 2) || signature[0] != 'B' || signature[1] != 'M' || !r.U32(fileSize) ||
        !r.U32(reserved) || !r.U32(dataOffset) || dataOffset < kInfoHeaderSize || dataOffset > 0x7FFFFFFF)
        return false;

    std::uint32_t headerSize = 0, planes = 0, bits = 0, compression = 0, imageSize = 0, colorsUsed = 0,
                  important = 0;
    std::int32_t width = 0, height = 0, xResolution = 0, yResolution = 0;
    // The fields up to important make up the 40-byte header; Skip then drops the rest of a longer
    // header, failing if the stream is too short.
    if (!r.U32(headerSize) || headerSize < kInfoHeaderSize || !r.S32(width) || !r.S32(height) ||
        !r.U16(planes) || !r.U16(bits) || !r.U32(compression) || !r.U32(imageSize) || !r.S32(xResolution) ||
        !r.S32(yResolution) || !r.U32(colorsUsed) || !r.U32(important) ||
        !r.Skip(headerSize - kInfoHeaderSize))
        return false;
    // INT32_MIN is refused because negating it overflows. Planes of 0 or 1 pass. Only three
    // compression codes are accepted, and none of their mask words are interpreted.
    if (width < 0 || height == INT32_MIN || planes > 1 || !SupportedDepth(bits) ||
        (compression != 0 && compression != 3 && compression != 6))
        return false;
    const bool topDown = height < 0;
    // A negative height marks top-down rows. Example: height -3 gives 3 rows, with the first
    // stored row at the top.
    const std::uint32_t rows = static_cast<std::uint32_t>(topDown ? -height : height);

    // Four bytes per table entry. With 8 bits or fewer and colorsUsed 0, the full 2^bits entries
    // are assumed: 8 bits gives 1024 bytes.
    std::uint64_t tableBytes = std::uint64_t(colorsUsed) * 4;
    if (bits <= 8 && colorsUsed == 0)
        tableBytes = std::uint64_t(4) << bits;
    // The bytes between the end of the info header and the pixel data. Example: dataOffset 1078
    // and headerSize 40 give 1078 - 40 - 14 = 1024. The colour table must fit inside this gap.
    const std::int64_t gap = std::int64_t(dataOffset) - std::int64_t(headerSize) - kFileHeaderSize;
    if (gap < 0 || tableBytes > std::uint64_t(gap))
        return false;
    // Only the entries that an index can reach are kept; the rest of the gap is dropped.
    std::vector<std::uint16_t> table;
    std::uint64_t tableRead = 0;
    if (bits <= 8)
    {
        // At most 2^bits entries are read. When colorsUsed is smaller, the table is shorter and
        // ConvertIndexedRow rejects any index past it.
        tableRead = std::min<std::uint64_t>(tableBytes, std::uint64_t(4) << bits);
        std::vector<std::uint8_t> raw(tableRead);
        if (!r.Bytes(raw.data(), tableRead))
            return false;
        // Each entry holds blue, green, red and one unused byte.
        for (std::uint64_t i = 0; i + 4 <= tableRead; i += 4)
            table.push_back(
                Rgb888ToRgb565(std::uint32_t(raw[i + 2]) << 16 | std::uint32_t(raw[i + 1]) << 8 | raw[i]));
    }
    // Whatever else lies in the gap, such as unused table entries or mask words, is dropped so
    // that the pixel data comes next.
    if (!r.Skip(std::uint64_t(gap) - tableRead))
        return false;

    const std::uint64_t rowBytes = RowBytes(static_cast<std::uint32_t>(width), bits);
    const std::uint64_t stride = Padded(rowBytes);
    // Every row must already be in the stream before anything is allocated; Create then applies
    // the pixel limits. rows fits int32 because INT32_MIN was refused.
    if (!Fits(stride, rows, r.Available()) ||
        !bitmap.Create(static_cast<std::uint32_t>(width), std::int32_t(rows), 1))
        return false;

    // No row buffer for an image without rows: its width alone is not backed by any data.
    std::vector<std::uint8_t> row(rows != 0 ? stride : 0);
    // A width of 0 gives stride 0, so no row is read at all.
    for (std::uint32_t i = 0; i < rows && stride != 0; ++i)
    {
        if (!r.Bytes(row.data(), stride))
            return false;
        // Stored rows run bottom-up unless topDown is set. Example: with 3 rows, the first stored
        // row goes to bitmap row 2.
        std::uint16_t* dst = bitmap.pixels.get() + std::uint64_t(topDown ? i : rows - 1 - i) * bitmap.width;
        if (bits <= 8)
        {
            if (!ConvertIndexedRow(row.data(), bits, bitmap.width, table, dst))
                return false;
        }
        else if (bits == 16)
        {
            // Each little-endian 16-bit value is stored unchanged as the RGB565 pixel.
            for (std::uint32_t x = 0; x < bitmap.width; ++x)
                dst[x] = static_cast<std::uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
        }
        else
        {
            // 24- or 32-bit pixels, 3 or 4 bytes each.
            ConvertBgrRow(row.data(), bits / 8, bitmap.width, dst);
        }
    }
    return true;
}

bool Bitmap::LoadBmpFromMemory(Bitmap& bitmap, const std::uint8_t* data, std::uint64_t size)
{
    // Only the fixed 54-byte layout is read, so every field sits at a known offset.
    bitmap.Free(false);
    const std::uint32_t headerEnd = kFileHeaderSize + kInfoHeaderSize;
    if (data == nullptr || size < headerEnd)
        return false;
    // Every offset used is below 54, and size was checked against that, so le never reads past the
    // data.
    const auto le = [data](std::uint32_t at, int count)
    {
        std::uint32_t value = 0;
        for (int i = count; i-- > 0;)
            value = (value << 8) | data[at + i];
        return value;
    };
    const std::uint32_t bits = le(28, 2);
    // Pixel data must start right at byte 54, which leaves no room for a colour table. The info
    // header must be exactly 40 bytes, planes below 2, 24 or 32 bits, and compression 0.
    if (data[0] != 'B' || data[1] != 'M' || le(10, 4) != headerEnd || le(14, 4) != kInfoHeaderSize ||
        le(26, 2) >= 2 || (bits != 24 && bits != 32) || le(30, 4) != 0)
        return false;
    const auto width = static_cast<std::int32_t>(le(18, 4));
    const auto height = static_cast<std::int32_t>(le(22, 4));
    if (width < 0 || height == INT32_MIN)
        return false;
    const bool topDown = height < 0;
    const std::uint32_t rows = static_cast<std::uint32_t>(topDown ? -height : height);
    const std::uint64_t stride = Padded(RowBytes(static_cast<std::uint32_t>(width), bits));
    // Rows must fit in the bytes after the header; any bytes beyond the last row are ignored.
    if (!Fits(stride, rows, size - headerEnd) ||
        !bitmap.Create(static_cast<std::uint32_t>(width), std::int32_t(rows), 1))
        return false;
    // No check is needed per row: Fits already proved that every row lies inside the data.
    for (std::uint32_t i = 0; i < rows && stride != 0; ++i)
        ConvertBgrRow(data + headerEnd + i * stride, bits / 8, bitmap.width,
                      bitmap.pixels.get() + std::uint64_t(topDown ? i : rows - 1 - i) * bitmap.width);
    return true;
}

} // namespace graphics
