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
        if (m_position > m_bits || m_bits - m_position < count)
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

// A canonical Huffman code of up to 320 symbols, read bit by bit: used on the failing path only, to
// tell where a stream that zlib refused went wrong.
class Canonical
{
public:
    static constexpr int kEnded = -1;   // the input ended before the code was whole
    static constexpr int kMissing = -2; // a code that the lengths do not hold

    Canonical(const std::uint8_t* lengths, std::uint32_t n)
    {
        for (std::uint32_t s = 0; s < n; ++s)
            ++m_count[lengths[s]];
        m_count[0] = 0;
        std::uint32_t slot[16] = {};
        for (std::uint32_t length = 1; length < 16; ++length)
            slot[length] = slot[length - 1] + m_count[length - 1];
        for (std::uint32_t s = 0; s < n; ++s)
            if (lengths[s] != 0)
                m_sorted[slot[lengths[s]]++] = static_cast<std::uint16_t>(s);
        // Prefixes of each length that lead to a code of that length or a longer one: a prefix past
        // them is known to be missing at once, as a code tree knows it at a branch that leads nowhere.
        for (std::uint32_t length = 15; length >= 1; --length)
            m_prefixes[length] = m_count[length] + (length < 15 ? (m_prefixes[length + 1] + 1) / 2 : 0);
    }

    // More codes than the lengths leave room for.
    bool Oversubscribed() const
    {
        std::int64_t left = 1;
        for (std::uint32_t length = 1; length < 16; ++length)
            if ((left = left * 2 - m_count[length]) < 0)
                return true;
        return false;
    }

    // The next symbol; begun tells whether some bits of a code were read before the input ended.
    int Decode(DeflateBits& bits, bool& begun) const
    {
        begun = false;
        std::uint32_t code = 0, first = 0, index = 0;
        for (std::uint32_t length = 1; length < 16; ++length)
        {
            std::uint32_t bit = 0;
            if (!bits.Get(1, bit))
                return kEnded;
            begun = true;
            code |= bit;
            if (code - first < m_count[length])
                return m_sorted[index + code - first];
            if (code - first >= m_prefixes[length])
                return kMissing;
            index += m_count[length];
            first = (first + m_count[length]) << 1;
            code <<= 1;
        }
        return kMissing;
    }

private:
    std::uint32_t m_count[16] = {};
    std::uint32_t m_prefixes[16] = {};
    std::uint16_t m_sorted[320] = {};
};

constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code lengths of a dynamic block that starts (with its three block bits) at bit start; bits is
// left after the header. 0, or the error met: where the input ends in the header, a repeat that does
// not fit, or a code the code-length code does not hold.
unsigned ReadDynamicHeader(DeflateBits& bits, std::uint8_t* lengths, std::uint32_t& literals,
                           std::uint32_t& distances, bool& oversubscribed)
{
    std::uint32_t hlit = 0, hdist = 0, hclen = 0, ignored = 0;
    if (!bits.Get(3, ignored) || !bits.Get(5, hlit) || !bits.Get(5, hdist) || !bits.Get(4, hclen))
        return e::kTruncatedDynamicHeader;
    std::uint8_t lengthOf[19] = {};
    for (std::uint32_t i = 0; i < hclen + 4; ++i)
    {
        std::uint32_t length = 0;
        if (!bits.Get(3, length))
            return e::kTruncatedDynamicHeader;
        lengthOf[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
    }
    const Canonical code(lengthOf, 19);
    oversubscribed = code.Oversubscribed();
    literals = hlit + 257;
    distances = hdist + 1;
    const std::uint32_t total = literals + distances;
    for (std::uint32_t i = 0; i < total;)
    {
        bool begun = false;
        const int symbol = code.Decode(bits, begun);
        if (symbol == Canonical::kEnded)
            return e::kTruncatedCodeLengths;
        if (symbol == Canonical::kMissing)
            return e::kBadCodeLengthSymbol;
        if (symbol < 16)
        {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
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
        const std::uint32_t repeat = kBase[symbol - 16] + extra;
        if (i + repeat > total)
            return kPastEnd[symbol - 16];
        const std::uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
        for (std::uint32_t k = 0; k < repeat; ++k)
            lengths[i++] = value;
    }
    return 0;
}

unsigned ProbeDynamicHeader(const std::uint8_t* data, std::uint64_t size, std::uint64_t start,
                            bool& oversubscribed)
{
    DeflateBits bits(data, size, start);
    std::uint8_t lengths[320] = {};
    std::uint32_t literals = 0, distances = 0;
    oversubscribed = false;
    return ReadDynamicHeader(bits, lengths, literals, distances, oversubscribed);
}

unsigned ProbeDynamicHeader(const std::uint8_t* data, std::uint64_t size, std::uint64_t start)
{
    bool oversubscribed = false;
    return ProbeDynamicHeader(data, size, start, oversubscribed);
}

// The input ended in the data of a Huffman block (type 1 or 2) at bit start: inside a code (10) or
// between codes or in a code's extra bits (51).
unsigned HuffmanTruncation(const std::uint8_t* data, std::uint64_t size, std::uint64_t start, std::uint32_t type)
{
    DeflateBits bits(data, size, start);
    std::uint8_t lengths[320] = {};
    std::uint32_t literals = 288, distances = 32;
    if (type == 2)
    {
        bool oversubscribed = false;
        if (ReadDynamicHeader(bits, lengths, literals, distances, oversubscribed) != 0)
            return e::kTruncatedBlock;
    }
    else
    {
        std::uint32_t ignored = 0;
        bits.Get(3, ignored);
        for (std::uint32_t s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (std::uint32_t s = 288; s < 320; ++s)
            lengths[s] = 5;
    }
    const Canonical literal(lengths, literals);
    const Canonical distance(lengths + literals, distances);
    static constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (;;)
    {
        bool begun = false;
        const int symbol = literal.Decode(bits, begun);
        if (symbol == Canonical::kEnded)
            return begun ? e::kTruncatedInCode : e::kTruncatedBlock;
        if (symbol < 257 || symbol > 285)
        {
            if (symbol < 256)
                continue;
            return e::kTruncatedBlock;
        }
        std::uint32_t extra = 0;
        if (!bits.Get(kLengthExtra[symbol - 257], extra))
            return e::kTruncatedBlock;
        const int d = distance.Decode(bits, begun);
        if (d == Canonical::kEnded)
            return begun ? e::kTruncatedInCode : e::kTruncatedBlock;
        if (d < 0 || d > 29 || !bits.Get(d < 4 ? 0 : static_cast<std::uint32_t>(d / 2 - 1), extra))
            return e::kTruncatedBlock;
    }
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
    if (is("invalid code lengths set"))
    {
        // zlib refuses an incomplete code-length code at once; read on, the lengths fail where a code
        // it lacks is met (or wherever else they fail first).
        bool oversubscribed = false;
        const unsigned probed = ProbeDynamicHeader(data, size, blockStart, oversubscribed);
        return !oversubscribed && probed != 0 ? probed : e::kNotATree;
    }
    if (is("invalid code -- missing end-of-block"))
        return e::kNoEndOfBlockCode;
    if (is("invalid distance code"))
        return e::kBadDistanceCode;
    if (is("invalid distance too far back"))
        return e::kReferenceBeforeStart;
    if (is("invalid literal/lengths set") || is("invalid distances set") ||
        is("too many length or distance symbols"))
        return e::kNotATree;
    return e::kBadLengthCode;
}

// Where the input ended: inside the data of the block at blockStart, or at or in its header.
unsigned TruncationError(bool inBody, const std::uint8_t* data, std::uint64_t size, std::uint64_t blockStart)
{
    DeflateBits bits(data, size, blockStart);
    std::uint32_t final = 0, type = 0;
    const bool typeKnown = bits.Get(1, final) && bits.Get(2, type);
    if (inBody)
    {
        if (typeKnown && type == 0)
            return e::kStoredPastInput;
        return typeKnown ? HuffmanTruncation(data, size, blockStart, type) : e::kTruncatedBlock;
    }
    if (!typeKnown || type == 0)
        return e::kTruncatedBeforeFinalBlock;
    if (type == 1)
        return e::kTruncatedBlock;
    if (type == 3)
        return e::kBadBlockType;
    const unsigned probed = ProbeDynamicHeader(data, size, blockStart);
    return probed != 0 ? probed : e::kTruncatedBlock;
}

} // namespace

class ZlibReader::Stream
{
public:
    Stream() { m_ok = inflateInit2(&z, -15) == Z_OK; }
    ~Stream()
    {
        if (m_ok)
            inflateEnd(&z);
    }
    bool Ok() const { return m_ok; }

    z_stream z{};

private:
    bool m_ok = false;
};

ZlibReader::ZlibReader(std::vector<Piece> pieces, bool ignoreAdler32)
    : m_original(pieces), m_pieces(std::move(pieces)), m_ignoreAdler32(ignoreAdler32)
{
}

ZlibReader::~ZlibReader() = default;

unsigned ZlibReader::Start()
{
    m_started = true;
    std::uint8_t header[2];
    std::uint64_t have = 0;
    for (const Piece& piece : m_pieces)
        for (std::uint64_t i = 0; i < piece.size && have < 2; ++i)
            header[have++] = piece.data[i];
    if (have < 2)
        return e::kTooShort;
    if ((header[0] * 256u + header[1]) % 31 != 0)
        return e::kHeaderCheck;
    if ((header[0] & 15) != 8 || (header[0] >> 4) > 7)
        return e::kMethodOrWindow;
    if (header[1] & 0x20)
        return e::kPresetDictionary;
    m_stream = std::make_unique<Stream>();
    return m_stream->Ok() ? 0 : e::kNoMemory;
}

bool ZlibReader::Feed()
{
    z_stream& z = m_stream->z;
    constexpr std::uint64_t kLargest = std::uint64_t(1) << 30;
    while (m_nextPiece < m_pieces.size())
    {
        Piece& piece = m_pieces[m_nextPiece];
        const std::uint64_t skip = std::min(m_headerLeft, piece.size);
        m_headerLeft -= skip;
        piece.data += skip;
        piece.size -= skip;
        if (piece.size == 0)
        {
            ++m_nextPiece;
            continue;
        }
        const std::uint64_t n = std::min(piece.size, kLargest);
        z.next_in = const_cast<Bytef*>(piece.data);
        z.avail_in = static_cast<uInt>(n);
        piece.data += n;
        piece.size -= n;
        return true;
    }
    return false;
}

unsigned ZlibReader::Classify(int result)
{
    if (result == Z_MEM_ERROR)
        return e::kNoMemory;
    // The failing spot is told by looking at the deflate data again: joined once, on this path only.
    std::vector<std::uint8_t> data;
    std::uint64_t skip = 2;
    for (const Piece& piece : m_original)
    {
        const std::uint64_t s = std::min(skip, piece.size);
        skip -= s;
        data.insert(data.end(), piece.data + s, piece.data + piece.size);
    }
    if (result == Z_BUF_ERROR)
        return TruncationError(m_inBody, data.data(), data.size(), m_blockStart);
    return DataError(m_stream->z.msg, data.data(), data.size(), m_blockStart);
}

unsigned ZlibReader::ReadSome(std::uint8_t* out, std::uint64_t n, std::uint64_t& got, bool& ended)
{
    got = 0;
    ended = m_ended;
    if (m_error != 0)
        return m_error;
    if (!m_started)
        if (const unsigned error = Start())
            return Fail(error);
    z_stream& z = m_stream->z;
    constexpr std::uint64_t kLargest = std::uint64_t(1) << 30;
    constexpr unsigned kMaxIdleStops = 64;
    unsigned idleStops = 0;
    while (got < n && !m_ended)
    {
        if (z.avail_in == 0)
            Feed();
        const uInt inBefore = z.avail_in;
        const uInt room = static_cast<uInt>(std::min(n - got, kLargest));
        z.next_out = out + got;
        z.avail_out = room;
        const int result = inflate(&z, Z_TREES);
        const std::uint64_t produced = room - z.avail_out;
        const std::uint64_t taken = inBefore - z.avail_in;
        m_consumed += taken;
        if (produced != 0)
            m_adler = static_cast<std::uint32_t>(adler32(m_adler, out + got, static_cast<uInt>(produced)));
        got += produced;
        if (z.data_type & 256)
        {
            m_inBody = true;
        }
        else if (z.data_type & 128)
        {
            m_inBody = false;
            m_blockStart = m_consumed * 8 - (z.data_type & 7);
        }
        if (result == Z_STREAM_END)
        {
            m_ended = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            return Fail(Classify(result));
        if (produced != 0 || taken != 0)
        {
            idleStops = 0;
            continue;
        }
        // Asked to stop at block boundaries, zlib returns once at each boundary even when the next
        // header's bits are already in its bit buffer: no input taken, no output made. Each such stop
        // moves past at least three bits that zlib holds, so only a few can follow one another.
        if ((z.data_type & (128 | 256)) != 0 && ++idleStops <= kMaxIdleStops)
            continue;
        if (z.avail_in == 0 && Feed())
            continue;
        if (z.avail_in == 0)
            return Fail(Classify(Z_BUF_ERROR));
        return Fail(e::kBadLengthCode); // no progress with input and room left: never spin
    }
    ended = m_ended;
    return 0;
}

unsigned ZlibReader::Read(std::uint8_t* out, std::uint64_t n)
{
    std::uint64_t got = 0;
    bool ended = false;
    if (const unsigned error = ReadSome(out, n, got, ended))
        return error;
    return got == n ? 0 : Fail(e::kWrongSize);
}

unsigned ZlibReader::Finish()
{
    std::uint8_t extra = 0;
    std::uint64_t got = 0;
    bool ended = false;
    if (const unsigned error = ReadSome(&extra, 1, got, ended))
        return error;
    if (got != 0 || !ended)
        return Fail(e::kWrongSize);
    if (m_ignoreAdler32)
        return 0;
    // The four bytes after the deflate data, wherever the pieces put them.
    std::uint8_t check[4];
    std::uint64_t have = 0;
    z_stream& z = m_stream->z;
    for (std::uint64_t i = 0; i < z.avail_in && have < 4; ++i)
        check[have++] = z.next_in[i];
    for (std::size_t p = m_nextPiece; p < m_pieces.size() && have < 4; ++p)
        for (std::uint64_t i = 0; i < m_pieces[p].size && have < 4; ++i)
            check[have++] = m_pieces[p].data[i];
    const std::uint32_t expected = std::uint32_t(check[0]) << 24 | std::uint32_t(check[1]) << 16 |
                                   std::uint32_t(check[2]) << 8 | check[3];
    return have == 4 && expected == m_adler ? 0 : Fail(e::kAdler32);
}

} // namespace graphics
