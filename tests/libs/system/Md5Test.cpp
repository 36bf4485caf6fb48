/*
 * Checks the MD5 routines against known digests. It also checks that the result does not depend on
 * how the input is split, on reusing a context, or on asking for the hex text twice. Each digest
 * runs Init, one or more Update calls and Final, then reads the result as bytes or as hex text.
 */
#include "libs/system/Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmarlib::core;

namespace
{

// Hashes one buffer in a single Update call and gives the lower-case hex text the tests compare
// against.
std::string DigestOf(const void* bytes, size_t length)
{
    Md5Context context;
    MD5Init(context);
    MD5Update(context, bytes, length);
    MD5Final(context);
    return MD5DigestToHex(context);
}

std::string DigestOf(const std::string& text)
{
    return DigestOf(text.data(), text.size());
}

std::string DigestInChunks(const std::vector<uint8_t>& data, size_t chunk)
{
    Md5Context context;
    MD5Init(context);
    // The last piece is shorter when the size is not a multiple of the chunk. With 197839 bytes
    // and chunks of 65536, the pieces start at 0, 65536, 131072 and 196608, and the last one holds
    // 1231 bytes.
    for (size_t offset = 0; offset < data.size(); offset += chunk)
        MD5Update(context, data.data() + offset, std::min(chunk, data.size() - offset));
    MD5Final(context);
    return MD5DigestToHex(context);
}

std::vector<uint8_t> PseudoRandomBytes(size_t count)
{
    std::vector<uint8_t> data(count);
    // A fixed seed makes the data and its digest the same on every run. Each byte is the top eight
    // bits of the next generator state.
    uint32_t x = 0x12345678;
    for (auto& b : data)
    {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

} // namespace

TEST(Md5Test, ReferenceSuite)
{
    struct Case
    {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Padding boundaries: 55 bytes fit one block, 56 need a second.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigestOf(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(Md5Test, DigestBytesAreTheStateWordsLittleEndian)
{
    Md5Context context;
    MD5Init(context);
    MD5Final(context);
    const std::array<uint8_t, 16> expected = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                              0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    EXPECT_EQ(MD5Digest(context), expected);
    const char* text = MD5DigestToHex(context);
    // The second call gives back the very same pointer, so the hex text is kept in the context
    // rather than built anew.
    EXPECT_EQ(MD5DigestToHex(context), text); // cached
}

TEST(Md5Test, SplittingTheInputDoesNotChangeTheDigest)
{
    const std::vector<uint8_t> data = PseudoRandomBytes(3 * 65535 + 1234);
    const std::string whole = DigestOf(data.data(), data.size());
    // Sizes around 64, the block size, and around 65536 split the data inside blocks, exactly at
    // block ends and across them.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{4096}, size_t{65535},
                         size_t{65536}})
        EXPECT_EQ(DigestInChunks(data, chunk), whole) << chunk;
}

TEST(Md5Test, ContextCanBeReused)
{
    Md5Context context;
    MD5Init(context);
    MD5Update(context, "junk", 4);
    MD5Final(context);
    EXPECT_STRNE(MD5DigestToHex(context), "900150983cd24fb0d6963f7d28e17f72");
    // Init alone clears the state the junk message left.
    MD5Init(context);
    MD5Update(context, "abc", 3);
    MD5Final(context);
    EXPECT_STREQ(MD5DigestToHex(context), "900150983cd24fb0d6963f7d28e17f72");
}
