/*
 * Decodes a GIF file into a multi-frame bitmap. Load reads the file into memory, and
 * LoadFromMemory runs ReadBlocks, which walks the block stream and turns each image record into
 * its own bitmap through DecodeLzw and FillImage. Compose then draws those records over a
 * screen-sized canvas to build the frames of m_result. A graphic control extension applies only to
 * the image that follows it. The sub-block data, index buffer and image records are shared between
 * these steps as members and released when decoding ends; on failure the result is dropped too.
 */
#include "libs/graphics/GifDecoder.h"

#include "libs/platform/WindowsError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace graphics
{

// Reads the bytes of a GIF file in memory, never past their end.
class GifDecoder::Cursor
{
public:
    // m_position never passes m_size, so m_size - m_position cannot wrap.
    Cursor(const std::uint8_t* data, std::uint64_t size) : m_data(data), m_size(size) {}

    bool Bytes(std::uint8_t* out, std::uint64_t n)
    {
        // Comparing with the remaining count, rather than adding n to the position, keeps a huge n
        // from overflowing.
        if (n > m_size - m_position)
            return false;
        if (n != 0)
            std::memcpy(out, m_data + m_position, n);
        m_position += n;
        return true;
    }
    bool Byte(std::uint8_t& out) { return Bytes(&out, 1); }
    bool U16(std::uint32_t& out)
    {
        std::uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        out = b[0] | std::uint32_t(b[1]) << 8;
        return true;
    }
    // Sub-blocks up to the empty one, appended to out (or dropped when out is null).
    bool SubBlocks(std::vector<std::uint8_t>* out)
    {
        // Each sub-block is a size byte followed by that many bytes. Example: sizes 3, 2, 0 append
        // 5 bytes and consume 8.
        for (;;)
        {
            std::uint8_t size = 0;
            if (!Byte(size))
                return false;
            if (size == 0)
                return true;
            if (size > m_size - m_position)
                return false;
            if (out != nullptr)
                out->insert(out->end(), m_data + m_position, m_data + m_position + size);
            m_position += size;
        }
    }
    // count is at most 2 << 7 = 256, so the 768-byte buffer holds it. Entries are red, green, blue
    // in that order.
    bool Table(std::array<std::uint16_t, 256>& table, std::uint32_t count)
    {
        std::uint8_t rgb[3 * 256];
        if (!Bytes(rgb, 3 * std::uint64_t(count)))
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            table[i] = Rgb888ToRgb565(std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 |
                                      rgb[3 * i + 2]);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

namespace
{

// Codes of the GIF variant of LZW, least significant bit first.
class CodeReader
{
public:
    explicit CodeReader(const std::vector<std::uint8_t>& data) : m_data(data) {}

    // Codes are least significant bit first: each new byte goes above the bits already held.
    // Example: 3 bits from byte 0xAC gives code 4 and leaves 0x15 in 5 bits. With at most 12 bits
    // per code, the buffer never holds more than 19.
    bool Get(std::uint32_t bits, std::uint32_t& code)
    {
        while (m_count < bits)
        {
            if (m_position == m_data.size())
                return false;
            m_buffer |= std::uint32_t(m_data[m_position++]) << m_count;
            m_count += 8;
        }
        code = m_buffer & ((1u << bits) - 1);
        m_buffer >>= bits;
        m_count -= bits;
        return true;
    }

private:
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_position = 0;
    std::uint32_t m_buffer = 0;
    std::uint32_t m_count = 0;
};

// Codes of at most 12 bits name at most 4096 table entries.
constexpr std::uint32_t kTableSize = 4096;
constexpr std::uint32_t kMaxCodeSize = 12;
// The index buffer's first size: most images fit, and a large stated size costs no more than this
// until its data decodes to more.
constexpr std::uint64_t kFirstIndexCapacity = 64 * 1024;

} // namespace

GifDecoder::GifDecoder() = default;

GifDecoder::~GifDecoder() = default;

// Clears everything an earlier decode left, including the result.
void GifDecoder::Reset()
{
    m_data.clear();
    m_indexes.reset();
    m_indexCapacity = 0;
    m_globalCount = 0;
    m_localCount = 0;
    m_transparencySeen = false;
    m_screenWidth = 0;
    m_screenHeight = 0;
    m_recordPixels = 0;
    m_images.clear();
    m_result.reset();
}

bool GifDecoder::Load(common::string::BasicStringRef fileName)
{
    // An earlier result is dropped even when the file cannot be opened.
    Reset();
    if (!privOpen(kModeRead, fileName))
        return false;
    // The whole file in a buffer of its size, left unfilled until read; a size no memory can hold is
    // refused, never thrown.
    const std::uint64_t size = GetSize();
    // A zero size is not refused here; decoding then fails on the header.
    const std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    if (!bytes)
    {
        Close();
        SetLastError(platform::ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::uint64_t done = 0;
    // A read that fails or delivers nothing ends the loop, and a short total returns false before
    // decoding.
    while (done < size)
    {
        std::uint64_t got = 0;
        if (!Read(bytes.get() + done, size - done, &got) || got == 0)
            break;
        done += got;
    }
    // The file is closed before decoding, so it is not held open while decoding runs.
    Close();
    if (done != size)
        return false;
    return LoadFromMemory(bytes.get(), size);
}

bool GifDecoder::LoadFromMemory(const std::uint8_t* data, std::uint64_t size)
{
    Reset();
    // Null data is read as empty, so the first header read fails.
    Cursor in(data, data != nullptr ? size : 0);
    // Compose runs only when every block was read.
    const bool ok = ReadBlocks(in) && Compose();
    // Assigning {} gives up the vector's memory, which clear would keep.
    m_data = {};
    m_indexes.reset();
    m_indexCapacity = 0;
    m_images.clear();
    if (!ok)
    {
        m_result.reset();
        SetLastError(kErrorBadImageData);
    }
    return ok;
}

bool GifDecoder::ReadBlocks(Cursor& in)
{
    // Six signature bytes, screen width and height (little-endian), a packed byte, a background
    // index and one byte left unread.
    std::uint8_t header[13];
    if (!in.Bytes(header, sizeof header) || std::memcmp(header, "GIF8", 4) != 0 ||
        !((header[4] == '7' || header[4] == '9') && header[5] == 'a'))
        return false;
    m_screenWidth = header[6] | std::uint32_t(header[7]) << 8;
    m_screenHeight = header[8] | std::uint32_t(header[9]) << 8;
    const std::uint8_t packed = header[10];
    m_backgroundIndex = header[11];
    // The low 3 bits n give 2 << n entries, from 2 to 256. A global table is required, and the
    // screen is capped because Compose allocates a full screen for every frame.
    m_globalCount = 2u << (packed & 7);
    if (m_screenWidth == 0 || m_screenHeight == 0 ||
        std::uint64_t(m_screenWidth) * m_screenHeight > kMaxFramePixels || (packed & 0x80) == 0 ||
        m_backgroundIndex >= m_globalCount || !in.Table(m_globalTable, m_globalCount))
        return false;

    // pending holds the latest graphic control read since the last image; an image without one
    // gets a default-constructed control.
    GraphicControl pending;
    bool hasPending = false;
    for (;;)
    {
        std::uint8_t introducer = 0;
        if (!in.Byte(introducer))
            return false;
        if (introducer == 0x21)
        {
            if (!ReadExtension(in, pending, hasPending))
                return false;
        }
        else if (introducer == 0x2C)
        {
            // The control is used by this one image, then forgotten.
            if (!ReadImage(in, hasPending ? pending : GraphicControl()))
                return false;
            hasPending = false;
        }
        else
        {
            // The trailer ends a successful read. Any other byte, or data that runs out first, is
            // a failure.
            return introducer == 0x3B;
        }
    }
}

bool GifDecoder::ReadExtension(Cursor& in, GraphicControl& pending, bool& hasPending)
{
    std::uint8_t label = 0;
    if (!in.Byte(label))
        return false;
    std::uint8_t fixed[13];
    switch (label)
    {
    case 0xF9:
    {
        // Block size 4, then packed flags, a 2-byte delay, the transparent index and a terminator
        // of 0.
        if (!in.Bytes(fixed, 6) || fixed[0] != 4 || fixed[5] != 0)
            return false;
        const std::uint8_t packed = fixed[1];
        const std::uint32_t method = (packed >> 2) & 7;
        const std::uint32_t delay = fixed[2] | std::uint32_t(fixed[3]) << 8;
        // Disposal methods 2 and 3 are told apart; every other value leaves the frame in place.
        pending.disposal = method == 2 ? kRestoreBackground : method == 3 ? kRestorePrevious : kLeave;
        // Delays are in hundredths of a second, so 5 becomes 50 ms. A zero delay becomes 100 ms
        // when the user-input flag is set, and otherwise stays 0, which makes that frame the last
        // one.
        pending.delay = delay != 0 ? delay * 10 : ((packed & 2) ? 100 : 0);
        pending.transparent = (packed & 1) != 0;
        pending.transparentIndex = fixed[4];
        // This stays set once seen, and makes Compose give the result an alpha plane.
        m_transparencySeen = m_transparencySeen || pending.transparent;
        hasPending = true;
        return true;
    }
    case 0xFE:
        // A comment block: its sub-blocks are dropped.
        return in.SubBlocks(nullptr);
    case 0x01:
        // Plain text: a 13-byte fixed block, then data sub-blocks, all dropped. Labels not listed
        // here fail.
        return in.Bytes(fixed, 13) && in.SubBlocks(nullptr);
    case 0xFF:
        // Application block: a 12-byte fixed part, then data sub-blocks, all dropped.
        return in.Bytes(fixed, 12) && in.SubBlocks(nullptr);
    default:
        return false;
    }
}

bool GifDecoder::ReadImage(Cursor& in, const GraphicControl& control)
{
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    std::uint8_t packed = 0, minCodeSize = 0;
    // Left, top, width and height, each 16-bit little-endian, then packed flags.
    if (!in.U16(left) || !in.U16(top) || !in.U16(width) || !in.U16(height) || !in.Byte(packed))
        return false;
    const std::array<std::uint16_t, 256>* table = &m_globalTable;
    std::uint32_t tableSize = m_globalCount;
    if (packed & 0x80)
    {
        // A local table replaces the global one for this image only; a later image without its own
        // table goes back to the global one.
        m_localCount = 2u << (packed & 7);
        if (!in.Table(m_localTable, m_localCount))
            return false;
        table = &m_localTable;
        tableSize = m_localCount;
    }
    const bool interlaced = (packed & 0x40) != 0;
    // A transparent index must lie inside the table in use.
    if (control.transparent && control.transparentIndex >= tableSize)
        return false;

    // Image records are capped together, like the frames they become.
    const std::uint64_t pixels = std::uint64_t(width) * height;
    // Every record counts, even those Compose later drops. Both limits are checked before any LZW
    // data is read.
    m_recordPixels += pixels;
    // m_data is reused for each image; clear keeps its memory.
    m_data.clear();
    if (pixels > kMaxFramePixels || m_recordPixels > kMaxTotalPixels || !in.Byte(minCodeSize) ||
        !in.SubBlocks(&m_data) || !DecodeLzw(minCodeSize, pixels))
        return false;

    // Every pixel is written below; an image without a transparent colour is opaque and needs no
    // alpha plane.
    auto image = std::make_unique<Bitmap>();
    // The image gets an alpha plane only when its control names a transparent colour.
    if (!image->CreateUnfilled(width, static_cast<std::int32_t>(height), 1) ||
        (control.transparent && !image->CreateAlphaUnfilled()) ||
        !FillImage(*image, interlaced, *table, tableSize, control))
        return false;
    ImageRecord record;
    record.left = static_cast<std::int32_t>(left);
    record.top = static_cast<std::int32_t>(top);
    record.image = std::move(image);
    record.delay = control.delay;
    record.disposal = control.disposal;
    m_images.push_back(std::move(record));
    return true;
}

bool GifDecoder::FillImage(Bitmap& image, bool interlaced, const std::array<std::uint16_t, 256>& table,
                           std::uint32_t tableSize, const GraphicControl& control) const
{
    // The transparent index gives pixel 0 (alpha 0); any other its table colour (alpha opaque).
    std::array<std::uint16_t, 256> colours = table;
    // colours is a copy, so zeroing the transparent entry leaves the shared table as it was for
    // later images.
    if (control.transparent)
        colours[control.transparentIndex] = 0;
    // Interlaced rows are stored pass by pass. Example: with height 10 the stored order is rows 0,
    // 8, 4, 2, 6, 1, 3, 5, 7, 9, while indexes are read straight through.
    static constexpr std::uint32_t kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    const std::uint32_t width = image.width;
    const std::uint32_t height = static_cast<std::uint32_t>(image.height);
    const std::uint8_t* indexes = m_indexes.get();
    // The table size is a power of two: an index inside it has no bit at or above it.
    std::uint8_t bits = 0;
    for (std::uint32_t pass = 0; pass < (interlaced ? 4u : 1u); ++pass)
    {
        const std::uint32_t start = interlaced ? kPassStart[pass] : 0;
        const std::uint32_t step = interlaced ? kPassStep[pass] : 1;
        for (std::uint32_t y = start; y < height; y += step, indexes += width)
        {
            std::uint16_t* row = image.pixels.get() + std::uint64_t(y) * width;
            for (std::uint32_t x = 0; x < width; ++x)
            {
                bits |= indexes[x];
                row[x] = colours[indexes[x]];
            }
            if (image.alpha)
            {
                // The transparent index gets alpha 0; every other index gets opaque.
                std::uint8_t* alphaRow = image.alpha.get() + std::uint64_t(y) * width;
                for (std::uint32_t x = 0; x < width; ++x)
                    alphaRow[x] = indexes[x] == control.transparentIndex ? 0 : kAlphaOpaque;
            }
        }
    }
    // Example: tableSize 16 and index 17 give 17 & ~15 = 16, so the image is refused. The check
    // comes after the fill, so any out-of-table index fails the whole image.
    return (bits & ~(tableSize - 1)) == 0;
}

bool GifDecoder::GrowIndexes(std::uint64_t needed, std::uint64_t written, std::uint64_t expected)
{
    // Capacity starts at 64 KiB and doubles, but is never above expected and never below needed.
    // Example: expected 200000 gives 65536, 131072, then 200000. needed never exceeds expected,
    // because output checks that first.
    const std::uint64_t capacity =
        std::min(expected, std::max({needed, 2 * m_indexCapacity, kFirstIndexCapacity}));
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
    if (!grown)
        return false;
    // Only the indexes written so far are copied; the old buffer is freed on assignment.
    if (written != 0)
        std::memcpy(grown.get(), m_indexes.get(), written);
    m_indexes = std::move(grown);
    m_indexCapacity = capacity;
    return true;
}

bool GifDecoder::DecodeLzw(std::uint32_t minCodeSize, std::uint64_t expected)
{
    // The initial code size must be 1 to 8 bits.
    if (minCodeSize < 1 || minCodeSize > 8)
        return false;
    // Each entry is its prefix entry plus one index; its length and first index make output direct.
    std::uint16_t prefix[kTableSize];
    std::uint8_t suffix[kTableSize];
    std::uint8_t first[kTableSize];
    std::uint16_t length[kTableSize];
    // Example: minCodeSize 2 gives clear code 4, end code 5, first free entry 6 and a code size of
    // 3.
    const std::uint32_t clearCode = 1u << minCodeSize;
    const std::uint32_t endCode = clearCode + 1;
    for (std::uint32_t i = 0; i < clearCode; ++i)
    {
        suffix[i] = first[i] = static_cast<std::uint8_t>(i);
        length[i] = 1;
        prefix[i] = 0;
    }
    std::uint64_t written = 0;
    // Writes an entry's indexes backwards from written + n along its prefix chain, so the stored
    // length is enough to place them. Data that would decode past expected fails.
    const auto output = [&](std::uint32_t code)
    {
        const std::uint32_t n = length[code];
        if (n > expected - written ||
            (written + n > m_indexCapacity && !GrowIndexes(written + n, written, expected)))
            return false;
        written += n;
        std::uint8_t* at = m_indexes.get() + written;
        for (std::uint32_t c = code, i = 0; i < n; ++i, c = prefix[c])
            *--at = suffix[c];
        return true;
    };

    CodeReader codes(m_data);
    std::uint32_t codeSize = minCodeSize + 1;
    // Trace with minCodeSize 2: codes of 3 bits define entries 6 and 7. Once nextFree reaches 8,
    // the next code is read with 4 bits.
    std::uint32_t nextFree = clearCode + 2;
    std::uint32_t previous = 0;
    bool first_code = true;
    for (;;)
    {
        // A code that may define entry nextFree must be able to name it.
        if (!first_code && nextFree >= (1u << codeSize) && codeSize < kMaxCodeSize)
            ++codeSize;
        std::uint32_t code = 0;
        // Data that runs out without an end code also stops here; the result stands if the index
        // count matches.
        if (!codes.Get(codeSize, code) || code == endCode)
            break;
        if (code == clearCode)
        {
            // A clear code resets the code size and the free slot; old entries above it are
            // overwritten as they are defined again.
            codeSize = minCodeSize + 1;
            nextFree = clearCode + 2;
            first_code = true;
            continue;
        }
        if (first_code)
        {
            // The first code after the start or a clear must be a root entry. It defines no entry
            // and only sets previous.
            if (code >= nextFree || !output(code))
                return false;
            previous = code;
            first_code = false;
            continue;
        }
        std::uint32_t entry = code;
        // Once all 4096 entries exist, no more are added and codes are output as they are, until a
        // clear code.
        if (nextFree < kTableSize)
        {
            // A code not yet in the table names the entry it defines: previous + its own first index.
            const std::uint8_t firstIndex = code < nextFree ? first[code] : first[previous];
            if (code >= nextFree)
                entry = nextFree;
            // The new entry is previous followed by the chosen first index, one longer than
            // previous.
            prefix[nextFree] = static_cast<std::uint16_t>(previous);
            suffix[nextFree] = firstIndex;
            first[nextFree] = first[previous];
            length[nextFree] = static_cast<std::uint16_t>(length[previous] + 1);
            ++nextFree;
        }
        if (!output(entry))
            return false;
        previous = entry;
    }
    // The data must decode to exactly the image's pixel count. Example: 10 x 4 needs 40 indexes.
    return written == expected;
}

bool GifDecoder::Compose()
{
    // A file with no image record fails.
    if (m_images.empty())
        return false;
    std::size_t frames = 0;
    // Frames run up to and including the first record with delay 0. Example: delays 100, 100, 0,
    // 50 give 3 frames, and the fourth record is dropped.
    while (frames < m_images.size() && m_images[frames++].delay != 0)
    {
    }
    // Without a transparent colour in the file every pixel is opaque: no alpha plane at all.
    const bool withAlpha = m_transparencySeen;
    const std::uint64_t screenPixels = std::uint64_t(m_screenWidth) * m_screenHeight;
    // The canvas starts at pixel 0 and alpha 0 everywhere.
    std::vector<std::uint16_t> canvas(screenPixels, 0);
    std::vector<std::uint8_t> canvasAlpha(withAlpha ? screenPixels : 0, 0);
    std::uint8_t* const canvasAlphaPlane = withAlpha ? canvasAlpha.data() : nullptr;
    // Every frame is written whole below (the canvas copied in), so the planes are not zeroed first.
    m_result = std::make_unique<Bitmap>();
    if (!m_result->CreateUnfilled(m_screenWidth, static_cast<std::int32_t>(m_screenHeight),
                                  static_cast<std::uint32_t>(frames)) ||
        (withAlpha && !m_result->CreateAlphaUnfilled()))
        return false;

    for (std::size_t f = 0; f < frames; ++f)
    {
        const ImageRecord& record = m_images[f];
        std::uint16_t* pixels = m_result->pixels.get() + f * screenPixels;
        std::uint8_t* alpha = withAlpha ? m_result->alpha.get() + f * screenPixels : nullptr;
        // A frame that stays is drawn on the canvas and copied; any other is drawn on its copy.
        const bool keep = record.disposal == kLeave;
        // A frame that is not kept is drawn on its own copy, so the canvas keeps what it had
        // before the frame; this is how restore-previous works.
        if (!keep)
        {
            std::copy(canvas.begin(), canvas.end(), pixels);
            // Without alpha, canvasAlpha is empty, so nothing is copied to the null plane.
            std::copy(canvasAlpha.begin(), canvasAlpha.end(), alpha);
        }
        Draw(record, keep ? canvas.data() : pixels, keep ? canvasAlphaPlane : alpha);
        // Restore-background clears only the record's area on the canvas, so the next frame sees
        // that area as transparent.
        if (record.disposal == kRestoreBackground)
            Clear(record, canvas.data(), canvasAlphaPlane);
        m_result->delays[f] = record.delay;
        if (keep)
        {
            std::copy(canvas.begin(), canvas.end(), pixels);
            std::copy(canvasAlpha.begin(), canvasAlpha.end(), alpha);
        }
    }
    return true;
}

GifDecoder::ScreenPart GifDecoder::OnScreen(const ImageRecord& record) const
{
    ScreenPart part;
    // Clips the image to the screen. Example: screen width 100, left 90, width 20 give right 100
    // and 10 columns; left 120 gives no columns.
    const std::uint32_t right = std::min<std::uint32_t>(m_screenWidth, record.left + record.image->width);
    const std::uint32_t bottom = std::min<std::uint32_t>(
        m_screenHeight, record.top + static_cast<std::uint32_t>(record.image->height));
    // An image that starts right of or below the screen covers none of it.
    if (std::uint32_t(record.left) < right && std::uint32_t(record.top) < bottom)
    {
        part.columns = right - record.left;
        part.rows = bottom - record.top;
    }
    return part;
}

void GifDecoder::Draw(const ImageRecord& record, std::uint16_t* pixels, std::uint8_t* alpha) const
{
    const Bitmap& image = *record.image;
    const ScreenPart part = OnScreen(record);
    for (std::uint32_t y = 0; y < part.rows; ++y)
    {
        // The offset, in the screen-sized plane, of the image row's first visible pixel.
        const std::uint64_t to = std::uint64_t(record.top + y) * m_screenWidth + record.left;
        const std::uint64_t from = std::uint64_t(y) * image.width;
        const std::uint16_t* imagePixels = image.pixels.get() + from;
        // An image without alpha overwrites its rectangle and makes it opaque. Otherwise only
        // pixels with nonzero alpha are copied, so transparent pixels show what lies beneath.
        if (!image.alpha)
        {
            std::copy_n(imagePixels, part.columns, pixels + to);
            if (alpha)
                std::fill_n(alpha + to, part.columns, kAlphaOpaque);
            continue;
        }
        // An image has alpha only when its control named a transparent colour, which also set
        // m_transparencySeen, so alpha here is non-null.
        const std::uint8_t* imageAlpha = image.alpha.get() + from;
        for (std::uint32_t i = 0; i < part.columns; ++i)
        {
            if (imageAlpha[i] != 0)
            {
                pixels[to + i] = imagePixels[i];
                alpha[to + i] = imageAlpha[i];
            }
        }
    }
}

void GifDecoder::Clear(const ImageRecord& record, std::uint16_t* pixels, std::uint8_t* alpha) const
{
    // Zeroes the same clipped rectangle that Draw covers, in both planes; alpha is skipped when
    // there is none.
    const ScreenPart part = OnScreen(record);
    for (std::uint32_t y = 0; y < part.rows; ++y)
    {
        const std::uint64_t to = std::uint64_t(record.top + y) * m_screenWidth + record.left;
        std::fill_n(pixels + to, part.columns, std::uint16_t(0));
        if (alpha)
            std::fill_n(alpha + to, part.columns, std::uint8_t(0));
    }
}

} // namespace graphics
