/*
 * Computes MD5 digests. MD5Init sets the state, and MD5Update buffers input and compresses each
 * full 64-byte block through TransformBlock. MD5Final then appends the padding and bit length
 * through MD5Update, and MD5Digest or MD5DigestToHex read the result from the four state words.
 * The context carries the bit count, the partial block and a cached hex string between calls, so
 * the calls must come in that order on one context.
 */
#include "libs/system/Md5.h"

#include "libs/common/util/LittleEndian.h"

#include <bit>
#include <cstring>

namespace velmarlib::core
{

namespace
{

using common::util::LoadLe32;
using common::util::StoreLe32;

// The round functions F, H and I in the forms that need the fewest operations; G is in StepG.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The message word and constant are added first: they do not wait for the previous step's result.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t), int S>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, uint32_t constant)
{
    // The result is a + word + constant + Fn(b, c, d), rotated left by S and added to b; every sum
    // wraps modulo 2^32 as unsigned arithmetic does.
    a += word + constant;
    a += Fn(b, c, d);
    a = b + std::rotl(a, S);
}

// G as two disjoint terms, (d & b) + (~d & c), so the part without b is ready early.
template <int S>
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, uint32_t constant)
{
    a += word + constant;
    a += ~d & c;
    a += d & b;
    a = b + std::rotl(a, S);
}

// Compresses one 64-byte block: sixteen little-endian words, four rounds of sixteen steps on
// copies of the state, then the results added back into the state.
void TransformBlock(std::array<uint32_t, 4>& state, const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLe32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Round 1 uses the words in order 0 to 15 with shifts 7, 12, 17, 22; passing a, b, c, d in a
    // rotated order at each step makes every variable take the updated role in turn.
    Step<F, 7>(a, b, c, d, x[0], 0xd76aa478);
    Step<F, 12>(d, a, b, c, x[1], 0xe8c7b756);
    Step<F, 17>(c, d, a, b, x[2], 0x242070db);
    Step<F, 22>(b, c, d, a, x[3], 0xc1bdceee);
    Step<F, 7>(a, b, c, d, x[4], 0xf57c0faf);
    Step<F, 12>(d, a, b, c, x[5], 0x4787c62a);
    Step<F, 17>(c, d, a, b, x[6], 0xa8304613);
    Step<F, 22>(b, c, d, a, x[7], 0xfd469501);
    Step<F, 7>(a, b, c, d, x[8], 0x698098d8);
    Step<F, 12>(d, a, b, c, x[9], 0x8b44f7af);
    Step<F, 17>(c, d, a, b, x[10], 0xffff5bb1);
    Step<F, 22>(b, c, d, a, x[11], 0x895cd7be);
    Step<F, 7>(a, b, c, d, x[12], 0x6b901122);
    Step<F, 12>(d, a, b, c, x[13], 0xfd987193);
    Step<F, 17>(c, d, a, b, x[14], 0xa679438e);
    Step<F, 22>(b, c, d, a, x[15], 0x49b40821);

    // Round 2 takes word (1 + 5i) mod 16 at step i, so step 1 gives 6 and step 3 gives 16 mod 16 =
    // 0, with shifts 5, 9, 14, 20.
    StepG<5>(a, b, c, d, x[1], 0xf61e2562);
    StepG<9>(d, a, b, c, x[6], 0xc040b340);
    StepG<14>(c, d, a, b, x[11], 0x265e5a51);
    StepG<20>(b, c, d, a, x[0], 0xe9b6c7aa);
    StepG<5>(a, b, c, d, x[5], 0xd62f105d);
    StepG<9>(d, a, b, c, x[10], 0x02441453);
    StepG<14>(c, d, a, b, x[15], 0xd8a1e681);
    StepG<20>(b, c, d, a, x[4], 0xe7d3fbc8);
    StepG<5>(a, b, c, d, x[9], 0x21e1cde6);
    StepG<9>(d, a, b, c, x[14], 0xc33707d6);
    StepG<14>(c, d, a, b, x[3], 0xf4d50d87);
    StepG<20>(b, c, d, a, x[8], 0x455a14ed);
    StepG<5>(a, b, c, d, x[13], 0xa9e3e905);
    StepG<9>(d, a, b, c, x[2], 0xfcefa3f8);
    StepG<14>(c, d, a, b, x[7], 0x676f02d9);
    StepG<20>(b, c, d, a, x[12], 0x8d2a4c8a);

    // Round 3 takes word (5 + 3i) mod 16, that is 5, 8, 11, 14, 1 and so on, with shifts 4, 11,
    // 16, 23.
    Step<H, 4>(a, b, c, d, x[5], 0xfffa3942);
    Step<H, 11>(d, a, b, c, x[8], 0x8771f681);
    Step<H, 16>(c, d, a, b, x[11], 0x6d9d6122);
    Step<H, 23>(b, c, d, a, x[14], 0xfde5380c);
    Step<H, 4>(a, b, c, d, x[1], 0xa4beea44);
    Step<H, 11>(d, a, b, c, x[4], 0x4bdecfa9);
    Step<H, 16>(c, d, a, b, x[7], 0xf6bb4b60);
    Step<H, 23>(b, c, d, a, x[10], 0xbebfbc70);
    Step<H, 4>(a, b, c, d, x[13], 0x289b7ec6);
    Step<H, 11>(d, a, b, c, x[0], 0xeaa127fa);
    Step<H, 16>(c, d, a, b, x[3], 0xd4ef3085);
    Step<H, 23>(b, c, d, a, x[6], 0x04881d05);
    Step<H, 4>(a, b, c, d, x[9], 0xd9d4d039);
    Step<H, 11>(d, a, b, c, x[12], 0xe6db99e5);
    Step<H, 16>(c, d, a, b, x[15], 0x1fa27cf8);
    Step<H, 23>(b, c, d, a, x[2], 0xc4ac5665);

    // Round 4 takes word 7i mod 16, that is 0, 7, 14, 5 and so on, with shifts 6, 10, 15, 21.
    Step<I, 6>(a, b, c, d, x[0], 0xf4292244);
    Step<I, 10>(d, a, b, c, x[7], 0x432aff97);
    Step<I, 15>(c, d, a, b, x[14], 0xab9423a7);
    Step<I, 21>(b, c, d, a, x[5], 0xfc93a039);
    Step<I, 6>(a, b, c, d, x[12], 0x655b59c3);
    Step<I, 10>(d, a, b, c, x[3], 0x8f0ccc92);
    Step<I, 15>(c, d, a, b, x[10], 0xffeff47d);
    Step<I, 21>(b, c, d, a, x[1], 0x85845dd1);
    Step<I, 6>(a, b, c, d, x[8], 0x6fa87e4f);
    Step<I, 10>(d, a, b, c, x[15], 0xfe2ce6e0);
    Step<I, 15>(c, d, a, b, x[6], 0xa3014314);
    Step<I, 21>(b, c, d, a, x[13], 0x4e0811a1);
    Step<I, 6>(a, b, c, d, x[4], 0xf7537e82);
    Step<I, 10>(d, a, b, c, x[11], 0xbd3af235);
    Step<I, 15>(c, d, a, b, x[2], 0x2ad7d2bb);
    Step<I, 21>(b, c, d, a, x[9], 0xeb86d391);

    // The block's result is added to the state it started from rather than replacing it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void MD5Transform(std::array<uint32_t, 4>& state, const uint8_t* blocks, size_t blockCount)
{
    for (size_t i = 0; i < blockCount; ++i)
        TransformBlock(state, blocks + 64 * i);
}

void MD5Init(Md5Context& context)
{
    context.bitCount = 0;
    context.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    context.digestText[0] = '\0';
}

void MD5Update(Md5Context& context, const void* bytes, size_t length)
{
    const auto* input = static_cast<const uint8_t*>(bytes);
    // The bytes left over from earlier calls are the byte count modulo 64: after 70 bytes bitCount
    // is 560, 560 >> 3 = 70, and 70 & 63 = 6.
    size_t buffered = static_cast<size_t>((context.bitCount >> 3) & 63);
    // The count is updated before any compressing; the shift wraps modulo 2^64 bits, the width
    // MD5Final writes.
    context.bitCount += static_cast<uint64_t>(length) << 3;

    if (buffered != 0)
    {
        // The partial block is filled first; when the new bytes don't complete it, they stay
        // buffered and nothing is compressed.
        const size_t take = length < 64 - buffered ? length : 64 - buffered;
        std::memcpy(context.buffer.data() + buffered, input, take);
        buffered += take;
        input += take;
        length -= take;
        if (buffered < 64)
            return;
        TransformBlock(context.state, context.buffer.data());
    }
    // Whole blocks are compressed straight from the input without copying; the tail under 64 bytes
    // is saved at the start of the buffer.
    const size_t blocks = length / 64;
    MD5Transform(context.state, input, blocks);
    input += blocks * 64;
    length -= blocks * 64;
    if (length != 0)
        std::memcpy(context.buffer.data(), input, length);
}

void MD5Final(Md5Context& context)
{
    uint8_t lengthBytes[8];
    // The length is taken before padding, since the MD5Update calls below advance bitCount.
    const uint64_t bits = context.bitCount;
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));

