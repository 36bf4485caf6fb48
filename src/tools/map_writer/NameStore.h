#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools::map_writer
{

// The name sections of a map: three name trees ("AIMU" municipalities, "AIST" streets, "AIHN" house
// numbers) whose names share their leading nodes, the word store "WRDS" with its index "WRDI" (the
// sorted start positions of the words, 32-bit each) and the word lists "ARNM".
class NameStore
{
public:
    enum class Tree
    {
        Municipalities,
        Streets,
        HouseNumbers
    };

    // unitsPerNode: how many UTF-16 units one node holds at most (names are cut into nodes of that
    // size from their start, so names with a common start share nodes).
    explicit NameStore(std::size_t unitsPerNode = 4);

    // The offset of the name's last node; 0 for an empty name (offset 0 is the root).
    std::uint32_t AddName(Tree tree, std::u16string_view text);
    // The position of the word's first byte in the store (words are kept once).
    std::uint32_t AddWord(std::string_view utf8);
    // The offset of a list of word ids in "ARNM"; 0 for more than 255 ids.
    std::uint32_t AddWordList(const std::vector<std::uint32_t>& ids);

    const std::string& TreeBytes(Tree tree) const { return m_trees[static_cast<int>(tree)].bytes; }
    const std::string& Words() const { return m_words; }
    std::string WordIndex() const;
    const std::string& WordLists() const { return m_lists; }

private:
    struct NameTree
    {
        std::string bytes;
        std::map<std::pair<std::uint32_t, std::u16string>, std::uint32_t> nodes; // (parent, units) -> offset
    };

    std::size_t m_unitsPerNode;
    NameTree m_trees[3];
    std::string m_words;
    std::map<std::string, std::uint32_t, std::less<>> m_wordOffsets;
    std::vector<std::uint32_t> m_wordStarts;
    std::string m_lists;
};

} // namespace tools::map_writer
