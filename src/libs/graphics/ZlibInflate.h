#pragma once

#include <cstdint>

namespace graphics
{

// Error numbers of a zlib stream, shared with the PNG decoder's.
namespace inflate_error
{
inline constexpr unsigned kTruncatedHuffmanCode = 10; // not told apart from kTruncatedBlock
inline constexpr unsigned kBadLengthCode = 11;        // a code the literal/length tree does not hold
inline constexpr unsigned kReferenceBeforeStart = 12; // a back-reference before the start of the output
inline constexpr unsigned kRepeatPastEnd16 = 13;      // code-length repeats running past the lengths
inline constexpr unsigned kRepeatPastEnd17 = 14;
inline constexpr unsigned kRepeatPastEnd18 = 15;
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

// Inflates a zlib stream (the 2-byte header checked here, the deflate data inflated by zlib, the
// Adler-32 of the output checked here unless ignoreAdler32) into out, which holds capacity bytes.
// Returns 0 with produced set to the bytes written, or an error number above; a stream that would
// write more than capacity bytes fails with kWrongSize.
unsigned InflateZlib(const std::uint8_t* in, std::uint64_t size, std::uint8_t* out, std::uint64_t capacity,
                     std::uint64_t& produced, bool ignoreAdler32);

} // namespace graphics
