#pragma once

#include "libs/common/string/Utf8String.h"
#include "libs/data/map/ArchiveReadBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

class MapArchive;

namespace velmarlib::address
{

// The word store of a map: "WRDS" holds NUL-terminated words (UTF-8, or Latin-1 converted when
// appended); a word id is a byte position anywhere inside a word. "WRDI" is opened with it.
class WordIndex
{
public:
    // Words are at most this long; a longer run without NUL is cut there.
    static constexpr int kMaxWordLength = 1024;

    explicit WordIndex(MapArchive* map);
    ~WordIndex();

    // Places the store's read position at the first byte of the word that holds the id, also when the
    // word begins in an earlier chunk; the position, or -1 when the id lies outside the store.
    std::int64_t SeekWord(std::uint32_t id);
    // Appends the word at the read position to out; false when nothing could be read.
    bool AppendWord(common::string::Utf8String& out);

private:
    std::unique_ptr<data::map::ArchiveReadBuffer> m_index;
    std::unique_ptr<data::map::ArchiveReadBuffer> m_store;
};

// The words of the ids, in order and without separators; out is emptied first. An unknown map index
// or a missing store leaves it empty.
void JoinWords(std::uint32_t mapIndex, const std::vector<std::uint32_t>& ids,
               common::string::Utf8String& out);

// The text before the first '|' (all of it when there is none).
void SplitAtBar(const char* text, common::string::Utf8String& out);

} // namespace velmarlib::address
