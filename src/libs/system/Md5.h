#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmarlib::core
{

// The running state of one MD5 digest (RFC 1321). Feed it any number of blocks of any size with
// MD5Update; the result does not depend on how the input is split. Not shared between threads.
struct Md5Context
{
    uint64_t bitCount = 0;                 // bits hashed so far
    std::array<uint32_t, 4> state{};       // A, B, C, D
    std::array<uint8_t, 64> buffer{};      // input not yet compressed
    std::array<char, 33> digestText{};     // cached text form; empty until made
};

// Starts a digest: bit count 0, the initial state words, no cached text.
void MD5Init(Md5Context& context);
// Adds length bytes; every complete 64-byte block is compressed at once.
void MD5Update(Md5Context& context, const void* bytes, size_t length);
// Appends the padding and the length; the digest is then in the state words.
void MD5Final(Md5Context& context);
// The 16 digest bytes: A, B, C, D, each little-endian. Valid after MD5Final.
std::array<uint8_t, 16> MD5Digest(const Md5Context& context);
// The digest as 32 lower-case hexadecimal digits, made once and cached. Valid after MD5Final.
const char* MD5DigestToHex(Md5Context& context);
// Compresses blockCount consecutive 64-byte blocks into the state.
void MD5Transform(std::array<uint32_t, 4>& state, const uint8_t* blocks, size_t blockCount);

} // namespace velmarlib::core
