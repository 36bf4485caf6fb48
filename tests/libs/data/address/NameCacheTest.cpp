/*
 * Tests NameCache as a bounded least-recently-used map from keys made by Key(map index, number) to
 * UTF-16 text. Insert copies the text and returns the kept string, and Find refreshes an entry's
 * recency. Size never exceeds the capacity given to the constructor.
 */
#include "libs/data/address/NameCache.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using velmarlib::address::NameCache;

std::u16string Text(const char16_t* text)
{
    // A null result prints as "(none)", so a failed lookup is comparable and readable in messages.
    return text != nullptr ? std::u16string(text) : u"(none)";
}

TEST(NameCache, TheLeastRecentlyUsedNameGoesFirst)
{
    NameCache cache(2);
    const std::uint64_t a = NameCache::Key(0, 10);
    const std::uint64_t b = NameCache::Key(0, 20);
    const std::uint64_t c = NameCache::Key(1, 10);
    EXPECT_NE(a, c) << "the map index is part of the key";
    std::u16string scratch = u"Alpha";
    EXPECT_EQ(Text(cache.Insert(a, scratch.c_str())), u"Alpha");
    scratch = u"Overwritten";
    EXPECT_EQ(Text(cache.Find(a)), u"Alpha") << "the cache keeps a copy";
    cache.Insert(b, u"Beta");
    // Inserting a present key keeps the old text and returns it rather than the new one.
    EXPECT_EQ(Text(cache.Insert(b, u"Other")), u"Beta") << "a key present keeps its text";

    // Finding a makes b the least recent: c takes b's place.
    EXPECT_EQ(Text(cache.Find(a)), u"Alpha");
    // With capacity 2 and a refreshed, c evicts b.
    cache.Insert(c, u"Gamma");
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Find(b), nullptr);
    EXPECT_EQ(Text(cache.Find(a)), u"Alpha");
    EXPECT_EQ(Text(cache.Find(c)), u"Gamma");

    // Without a find in between, insertion order decides.
    cache.Insert(b, u"Beta again");
    EXPECT_EQ(cache.Find(a), nullptr);
    EXPECT_EQ(Text(cache.Find(b)), u"Beta again");
    EXPECT_EQ(Text(cache.Find(c)), u"Gamma");
}

TEST(NameCache, ACacheWithoutRoomKeepsNothing)
{
    NameCache cache(0);
    // Capacity 0 still returns the given text from Insert, but stores nothing.
    EXPECT_EQ(Text(cache.Insert(NameCache::Key(0, 1), u"Name")), u"Name");
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.Find(NameCache::Key(0, 1)), nullptr);
}

} // namespace
