#include "libs/graphics/ZlibInflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace graphics
{
namespace
{

namespace e = inflate_error;

// Deflate's bits, least significant first, over the deflate data.
class DeflateBits
{
public:
    DeflateBits(const std::uint8_t* data, std::uint64_t size, std::uint64_t position)
        : m_data(data), m_bits(size * 8), m_position(position)
    {
    }

    bool Get(std::uint32_t count, std::uint32_t& value)
    {
        if (m_bits - m_position < count || m_position > m_bits)
            return false;
        value = 0;
        for (std::uint32_t i = 0; i < count; ++i, ++m_position)
            value |= ((m_data[m_position >> 3] >> (m_position & 7)) & 1u) << i;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_bits;
    std::uint64_t m_position;
};

// Walks the header of a dynamic block that starts (with its three block bits) at bit start, to tell
// which of its faults zlib met: where the input ends in it, or which repeat of code lengths is bad.
// 0 when neither.
unsigned ProbeDynamicHeader(const std::uint8_t* data, std::uint64_t size, std::uint64_t start)
{
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    DeflateBits bits(data, size, start + 3);
    std::uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!bits.Get(5, hlit) || !bits.Get(5, hdist) || !bits.Get(4, hclen))
        return e::kTruncatedDynamicHeader;
    std::uint8_t lengthOf[19] = {};
    for (std::uint32_t i = 0; i < hclen + 4; ++i)
    {
        std::uint32_t length = 0;
        if (!bits.Get(3, length))
            return e::kTruncatedDynamicHeader;
        lengthOf[kOrder[i]] = static_cast<std::uint8_t>(length);
    }
    // Canonical codes of the code-length alphabet: first code and first symbol slot per length.
    std::uint32_t count[8] = {}, firstCode[8] = {}, firstSlot[8] = {};
    std::uint8_t sorted[19] = {};
    for (std::uint8_t length : lengthOf)
        ++count[length];
    count[0] = 0;
    for (std::uint32_t length = 1, code = 0, slot = 0; length < 8; ++length)
    {
        code = (code + count[length - 1]) << 1;
        firstCode[length] = code;
        firstSlot[length] = slot;
        slot += count[length];
    }
    for (std::uint32_t length = 1, slot = 0; length < 8; ++length)
        for (std::uint32_t symbol = 0; symbol < 19; ++symbol)
            if (lengthOf[symbol] == length)
                sorted[slot++] = static_cast<std::uint8_t>(symbol);

    const std::uint32_t total = hlit + 257 + hdist + 1;
    for (std::uint32_t i = 0; i < total;)
    {
        std::uint32_t code = 0, symbol = 19;
        for (std::uint32_t length = 1; length < 8 && symbol == 19; ++length)
        {
            std::uint32_t bit = 0;
            if (!bits.Get(1, bit))
                return e::kTruncatedCodeLengths;
            code = (code << 1) | bit;
            if (count[length] != 0 && code >= firstCode[length] && code - firstCode[length] < count[length])
                symbol = sorted[firstSlot[length] + code - firstCode[length]];
        }
        if (symbol == 19)
            return 0;
        if (symbol < 16)
        {
            ++i;
            continue;
        }
        static constexpr std::uint32_t kExtraBits[3] = {2, 3, 7}, kBase[3] = {3, 3, 11};
        static constexpr unsigned kPastEnd[3] = {e::kRepeatPastEnd16, e::kRepeatPastEnd17,
                                                 e::kRepeatPastEnd18};
        if (symbol == 16 && i == 0)
            return e::kRepeatBeforeFirstLength;
        std::uint32_t extra = 0;
        if (!bits.Get(kExtraBits[symbol - 16], extra))
            return e::kTruncatedCodeLengths;
        i += kBase[symbol - 16] + extra;
        if (i > total)
            return kPastEnd[symbol - 16];
    }
    return 0;
}

unsigned DataError(const char* message, const std::uint8_t* data, std::uint64_t size,
                   std::uint64_t blockStart)
{
    const auto is = [message](const char* text)
    { return message != nullptr && std::strcmp(message, text) == 0; };
    if (is("invalid block type"))
        return e::kBadBlockType;
    if (is("invalid stored block lengths"))
        return e::kStoredLengthMismatch;
    if (is("invalid bit length repeat"))
    {
        const unsigned probed = ProbeDynamicHeader(data, size, blockStart);
        return probed != 0 ? probed : e::kRepeatPastEnd16;
    }
    if (is("invalid code -- missing end-of-block"))
        return e::kNoEndOfBlockCode;
    if (is("invalid distance code"))
        return e::kBadDistanceCode;
    if (is("invalid distance too far back"))
        return e::kReferenceBeforeStart;
    if (is("invalid code lengths set") || is("invalid literal/lengths set") || is("invalid distances set") ||
        is("too many length or distance symbols"))
        return e::kNotATree;
    return e::kBadLengthCode;
}

// Where the input ended: inside a block's data, or at or in the header of the block at blockStart.
unsigned TruncationError(bool inBody, bool stored, const std::uint8_t* data, std::uint64_t size,
                         std::uint64_t blockStart)
{
    if (inBody)
        return stored ? e::kStoredPastInput : e::kTruncatedBlock;
    DeflateBits bits(data, size, blockStart);
    std::uint32_t final = 0, type = 0;
    if (!bits.Get(1, final) || !bits.Get(2, type) || type == 0)
        return e::kTruncatedBeforeFinalBlock;
    if (type == 1)
        return e::kTruncatedBlock;
    if (type == 3)
        return e::kBadBlockType;
    const unsigned probed = ProbeDynamicHeader(data, size, blockStart);
    return probed != 0 ? probed : e::kTruncatedBlock;
}

struct InflateStream
{
    z_stream z{};
    bool open = false;
    ~InflateStream()
    {
        if (open)
            inflateEnd(&z);
    }
};

} // namespace

unsigned InflateZlib(const std::uint8_t* in, std::uint64_t size, std::uint8_t* out, std::uint64_t capacity,
                     std::uint64_t& produced, bool ignoreAdler32)
{
    produced = 0;
    if (size < 2)
        return e::kTooShort;
    if ((in[0] * 256u + in[1]) % 31 != 0)
        return e::kHeaderCheck;
    if ((in[0] & 15) != 8 || (in[0] >> 4) > 7)
        return e::kMethodOrWindow;
    if (in[1] & 0x20)
        return e::kPresetDictionary;

    const std::uint8_t* data = in + 2;
    const std::uint64_t dataSize = size - 2;
    InflateStream stream;
    if (inflateInit2(&stream.z, -15) != Z_OK)
        return e::kNoMemory;
    stream.open = true;
    z_stream& z = stream.z;

    // zlib counts in 32 bits: input and output are handed over in pieces.
    constexpr std::uint64_t kPiece = std::uint64_t(1) << 30;
    std::uint64_t inGiven = 0, outGiven = 0;
    std::uint8_t overflow = 0;
    bool inBody = false, stored = false;
    std::uint64_t blockStart = 0;
    for (;;)
    {
        if (z.avail_in == 0 && inGiven < dataSize)
        {
            const std::uint64_t piece = std::min(kPiece, dataSize - inGiven);
            z.next_in = const_cast<Bytef*>(data + inGiven);
            z.avail_in = static_cast<uInt>(piece);
            inGiven += piece;
        }
        if (z.avail_out == 0)
        {
            if (outGiven < capacity)
            {
                const std::uint64_t piece = std::min(kPiece, capacity - outGiven);
                z.next_out = out + outGiven;
                z.avail_out = static_cast<uInt>(piece);
                outGiven += piece;
            }
            else if (z.next_out == &overflow + 1)
            {
                return e::kWrongSize;
            }
            else
            {
                // Room for one more byte tells whether the stream holds more than expected.
                z.next_out = &overflow;
                z.avail_out = 1;
            }
        }
        const std::uint64_t consumedBefore = inGiven - z.avail_in;
        const std::uint64_t writtenBefore = z.total_out;
        const int result = inflate(&z, Z_TREES);
        const std::uint64_t consumed = inGiven - z.avail_in;
        if (z.data_type & 256)
        {
            inBody = true;
            DeflateBits bits(data, dataSize, blockStart + 1);
            std::uint32_t type = 0;
            stored = bits.Get(2, type) && type == 0;
        }
        else if (z.data_type & 128)
        {
            inBody = false;
            blockStart = consumed * 8 - (z.data_type & 7);
        }
        if (result == Z_STREAM_END)
        {
            if (z.next_out == &overflow + 1)
                return e::kWrongSize;
            produced = z.total_out;
            break;
        }
        if (result == Z_DATA_ERROR)
            return DataError(z.msg, data, dataSize, blockStart);
        if (result == Z_MEM_ERROR)
            return e::kNoMemory;
        const bool progress = consumed != consumedBefore || z.total_out != writtenBefore;
        if (progress || z.avail_out == 0 || (z.avail_in == 0 && inGiven < dataSize))
            continue;
        if (z.avail_in == 0)
            return TruncationError(inBody, stored, data, dataSize, blockStart);
        return e::kBadLengthCode; // no progress with input and room left: never spin
    }

    if (ignoreAdler32)
        return 0;
    const std::uint64_t end = 2 + (inGiven - z.avail_in);
    if (size - end < 4)
        return e::kAdler32;
    const std::uint32_t expected = std::uint32_t(in[end]) << 24 | std::uint32_t(in[end + 1]) << 16 |
                                   std::uint32_t(in[end + 2]) << 8 | in[end + 3];
    std::uint32_t adler = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
    for (std::uint64_t done = 0; done < produced;)
    {
        const std::uint64_t piece = std::min(kPiece, produced - done);
        adler = static_cast<std::uint32_t>(adler32(adler, out + done, static_cast<uInt>(piece)));
        done += piece;
    }
    return adler == expected ? 0 : e::kAdler32;
}

} // namespace graphics
