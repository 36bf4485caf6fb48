/*
 * Tests Aindex, which keeps Aprvek pointers sorted by a 64-bit key from GetKey, the base version
 * being the element's address. It has a flat layout and a blocked one, where slots are grouped in
 * blocks of a fixed size. KeyIndex supplies keys from Keyed elements, and Walk checks the layout
 * while collecting the elements in order. Random adds and removes are compared against a plain
 * list, and targeted tests cover block splitting, growth, refusals, keys changed after insertion,
 * and an Aseznam keeping its index in step.
 */
#include "libs/common/util/Aindex.h"
#include "libs/common/util/Aseznam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace common::util::legacy
{
namespace
{

// An element with a key of its own.
class Keyed : public Aprvek
{
public:
    explicit Keyed(std::uint64_t key) : key(key) {}
    std::uint64_t key;
};

class KeyIndex : public Aindex
{
public:
    using Aindex::Aindex;
    std::uint64_t GetKey(const Aprvek* element) const override
    {
        return static_cast<const Keyed*>(element)->key;
    }
};

// The elements in index order, after checking the layout: whole blocks, none empty, each block's
// count word below the block size, and keys that never go down.
std::vector<const Keyed*> Walk(const Aindex& index)
{
    std::vector<const Keyed*> out;
    const std::int32_t slots = index.GetSlotsInUse();
    // Without blocks, the whole range in use is treated as one block, and the minimum of 1 keeps
    // the step from being zero when nothing is used.
    const std::int32_t d = index.IsBlocked() ? index.GetBlockSize() : std::max(slots, 1);
    EXPECT_LE(slots, index.GetCapacity());
    if (index.IsBlocked())
    {
        // In the blocked layout, slots in use always make up whole blocks.
        EXPECT_EQ(slots % d, 0);
    }
    for (std::int32_t start = 0; start < slots; start += d)
    {
        // In the flat layout, every slot in use holds an element.
        const std::int32_t used = index.IsBlocked() ? index.BlockUsed(start) : slots;
        EXPECT_GT(used, 0) << "block at " << start;
        for (std::int32_t slot = start; slot < start + d && slot < slots; ++slot)
        {
            Aprvek* element = index.ElementAt(slot);
            // In each block, the first `used` slots hold elements and every later slot up to the
            // block's end reads as null.
            EXPECT_EQ(element != nullptr, slot < start + used) << "slot " << slot;
            if (element != nullptr)
            {
                out.push_back(static_cast<const Keyed*>(element));
            }
        }
    }
    // Keys may repeat but must never decrease.
    for (std::size_t i = 1; i < out.size(); ++i)
    {
        EXPECT_LE(out[i - 1]->key, out[i]->key) << "at " << i;
    }
    return out;
}

class AindexLayoutTest : public ::testing::TestWithParam<int>
{
};

// Random insertions and removals, duplicate keys and keys above 2^63 included, against a plain sorted
// list; Find must give the lower bound each time.
TEST_P(AindexLayoutTest, StaysSortedThroughAddsAndRemoves)
{
    KeyIndex index(GetParam());
    // The seed depends on the block size, so each instance replays the same sequence.
    std::mt19937_64 random(GetParam() + 1);
    std::vector<std::unique_ptr<Keyed>> held;
    // The boundary keys include 7 twice for duplicates. 0x8000000000000000 and ~0 are above 2^63,
    // and they stay in order only if keys are compared unsigned.
    const std::uint64_t keys[] = {0, 1, 7, 7, 42, 1000, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull};
    for (int step = 0; step < 3000; ++step)
    {
        // The index first grows to 50 elements; after that, about three steps in five add and the
        // rest remove.
        const bool add = held.size() < 50 || random() % 5 < 3;
        if (add)
        {
            // One key in three comes from the boundary list, and the others are spread over 0 to
            // 499.
            const std::uint64_t key = random() % 3 == 0 ? keys[random() % std::size(keys)] : random() % 500;
            held.push_back(std::make_unique<Keyed>(key));
            ASSERT_TRUE(index.Add(held.back().get()));
        }
        else
        {
            const std::size_t victim = random() % held.size();
            ASSERT_TRUE(index.Remove(held[victim].get()));
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(victim));
        }
        // The full check runs at step 0 and then every 97 steps.
        if (step % 97 != 0)
        {
            continue;
        }
        const std::vector<const Keyed*> walked = Walk(index);
        ASSERT_EQ(walked.size(), held.size());
        for (const auto& element : held)
        {
            EXPECT_NE(std::find(walked.begin(), walked.end(), element.get()), walked.end());
        }
        for (const std::uint64_t probe : std::initializer_list<std::uint64_t>{0, 7, 250, ~0ull})
        {
            // Find must return the slot of the first element whose key is not below the probe. The
            // element's place in the walk therefore equals the number of smaller keys.
            const std::int32_t position = index.Find(probe);
            const Keyed* found = static_cast<const Keyed*>(index.ElementAt(position));
            const auto below = std::count_if(walked.begin(), walked.end(),
                                             [probe](const Keyed* k) { return k->key < probe; });
            if (found != nullptr)
            {
                EXPECT_GE(found->key, probe);
                EXPECT_EQ(std::find(walked.begin(), walked.end(), found) - walked.begin(), below);
            }
            else
            {
                // A null result is right only if every key is below the probe.
                EXPECT_EQ(below, static_cast<std::ptrdiff_t>(walked.size())) << "no entry is past the end";
            }
        }
    }
    while (!held.empty())
    {
        ASSERT_TRUE(index.Remove(held.back().get()));
        held.pop_back();
    }
    EXPECT_EQ(index.GetSlotsInUse(), 0);
}

// Block sizes below 2 are named flat, and the rest by their block size.
INSTANTIATE_TEST_SUITE_P(BlockSizes, AindexLayoutTest, ::testing::Values(0, 1, 2, 4, 7, 256),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 2 ? "flat" + std::to_string(info.param)
                                                   : "d" + std::to_string(info.param);
                         });

