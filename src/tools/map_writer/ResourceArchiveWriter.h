#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace graphics
{
class Bitmap;
}

namespace tools::map_writer
{

// Writes GUI resource archives: widget records as keyed blocks {data size, ident, set, variant, 0}
// and bitmaps (".api") or sounds as named blocks whose value is the data size, in the order added.
class ResourceArchiveWriter
{
public:
    // A widget record under its three keys (-1 is an ordinary key value).
    void AddRecord(std::int32_t ident, std::int32_t set, std::int32_t variant, std::string bytes);
    // A bitmap or sound under its file name (at most 79 bytes).
    void AddNamed(std::string name, std::string bytes);
    // A bitmap in the ".api" format under its name; false (nothing added) when it cannot be written.
    bool AddBitmap(std::string name, graphics::Bitmap& bitmap);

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
