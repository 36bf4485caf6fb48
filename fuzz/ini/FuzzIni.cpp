// Parses arbitrary bytes as an INI file, writes the entries in the file layout and parses that again:
// the second reading must give the same entries, so that the written text is a fixed point.
#include "libs/common/file/Ini.h"
#include "libs/common/file/IniParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace
{

class BytesSource : public common::file::IniByteSource
{
public:
    explicit BytesSource(std::string_view bytes) : m_bytes(bytes) {}
    bool Next(char& byte) override
    {
        if (m_position >= m_bytes.size())
        {
            return false;
        }
        byte = m_bytes[m_position++];
        return true;
    }

private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
};

std::string Written(const common::file::Ini& ini)
{
    std::ostringstream out;
    if (!ini.Write(out))
    {
        std::abort();
    }
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    common::file::Ini first;
    BytesSource source(bytes);
    first.Parse(source);

    for (const common::file::IniEntry& entry : first.GetEntries())
    {
        const auto found = first.Get(entry.section, entry.key);
        if (!entry.IsComment() && !found.found)
        {
            std::abort();
        }
    }
    // Every value the reader gives has a written form that reads back.
    const std::string text = Written(first);
    common::file::Ini second;
    BytesSource again(text);
    second.Parse(again);
    if (Written(second) != text)
    {
        std::abort();
    }
    first.Set("Fuzz", "key", bytes.substr(0, 64));
    return 0;
}
