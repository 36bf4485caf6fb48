/*
 * Computes a file's MD5 by streaming it through an Md5 context in 64 KiB blocks, and returns the
 * digest as hexadecimal text.
 */
#include "tools/rovenna_wizard/tasks/FileDigest.h"

#include "libs/system/Md5.h"

#include <array>
#include <fstream>

std::optional<std::string> FileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    std::array<char, 1 << 16> block{};
    // The last block is partial: read fails at end of file, but gcount still holds the bytes read,
    // so they are hashed before the loop ends.
    while (in.read(block.data(), block.size()) || in.gcount() > 0)
    {
        velmarlib::core::MD5Update(context, block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // End of file is expected; only a read error discards the digest.
    if (in.bad())
    {
        return std::nullopt;
    }
    velmarlib::core::MD5Final(context);
    return std::string(velmarlib::core::MD5DigestToHex(context));
}