TEST(AindexTest, BlockedLayoutSplitsAndDropsWholeBlocks)
{
    KeyIndex index(4);
    std::vector<std::unique_ptr<Keyed>> held;
    for (std::uint64_t key = 1; key <= 5; ++key)
    {
        held.push_back(std::make_unique<Keyed>(key));
        ASSERT_TRUE(index.Add(held.back().get()));
    }
    // Ascending keys fill the first block; the fifth opens a second one holding one entry.
    ASSERT_EQ(index.GetSlotsInUse(), 8);
    EXPECT_EQ(index.BlockUsed(0), 4);
    // The second block's last slot, 7, holds that block's entry count of 1.
    EXPECT_EQ(index.GetEntries()[7].element, 1u) << "the count word of the second block";

    // A key inside the full first block splits it at its place.
    held.push_back(std::make_unique<Keyed>(2));
    ASSERT_TRUE(index.Add(held.back().get()));
    // The split adds a third block, giving 12 slots, and Walk must then see 1 2 2 3 4 5.
    EXPECT_EQ(index.GetSlotsInUse(), 12);
    std::string keys;
    for (const Keyed* k : Walk(index))
    {
        keys += std::to_string(k->key);
    }
    EXPECT_EQ(keys, "122345");

    // Removing the only entry of the last block removes the block.
    ASSERT_TRUE(index.Remove(held[4].get()));
    EXPECT_EQ(index.GetSlotsInUse(), 8);
    EXPECT_EQ(Walk(index).size(), 5u);
}

