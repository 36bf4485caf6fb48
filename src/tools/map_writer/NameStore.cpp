/*
 * Builds the byte images of the name sections in memory. Each name is cut into chunks and stored
 * in one of three trees, where a (parent, chunk) pair is written only once. Words are appended
 * once each to a NUL-separated store, and word lists are appended with a count in front. All Add
 * calls only append, so offsets returned earlier stay valid; the accessors return the bytes as
 * built so far.
 */
#include "tools/map_writer/NameStore.h"

#include "tools/map_writer/ByteOut.h"

namespace tools::map_writer
{

NameStore::NameStore(std::size_t unitsPerNode)
    : m_unitsPerNode(unitsPerNode == 0 || unitsPerNode > 255 ? 4 : unitsPerNode)
{
    for (NameTree& tree : m_trees)
    {
        // The root at offset 0: both terminal bits set, no units, no parent.
        tree.bytes = std::string("\x03\x00\x00\x00\x00\x00", 6);
    }
    m_words.push_back('\0'); // word positions start at 1
    m_lists.push_back('\0'); // list offsets start at 1
}

// With 4 units per node, "Berlin" becomes "Berl" under the root and "in" under "Berl". Adding
// "Berliner" afterwards reuses "Berl" and appends only "iner". Each new node is a zero byte, a
// unit count, the units as little-endian UTF-16 and a 32-bit distance back to its parent (offset
// minus parent offset).
std::uint32_t NameStore::AddName(Tree which, std::u16string_view text)
{
    NameTree& tree = m_trees[static_cast<int>(which)];
    std::uint32_t parent = 0;
    for (std::size_t at = 0; at < text.size(); at += m_unitsPerNode)
    {
        const std::u16string units(text.substr(at, m_unitsPerNode));
        const auto [found, isNew] = tree.nodes.try_emplace({parent, units}, 0);
        if (isNew)
        {
            const auto offset = static_cast<std::uint32_t>(tree.bytes.size());
            tree.bytes.push_back('\0'); // a character node
            tree.bytes.push_back(static_cast<char>(units.size()));
            for (char16_t unit : units)
            {
                tree.bytes.push_back(static_cast<char>(unit));
                tree.bytes.push_back(static_cast<char>(unit >> 8));
            }
            PutLe32(tree.bytes, offset - parent);
            found->second = offset;
        }
        parent = found->second;
    }
    return parent;
}

std::uint32_t NameStore::AddWord(std::string_view utf8)
{
    // A repeated word returns its first position and writes nothing, so positions are unique per
    // distinct text.
    const auto found = m_wordOffsets.find(utf8);
    if (found != m_wordOffsets.end())
    {
        return found->second;
    }
    const auto offset = static_cast<std::uint32_t>(m_words.size());
    m_words.append(utf8);
    m_words.push_back('\0');
    m_wordOffsets.emplace(std::string(utf8), offset);
    m_wordStarts.push_back(offset);
    return offset;
}

// A list is one count byte followed by each id as a 32-bit little-endian value. An empty list
// still takes one byte and gets a non-zero offset.
std::uint32_t NameStore::AddWordList(const std::vector<std::uint32_t>& ids)
{
    if (ids.size() > 255)
    {
        return 0; // a list holds at most 255 words
    }
    const auto offset = static_cast<std::uint32_t>(m_lists.size());
    m_lists.push_back(static_cast<char>(ids.size()));
    for (std::uint32_t id : ids)
    {
        PutLe32(m_lists, id);
    }
    return offset;
}

// One 32-bit entry per distinct word, in the order the words were first added.
std::string NameStore::WordIndex() const
{
    std::string index;
    for (std::uint32_t start : m_wordStarts)
    {
        PutLe32(index, start);
    }
    return index;
}

} // namespace tools::map_writer
