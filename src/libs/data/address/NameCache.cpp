/*
 * Keeps the most recently used names in a cache: the list holds the entries most recent first, and
 * the map points each key at its list node. Splicing a node, or erasing other nodes, leaves list
 * iterators valid, so the map stays correct.
 */
#include "libs/data/address/NameCache.h"

namespace velmarlib::address
{

const char16_t* NameCache::Find(std::uint64_t key)
{
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end())
    {
        return nullptr;
    }
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return found->second->text.c_str();
}

const char16_t* NameCache::Insert(std::uint64_t key, const char16_t* text)
{
    const auto found = m_byKey.find(key);
    if (found != m_byKey.end())
    {
        return found->second->text.c_str();
    }
    // Nothing is cached, and the caller's text is returned as is.
    if (m_capacity == 0)
    {
        return text;
    }
    if (m_entries.size() >= m_capacity)
    {
        m_byKey.erase(m_entries.back().key);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{key, std::u16string(text)});
    m_byKey.emplace(key, m_entries.begin());
    return m_entries.front().text.c_str();
}

} // namespace velmarlib::address