    // Pad with 0x80 and zeros to 56 bytes modulo 64, then the original length in bits.
    static const uint8_t kPadding[64] = {0x80};
    const size_t buffered = static_cast<size_t>((bits >> 3) & 63);
    // Padding brings the count to 56 mod 64 with at least one byte: 10 buffered gives 46, 56 gives
    // 64 and 60 gives 60, so the 8 length bytes then end a block exactly.
    const size_t padLength = buffered < 56 ? 56 - buffered : 120 - buffered;
    MD5Update(context, kPadding, padLength);
    MD5Update(context, lengthBytes, sizeof lengthBytes);
    // Any hex text made before the padding is dropped, so MD5DigestToHex rebuilds it from the
    // final state.
    context.digestText[0] = '\0';
}

std::array<uint8_t, 16> MD5Digest(const Md5Context& context)
{
    std::array<uint8_t, 16> digest{};
    for (int i = 0; i < 4; ++i)
        StoreLe32(digest.data() + 4 * i, context.state[i]);
    return digest;
}

const char* MD5DigestToHex(Md5Context& context)
{
    // An empty first character means no text has been cached yet.
    if (context.digestText[0] == '\0')
    {
        static const char kDigits[] = "0123456789abcdef";
        const std::array<uint8_t, 16> digest = MD5Digest(context);
        for (size_t i = 0; i < digest.size(); ++i)
        {
            // The high nibble comes first, so byte 0xa5 becomes "a5".
            context.digestText[2 * i] = kDigits[digest[i] >> 4];
            context.digestText[2 * i + 1] = kDigits[digest[i] & 15];
        }
        context.digestText[32] = '\0';
    }
    return context.digestText.data();
}

} // namespace velmarlib::core
