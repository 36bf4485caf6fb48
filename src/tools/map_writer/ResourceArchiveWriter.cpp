/*
 * Collects archive entries in memory, in the order added, and writes them in one pass to a VelFile
 * container. AddRecord and AddNamed only append to m_entries. AddBitmap first serialises a bitmap
 * through an in-memory Astream and then stores it as a named entry. Write turns each entry into a
 * keyed or named block header followed by its bytes, then closes the file.
 */
#include "tools/map_writer/ResourceArchiveWriter.h"

#include "libs/common/file/Astream.h"
#include "libs/common/file/VelFile.h"
#include "libs/graphics/Bitmap.h"

#include <cstring>

namespace tools::map_writer
{

void ResourceArchiveWriter::AddRecord(std::int32_t ident, std::int32_t set, std::int32_t variant,
                                      std::string bytes)
{
    Entry entry;
    entry.keys[0] = ident;
    entry.keys[1] = set;
    entry.keys[2] = variant;
    entry.bytes = std::move(bytes);
    m_entries.push_back(std::move(entry));
}

void ResourceArchiveWriter::AddNamed(std::string name, std::string bytes)
{
    Entry entry;
    entry.named = true;
    entry.name = std::move(name);
    entry.bytes = std::move(bytes);
    m_entries.push_back(std::move(entry));
}

// Saves into a memory stream, then reads back exactly m_byteCount bytes. A failed save or a short
// read returns false before anything is appended.
bool ResourceArchiveWriter::AddBitmap(std::string name, graphics::Bitmap& bitmap)
{
    common::file::legacy::Astream api;
    if (!graphics::Bitmap::Save(api, bitmap))
        return false;
    std::string bytes(api.m_byteCount, '\0');
    std::uint64_t n = bytes.size();
    if (!api.Read(bytes.data(), n) || n != bytes.size())
        return false;
    AddNamed(std::move(name), std::move(bytes));
    return true;
}

bool ResourceArchiveWriter::Write(const std::string& path, std::uint32_t tag, std::string* error) const
{
    common::file::VelFile file;
    if (!file.Create(path, tag))
    {
        if (error != nullptr)
            *error = "cannot create " + path;
        return false;
    }
    for (const Entry& entry : m_entries)
    {
        common::file::BlokInfo info;
        // Both block kinds carry the data size in their first value.
        info.values[0] = static_cast<std::uint32_t>(entry.bytes.size());
        if (entry.named)
        {
            info.kind = common::file::VelFile::kKindNamed;
            // A name over kMaxNameLength fails the whole write instead of being cut.
            if (entry.name.size() > common::file::VelFile::kMaxNameLength)
            {
                if (error != nullptr)
                    *error = "name too long: " + entry.name;
                return false;
            }
            std::memcpy(info.name, entry.name.data(), entry.name.size());
        }
        else
        {
            info.kind = common::file::VelFile::kKindKeyed;
            // Keys are stored by their bit pattern, so a key of -1 is written as 0xFFFFFFFF.
            for (int i = 0; i < 3; ++i)
                info.values[1 + i] = static_cast<std::uint32_t>(entry.keys[i]);
        }
        // The first failing block returns at once, without calling Close.
        if (!file.AppendBlok(info, entry.bytes.data(), static_cast<std::uint32_t>(entry.bytes.size())))
        {
            if (error != nullptr)
                *error = "cannot write " + path;
            return false;
        }
    }
    if (!file.Close())
    {
        if (error != nullptr)
            *error = "cannot finish " + path;
        return false;
    }
    return true;
}

} // namespace tools::map_writer
