/*
 * Exercises a pool allocator that hands out whole pages best fit, joins neighbouring free runs and
 * refuses frees it cannot match. It also exercises a BlockCache whose unused blocks the allocator
 * evicts, oldest first, when the pool runs out. The shrink step that sizes each eviction is read
 * once per process from SYSTEM/CacheShrinkStep, through the settings of the allocator that asks
 * first, so tests that depend on it call ForgetShrinkStep first. ValueSettings answers that key
 * from a map and counts how often it is asked.
 */
#include "libs/data/map/CacheAllocator.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/data/map/BlockCache.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

using common::util::CacheList;
using data::map::BlockCache;
using data::map::CacheAllocator;

// The test comments below fix this at 4096: kPage + 1 = 4097 bytes takes two pages.
constexpr std::uint32_t kPage = CacheAllocator::kPageSize;

// Settings that answer from a map of "section/key" values.
class ValueSettings : public common::setting::ISetting
{
public:
    explicit ValueSettings(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
    common::string::BasicStringRef GetBasePath() const override { return ""; }
    common::string::BasicStringRef GetDownloadBasePath() const override { return ""; }
    common::string::BasicStringRef GetUserDataPath() const override { return ""; }
    common::string::BasicStringRef GetConfigPath() const override { return ""; }
    std::string GetMandatoryPath() const override { return ""; }
    // Looks up "section/key"; a miss returns the fallback flagged false. Every call counts in
    // asked, which the tests use to show that the step is read once.
    common::setting::SettingValue<std::string> GetValue(common::string::BasicStringRef section,
                                                        common::string::BasicStringRef key,
                                                        common::string::BasicStringRef fallback) override
    {
        ++asked;
        const auto found = m_values.find(section.to_string() + "/" + key.to_string());
        return found != m_values.end()
                   ? common::setting::SettingValue<std::string>{found->second, true}
                   : common::setting::SettingValue<std::string>{fallback.to_string(), false};
    }
    // Writes are refused; the tests only read settings.
    bool SetValue(common::string::BasicStringRef, common::string::BasicStringRef,
                  common::string::BasicStringRef) override
    {
        return false;
    }
    int asked = 0;

private:
    std::map<std::string, std::string> m_values;
};

TEST(CacheAllocator, HandsOutWholePagesBestFit)
{
    CacheAllocator allocator(8 * kPage, nullptr, nullptr);
    EXPECT_EQ(allocator.AllocBlock(0), nullptr);
    std::uint8_t* one = allocator.AllocBlock(1);
    // one takes page 0 and two takes pages 1 and 2, leaving 8 − 3 = 5 pages free.
    std::uint8_t* two = allocator.AllocBlock(kPage + 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(two, one + kPage) << "one byte took one page";
    EXPECT_EQ(allocator.GetFreePages(), 5u) << "4097 bytes took two pages";

    // Free runs of 1 page (page 0) and 5 pages (3..7): a one-page block goes into the short run.
    allocator.FreeBlock(one, 1);
    EXPECT_EQ(allocator.GetFreeRunCount(), 2u);
    // 100 bytes round up to one page, which fits exactly into the free page 0.
    EXPECT_EQ(allocator.AllocBlock(100), one);

    // Freeing the block between two free runs leaves one run covering all three.
    allocator.FreeBlock(one, 1);
    allocator.FreeBlock(two, kPage + 1);
    EXPECT_EQ(allocator.GetFreeRunCount(), 1u);
    EXPECT_EQ(allocator.GetFreePages(), 8u);
    // A request for all 8 pages succeeds only because the three runs were joined.
    EXPECT_EQ(allocator.AllocBlock(8 * kPage), one);

    CacheAllocator none(kPage - 1, nullptr, nullptr);
    EXPECT_EQ(none.AllocBlock(1), nullptr) << "less than a page is no pool";
}

TEST(CacheAllocator, RefusesBlocksThatAreNotItsOwn)
{
    CacheAllocator allocator(4 * kPage, nullptr, nullptr);
    std::uint8_t* block = allocator.AllocBlock(kPage);
    std::uint8_t foreign[16];
    // A null pointer, a buffer outside the pool, a pointer one byte into a block and a size beyond
    // the pool are all refused, so 3 pages stay free.
    allocator.FreeBlock(nullptr, 10);
    allocator.FreeBlock(foreign, 16);
    allocator.FreeBlock(block + 1, 16);
    allocator.FreeBlock(block, 8 * kPage);
    EXPECT_EQ(allocator.GetFreePages(), 3u);
    allocator.FreeBlock(block, kPage);
    allocator.FreeBlock(block, kPage);
    EXPECT_EQ(allocator.GetFreePages(), 4u) << "a double free is refused";
    EXPECT_EQ(allocator.GetFreeRunCount(), 1u);
}

TEST(CacheAllocator, ExhaustedPoolEvictsUnusedBlocksOldestFirst)
{
    // Resets the process-wide step so that this test's settings are the ones read.
    CacheAllocator::ForgetShrinkStep();
    CacheList list;
    ValueSettings settings({{"SYSTEM/CacheShrinkStep", std::to_string(kPage)}});
    CacheAllocator allocator(3 * kPage, &settings, &list);
    // The cache's own limit of 100 pages is far above the pool, so only the allocator's shortage
    // causes evictions.
    BlockCache cache(list, 100 * kPage);
    bool inserted = false;
    std::uint8_t* pages[3];
    for (int i = 0; i < 3; ++i)
    {
        pages[i] = allocator.AllocBlock(kPage);
        data::map::CachedBlock* block = cache.Insert(i, kPage, pages[i], &allocator, &inserted);
        ASSERT_TRUE(inserted);
        if (i != 0)
        {
            block->useCount.fetch_sub(1); // blocks 1 and 2 are unused; block 0 stays referenced
        }
    }
    // The pool is full; with a step of one page, evicting block 1 alone frees enough, so block 2
    // survives and two blocks remain.
    EXPECT_EQ(allocator.AllocBlock(kPage), pages[1]) << "the oldest unused block made room";
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(allocator.GetShrinkStep(), kPage);
    EXPECT_EQ(settings.asked, 1);

    auto* capture = new test_support::LogCapture("MapArchive", 1);
    // Block 2 can give one page and block 0 is in use, so two pages cannot be found; the request
    // fails and logs once, yet block 2 is evicted anyway.
    EXPECT_EQ(allocator.AllocBlock(2 * kPage), nullptr) << "block 0 is still referenced";
    EXPECT_EQ(capture->Take(), std::vector<std::string>{"MapArchive|1|Out-of-memory"});
    delete capture;
    EXPECT_EQ(cache.GetCount(), 1u);
    cache.Find(0)->useCount.fetch_sub(2);
}

TEST(CacheAllocator, ShrinkStepIsReadOncePerProcess)
{
    CacheAllocator::ForgetShrinkStep();
    ValueSettings first({{"SYSTEM/CacheShrinkStep", std::string("8192")}});
    ValueSettings second({{"SYSTEM/CacheShrinkStep", std::string("4096")}});
    CacheAllocator a(kPage, &first, nullptr);
    CacheAllocator b(kPage, &second, nullptr);
    // b returns 8192 from first's settings, not the 4096 in its own, because the one value is
    // shared by every allocator.
    EXPECT_EQ(a.GetShrinkStep(), 8192u);
    EXPECT_EQ(b.GetShrinkStep(), 8192u);
    EXPECT_EQ(first.asked + second.asked, 1);

    // Forgotten, the step is read again, through the allocator that asks first.
    CacheAllocator::ForgetShrinkStep();
    // The step is read lazily: after ForgetShrinkStep, b's call is the one that reads it, through
    // second.
    EXPECT_EQ(b.GetShrinkStep(), 4096u);
    EXPECT_EQ(a.GetShrinkStep(), 4096u);
    EXPECT_EQ(second.asked, 1);
    ValueSettings zero({{"SYSTEM/CacheShrinkStep", std::string("0")}});
    CacheAllocator c(kPage, &zero, nullptr);
    CacheAllocator::ForgetShrinkStep();
    EXPECT_EQ(c.GetShrinkStep(), CacheAllocator::kDefaultShrinkStep) << "a step of 0 would free nothing";
}

TEST(BlockCache, KeysHashByTheMinimalStandardGenerator)
{
    EXPECT_EQ(BlockCache::Hash(1), 16807u);
    EXPECT_EQ(BlockCache::Hash(127773), 2147480811u); // 16807 * 127773 mod (2^31 - 1)
    // With M = 2^31 − 1, −1 behaves as M − 1, so the hash is M − 16807 = 2147466840.
    EXPECT_EQ(BlockCache::Hash(-1), 2147466840u);
}

} // namespace
