#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::map_writer
{

// Writes GUI resource archives: widget records as keyed blocks {data size, ident, set, variant, 0}
// and bitmaps or sounds as named blocks whose value is the data size, in the order added.
class ResourceArchiveWriter
{
public:
    // A widget record under its three keys (-1 is an ordinary key value).
    void AddRecord(std::int32_t ident, std::int32_t set, std::int32_t variant, std::string bytes);
    // A bitmap or sound under its file name (at most 79 bytes).
    void AddNamed(std::string name, std::string bytes);

    // Writes the container with the given header tag (one of the four container tags).
    bool Write(const std::string& path, std::uint32_t tag, std::string* error = nullptr) const;

private:
    struct Entry
    {
        bool named = false;
        std::string name;
        std::int32_t keys[3] = {};
        std::string bytes;
    };
    std::vector<Entry> m_entries;
};

} // namespace tools::map_writer
