#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace velmarlib::address
{

// The most recently used names of one kind, keyed by (map index << 32) + offset.
class NameCache
{
public:
    explicit NameCache(std::size_t capacity) : m_capacity(capacity) {}

    static std::uint64_t Key(std::uint32_t mapIndex, std::uint32_t offset)
    {
        return (static_cast<std::uint64_t>(mapIndex) << 32) + offset;
    }

    // The cached text, made the most recent; null when absent.
    const char16_t* Find(std::uint64_t key);
    // Keeps a copy of the text (up to its terminating 0) unless the key is present; evicts the least
    // recently used entry when full. Returns the kept text.
    const char16_t* Insert(std::uint64_t key, const char16_t* text);
    std::size_t Size() const { return m_entries.size(); }

private:
    struct Entry
    {
        std::uint64_t key;
        std::u16string text;
    };
    std::size_t m_capacity;
    std::list<Entry> m_entries; // most recent first
    std::map<std::uint64_t, std::list<Entry>::iterator> m_byKey;
};

} // namespace velmarlib::address
