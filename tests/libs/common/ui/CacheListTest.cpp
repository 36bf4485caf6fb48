/*
 * Tests CacheList, which keeps items in age order with an owner, a data pointer and a size.
 * Shrink(n) asks owners oldest first to release items until at least n has been freed, skipping
 * items whose owner refuses, and returns the amount freed. ShrinkTo does the same until the total
 * falls to the target. Touch makes an item the youngest, and Remove drops an item without asking
 * its owner.
 */
#include "libs/common/ui/CacheList.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{

using common::util::CacheList;

// Releases what it is asked to, except the data it was told to keep; records the order of requests.
class Owner : public common::util::ICacheOwner
{
public:
    // A false return refuses the release, and the item stays in the list with its size counted.
    bool ReleaseCacheData(void* data) override
    {
        asked.push_back(data);
        if (kept.count(data) != 0)
        {
            return false;
        }
        released.push_back(data);
        return true;
    }
    std::set<void*> kept;
    std::vector<void*> asked;
    std::vector<void*> released;
};

struct CacheListTest : ::testing::Test
{
    void Fill(std::initializer_list<std::uint32_t> sizes)
    {
        for (std::uint32_t size : sizes)
        {
            // Each item gets its own element of data, indexed by the number of items so far, so at
            // most eight items fit.
            handles.push_back(list.Add(owner, &data[handles.size()], size));
        }
    }
    CacheList list;
    Owner owner;
    int data[8] = {};
    std::vector<CacheList::Handle> handles;
};

TEST_F(CacheListTest, ShrinkReleasesOldestFirstUntilTheTargetIsReached)
{
    Fill({10, 20, 30});
    EXPECT_EQ(list.GetTotalSize(), 60u);
    // Asking for nothing asks no owner at all.
    EXPECT_EQ(list.Shrink(0), 0u);
    EXPECT_TRUE(owner.asked.empty());

    // Freeing 10 and then 20 reaches 30, which is at least 25, so the 30-sized item is never
    // asked.
    EXPECT_EQ(list.Shrink(25), 30u); // 60 -> 30: the two oldest go
    EXPECT_EQ(owner.released, (std::vector<void*>{&data[0], &data[1]}));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetTotalSize(), 30u);
}

TEST_F(CacheListTest, ShrinkOfMoreThanTheTotalReleasesEveryWillingOwner)
{
    Fill({10, 20, 30});
    owner.kept.insert(&data[1]);
    // Only 10 and 30 are freed; the refused 20 stays, and the result counts only what was actually
    // released.
    EXPECT_EQ(list.Shrink(1000), 40u);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetTotalSize(), 20u);
}

TEST_F(CacheListTest, RefusedItemIsPassedOverForAYoungerOne)
{
    Fill({10, 10, 10});
    owner.kept.insert(&data[0]);
    // The total of 30 must fall to 20: data[0] refuses and data[1] gives 10, which is enough, so
    // data[2] is never asked.
    EXPECT_EQ(list.ShrinkTo(20), 10u);
    EXPECT_EQ(owner.released, (std::vector<void*>{&data[1]}));
}

TEST_F(CacheListTest, TouchMovesTheItemToTheYoungEnd)
{
    Fill({10, 10, 10});
    list.Touch(handles[0]);
    EXPECT_EQ(handles[0]->data, &data[0]);
    // With data[0] now the youngest, going from 30 down to 10 releases data[1] and data[2].
    EXPECT_EQ(list.ShrinkTo(10), 20u);
    EXPECT_EQ(owner.released, (std::vector<void*>{&data[1], &data[2]}));
}

TEST_F(CacheListTest, EveryOwnerRefusingMeansNoShrink)
{
    Fill({5, 5});
    owner.kept = {&data[0], &data[1]};
    EXPECT_EQ(list.Shrink(5), 0u);
    EXPECT_EQ(list.GetTotalSize(), 10u);
    // Both owners were asked even though neither gave anything.
    EXPECT_EQ(owner.asked.size(), 2u);
}

TEST_F(CacheListTest, RemoveTakesAnItemOutWithoutAskingItsOwner)
{
    Fill({10, 20, 30});
    list.Remove(handles[1]);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetTotalSize(), 40u);
    EXPECT_EQ(list.Shrink(1000), 40u);
    // The removed data[1] is never offered to its owner.
    EXPECT_EQ(owner.asked, (std::vector<void*>{&data[0], &data[2]}));
}

} // namespace
