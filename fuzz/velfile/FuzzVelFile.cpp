// Opens arbitrary bytes as a block container file and runs every lookup over it, as the map and GUI
// archive readers do, then searches the bytes as a span table.
#include "libs/common/file/VelFile.h"

#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_velfile");
    const std::string& path = input.Hold(data, size);

    // Three little-endian bytes give a position from 0 to 16777215, or 0 for inputs under four
    // bytes; the span search may return at most size / 16, which is 64 for a 1024-byte input.
    const std::int64_t position = size >= 4 ? static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16) : 0;
    if (common::file::FindSpan(data, size, position) > size / 16)
        std::abort();

    common::file::VelFile file;
    if (!file.Open(path))
        return 0;
    // The last four bytes, in host byte order, key the keyed lookups; shorter inputs keep key 0.
    std::uint32_t key = 0;
    if (size >= 4)
        std::memcpy(&key, data + size - 4, sizeof key);
    unsigned index = 0;
    for (int kind : {0x100, 0x300, 0x400, 0x500, 0x600})
    {
        // An unkeyed hit must give an index below the block count.
        if (file.FindBlok(kind, nullptr, &index) && index >= file.GetBlokCount())
            std::abort();
        file.FindBlok(kind, kind == 0x100 ? static_cast<const void*>("abc") : &key, &index);
    }
    file.FindBlokByKeys(static_cast<std::int32_t>(key), 0, 0, &index);
    file.LoadIndex();
    common::file::BlokInfo info;
    if (file.FindBlok(static_cast<const char*>(nullptr), &info) && std::strlen(info.name) > 79)
        std::abort();
    file.FindBlokByKeys(static_cast<std::int32_t>(key), 0, 0, &info);
    // Reaches one past the loaded count, capped at 64, so an out-of-range index is asked for too;
    // any offset reported must lie inside the input.
    const unsigned reach = file.GetLoadedCount() + 1;
    for (unsigned i = 0; i < reach && i < 64; ++i)
    {
        std::uint64_t offset = 0;
        if (file.GetBlokInfo(i, &offset) && offset > size)
            std::abort();
        file.SeekBlok(i);
    }
    file.Close();
    return 0;
}