TEST(AindexTest, GrowsByWholeAllocations)
{
    struct Case
    {
        int blockSize;
        std::int32_t first;
    };
    // The first allocation holds 1024 slots, except with blocks of 3, where it holds 1023 slots,
    // or 341 whole blocks.
    for (const Case c : {Case{0, 1024}, Case{3, 1023}, Case{256, 1024}})
    {
        KeyIndex index(c.blockSize);
        std::vector<std::unique_ptr<Keyed>> held;
        held.push_back(std::make_unique<Keyed>(0));
        ASSERT_TRUE(index.Add(held.back().get()));
        EXPECT_EQ(index.GetCapacity(), c.first) << c.blockSize;
        // Ascending keys fill every block before they open the next.
        while (held.size() < static_cast<std::size_t>(c.first))
        {
            // Using the count as the key gives ascending keys 1, 2, and so on.
            held.push_back(std::make_unique<Keyed>(held.size()));
            ASSERT_TRUE(index.Add(held.back().get()));
        }
        held.push_back(std::make_unique<Keyed>(held.size()));
        ASSERT_TRUE(index.Add(held.back().get()));
        // One element more than the first allocation doubles the capacity.
        EXPECT_EQ(index.GetCapacity(), 2 * c.first) << c.blockSize;
        EXPECT_EQ(Walk(index).size(), held.size());
    }
}

TEST(AindexTest, RefusesLowAddressesAndUnknownElements)
{
    Aindex index(4);
    Keyed a(1);
    Keyed b(2);
    EXPECT_FALSE(index.Remove(&a)) << "empty index";
    // An element pointer as low as 255 is refused.
    EXPECT_FALSE(index.Add(reinterpret_cast<Aprvek*>(std::uintptr_t{255})));
    ASSERT_TRUE(index.Add(&a));
    // Removing an element the index does not hold fails and leaves a in place.
    EXPECT_FALSE(index.Remove(&b));
    EXPECT_EQ(index.ElementAt(0), &a);
    // The base key is the address.
    EXPECT_EQ(index.GetKey(&a), static_cast<std::uint64_t>(reinterpret_cast<std::intptr_t>(&a)));
}

TEST(AindexTest, FindsAnElementWhoseKeyChangedSinceItWasAdded)
{
    for (const int blockSize : {0, 4})
    {
        KeyIndex index(blockSize);
        std::vector<std::unique_ptr<Keyed>> held;
        for (std::uint64_t key = 0; key < 20; ++key)
        {
            held.push_back(std::make_unique<Keyed>(key * 10));
            ASSERT_TRUE(index.Add(held.back().get()));
        }
        // The key changes from 30 to 155 after insertion, so a search by the current key lands
        // between 150 and 160. Remove must still find the element.
        held[3]->key = 155;
        EXPECT_TRUE(index.Remove(held[3].get())) << blockSize;
        EXPECT_EQ(Walk(index).size(), 19u);
    }
}

TEST(AindexTest, ListKeepsItsIndexInStep)
{
    Aseznam list;
    auto* first = new Keyed(30);
    ASSERT_TRUE(list.Append(first));
    // Setting an index on a list that already has elements takes them in, as the 30 in the walk
    // below shows.
    ASSERT_TRUE(list.SetIndex(std::make_unique<KeyIndex>(2)));
    auto* second = new Keyed(10);
    ASSERT_TRUE(list.Prepend(second));
    ASSERT_TRUE(list.InsertBefore(new Keyed(20), first));
    ASSERT_TRUE(list.Append(new Keyed(40)));

    Aindex* index = list.GetIndex();
    std::string keys;
    for (const Keyed* k : Walk(*index))
    {
        keys += std::to_string(k->key) + " ";
    }
    EXPECT_EQ(keys, "10 20 30 40 ");

    // Removing with true also takes the element out of the index.
    ASSERT_TRUE(list.Remove(second, true));
    EXPECT_EQ(Walk(*index).size(), 3u);

    // DeleteAll keeps the index, emptied; Clear frees it.
    list.DeleteAll();
    EXPECT_EQ(list.GetIndex(), index);
    EXPECT_EQ(index->GetSlotsInUse(), 0);
    // DeleteAll empties the index and drops its storage, yet the list can still add to it.
    EXPECT_EQ(index->GetCapacity(), 0);
    ASSERT_TRUE(list.Append(new Keyed(5)));
    EXPECT_EQ(Walk(*index).size(), 1u);
    // Clear frees the index.
    list.Clear();
    EXPECT_EQ(list.GetIndex(), nullptr);
    EXPECT_EQ(list.m_count, 0);
}

} // namespace
} // namespace common::util::legacy
