#include "libs/data/map/AreaNames.h"

#include <array>

namespace data::map
{

namespace
{

// The letters of a packed code with a terminating NUL, also when all four bytes are letters.
using CodeText = std::array<char, 5>;

std::map<uint32_t, CodeText>& UnknownCodes()
{
    static std::map<uint32_t, CodeText> codes;
    return codes;
}

} // namespace

std::map<uint32_t, const char*>& AreaKeyMap()
{
    static std::map<uint32_t, const char*> keys;
    return keys;
}

const char* GetAreaNameKey(uint32_t code)
{
    const auto& keys = AreaKeyMap();
    if (auto it = keys.find(code); it != keys.end())
        return it->second;

    auto [it, inserted] = UnknownCodes().try_emplace(code);
    if (inserted)
    {
        for (size_t i = 0; i < 4; ++i)
            it->second[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
        it->second[4] = '\0';
    }
    return it->second.data();
}

} // namespace data::map
