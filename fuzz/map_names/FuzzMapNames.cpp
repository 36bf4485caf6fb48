// Opens arbitrary bytes as a map archive and resolves names at offsets taken from the input: streets,
// municipalities (name trees or word lists), house numbers and joined words.
#include "libs/data/address/NameReader.h"
#include "libs/data/address/WordIndex.h"

#include "../support/FuzzMap.h"
#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_map_names");
    tv::fuzz::FuzzMap fuzzMap(input.Hold(data, size));
    if (!fuzzMap.IsOpen())
        return 0;
    velmarlib::address::NameReader names(4);
    common::string::Utf8String text;
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i + 4 <= size && i < 128; i += 4)
    {
        const std::uint32_t value =
            data[i] | data[i + 1] << 8 | data[i + 2] << 16 | static_cast<std::uint32_t>(data[i + 3]) << 24;
        const std::uint32_t offset = value & 0xFFFF;
        for (const char16_t* name : {names.GetStreetName(offset, 0), names.GetHouseNumber(value, 0)})
        {
            std::size_t length = 0;
            while (name != nullptr && name[length] != 0)
                if (++length > 999)
                    std::abort();
        }
        names.GetMunicipalityName(value >> 31, offset, text);
        ids.push_back(offset);
    }
    velmarlib::address::JoinWords(0, ids, text);
    return 0;
}
