// Opens arbitrary bytes as a map archive, through the memory mapping and through the cached copy of
// the file, and reads every section it may hold from positions taken from the input.
#include "libs/common/ui/CacheList.h"
#include "libs/data/map/ArchiveReadBuffer.h"
#include "libs/data/map/CacheAllocator.h"
#include "libs/data/map/MapArchive.h"

#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{

void ReadSections(MapArchive& archive, const std::uint8_t* data, std::size_t size)
{
    static const char* const kTags[] = {"GIDX", "GRAF", "TREE", "AIIC", "AIMU", "ARNM",
                                        "AIST", "AIHN", "WRDI", "WRDS", "ROUT", "BORD"};
    char bytes[512];
    for (const char* tag : kTags)
    {
        // Read alike by a buffer that keeps no blocks but the exposed one and by one that keeps a few
        // (on a hostile span table the two may see different bytes, but never outside a block).
        for (std::size_t keep : {0, 2})
        {
            data::map::ArchiveReadBuffer buffer(&archive, data::map::SectionTag(tag));
            buffer.KeepRecentBlocks(keep);
            if (buffer.sgetn(bytes, sizeof bytes) > static_cast<std::streamsize>(sizeof bytes))
                std::abort();
            const auto end = buffer.pubseekoff(0, std::ios_base::end);
            for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4)
            {
                const std::int32_t position =
                    static_cast<std::int32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16);
                if (buffer.pubseekpos(position) == std::streampos(position))
                    buffer.sgetn(bytes, 1 + data[i + 3]);
            }
            buffer.pubseekoff(-10, std::ios_base::end);
            buffer.sgetn(bytes, sizeof bytes);
            if (end != std::streampos(-1) && buffer.pubseekpos(end) != end)
                std::abort();
        }
    }
    archive.HasCountry(0x554544);
    std::ostringstream key;
    archive.GetMapKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_map_archive");
    static common::util::CacheList cacheList;
    static data::map::CacheAllocator allocator(4u << 20, nullptr, &cacheList);
    const std::string& path = input.Hold(data, size);
    for (bool mapped : {true, false})
    {
        MapArchive archive;
        if (archive.Open(path, {&allocator, &cacheList, 1u << 20, mapped}))
            ReadSections(archive, data, size);
    }
    if (cacheList.GetCount() != 0 || allocator.GetFreePages() != allocator.GetPoolSize() / 4096)
        std::abort(); // a closed archive leaves nothing behind
    return 0;
}
