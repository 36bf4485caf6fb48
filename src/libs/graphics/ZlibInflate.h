#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace graphics
{

// Error numbers of a zlib stream, shared with the PNG decoder's.
namespace inflate_error
{
inline constexpr unsigned kTruncatedInCode = 10;      // the input ends inside a Huffman code
inline constexpr unsigned kBadLengthCode = 11;        // a code the literal/length tree does not hold
inline constexpr unsigned kReferenceBeforeStart = 12; // a back-reference before the start of the output
inline constexpr unsigned kRepeatPastEnd16 = 13;      // code-length repeats running past the lengths
inline constexpr unsigned kRepeatPastEnd17 = 14;
inline constexpr unsigned kRepeatPastEnd18 = 15;
inline constexpr unsigned kBadCodeLengthSymbol = 16; // a code that the code-length code does not hold
inline constexpr unsigned kBadDistanceCode = 18;
inline constexpr unsigned kBadBlockType = 20;
inline constexpr unsigned kStoredLengthMismatch = 21;
inline constexpr unsigned kStoredPastInput = 23;
inline constexpr unsigned kHeaderCheck = 24;
inline constexpr unsigned kMethodOrWindow = 25;
inline constexpr unsigned kPresetDictionary = 26;
inline constexpr unsigned kTruncatedDynamicHeader = 49;
inline constexpr unsigned kTruncatedCodeLengths = 50;
inline constexpr unsigned kTruncatedBlock = 51;
inline constexpr unsigned kTruncatedBeforeFinalBlock = 52; // or inside a stored block's header
inline constexpr unsigned kTooShort = 53;
inline constexpr unsigned kRepeatBeforeFirstLength = 54;
inline constexpr unsigned kNotATree = 55;
inline constexpr unsigned kAdler32 = 58;
inline constexpr unsigned kNoEndOfBlockCode = 64;
inline constexpr unsigned kWrongSize = 91;  // more, or less, output than the caller expects
inline constexpr unsigned kNoMemory = 9900; // 9900..9947: memory was not available
} // namespace inflate_error

// Deflate cannot expand one input byte into more than 1032 output bytes: an upper bound on the output
// of size input bytes, so that callers never allocate for output the input cannot hold.
constexpr std::uint64_t MaxInflatedSize(std::uint64_t size)
{
    return size * 1032 + 258;
}

// Reads the output of a zlib stream (RFC 1950) given as consecutive pieces of input (the data of
// several PNG chunks, say) without joining them: the 2-byte header and the Adler-32 of the output are
// checked here, the deflate data is inflated by zlib. Every failure is one of the error numbers above;
// once one is returned, every later call returns it again. One thread uses a reader at a time.
class ZlibReader
{
public:
    struct Piece
    {
        const std::uint8_t* data;
        std::uint64_t size;
    };

    ZlibReader(std::vector<Piece> pieces, bool ignoreAdler32);
    ~ZlibReader();
    ZlibReader(const ZlibReader&) = delete;
    ZlibReader& operator=(const ZlibReader&) = delete;

    // Exactly n more bytes of output; kWrongSize when the stream ends before.
    unsigned Read(std::uint8_t* out, std::uint64_t n);

    // Up to n more bytes; got says how many, ended whether the stream has ended (got may then be < n).
    unsigned ReadSome(std::uint8_t* out, std::uint64_t n, std::uint64_t& got, bool& ended);

    // After the last Read: the stream must end without more output (else kWrongSize), followed by the
    // Adler-32 of everything read (unless ignored).
    unsigned Finish();

private:
    class Stream;
    unsigned Start();
    bool Feed();
    unsigned Classify(int result);
    unsigned Fail(unsigned error) { return m_error = error; }

    std::vector<Piece> m_original;
    std::vector<Piece> m_pieces; // what is left of each piece
    bool m_ignoreAdler32;
    std::unique_ptr<Stream> m_stream;
    std::size_t m_nextPiece = 0;
    std::uint64_t m_headerLeft = 2; // header bytes still to skip before the deflate data
    std::uint64_t m_consumed = 0;   // deflate bytes handed to zlib and taken by it
    std::uint64_t m_blockStart = 0; // bit position of the current block's header in the deflate data
    bool m_inBody = false;          // between a block's header and its end
    bool m_ended = false;
    bool m_started = false;
    std::uint32_t m_adler = 1;
    unsigned m_error = 0;
};

} // namespace graphics
