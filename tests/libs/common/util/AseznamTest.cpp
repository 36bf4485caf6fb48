/*
 * Tests Aseznam, a doubly linked list of Aprvek elements tracked by m_head, m_tail and m_count,
 * with each element linked through m_prev and m_next. Elements are added at either end or before
 * another, and removed with or without deletion. The list deletes its elements in DeleteAll, in
 * Clear and when it is destroyed. Names walks the list both ways to check that the links and the
 * count agree.
 */
#include "libs/common/util/Aseznam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common::util::legacy
{
namespace
{

// An element that names itself and counts its destructions.
class Item : public Aprvek
{
public:
    Item(char name, int& destroyed) : m_name(name), m_destroyed(destroyed) {}
    // The counter is held by reference, so destructions are still counted after the list is gone.
    ~Item() override { ++m_destroyed; }
    char m_name;

private:
    int& m_destroyed;
};

// The names from head to tail, checked against the walk from tail to head and the count.
std::string Names(const Aseznam& list)
{
    std::string forward;
    for (const Aprvek* e = list.m_head; e != nullptr; e = e->m_next)
    {
        forward += static_cast<const Item*>(e)->m_name;
    }
    std::string backward;
    for (const Aprvek* e = list.m_tail; e != nullptr; e = e->m_prev)
    {
        // Inserting at the front makes the backward walk read head to tail, so it can be compared
        // with the forward one.
        backward.insert(backward.begin(), static_cast<const Item*>(e)->m_name);
    }
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(static_cast<std::size_t>(list.m_count), forward.size());
    return forward;
}

TEST(AseznamTest, InsertsAtBothEndsAndBeforeAnElement)
{
    int destroyed = 0;
    {
        Aseznam list;
        auto* b = new Item('b', destroyed);
        auto* d = new Item('d', destroyed);
        EXPECT_TRUE(list.Prepend(b)) << "on an empty list it becomes the only element";
        EXPECT_EQ(Names(list), "b");
        EXPECT_TRUE(list.Append(d));
        EXPECT_TRUE(list.InsertBefore(new Item('c', destroyed), d));
        // A null position inserts at the head: "bcd" becomes "abcd".
        EXPECT_TRUE(list.InsertBefore(new Item('a', destroyed), nullptr));
        EXPECT_TRUE(list.Append(new Item('e', destroyed)));
        EXPECT_EQ(Names(list), "abcde");

        // An element already linked, or null, is refused.
        EXPECT_FALSE(list.Append(b));
        // The head is already linked, so prepending it again is refused.
        EXPECT_FALSE(list.Prepend(list.m_head));
        EXPECT_FALSE(list.Append(nullptr));
        Item loose('x', destroyed);
        Item refused('y', destroyed);
        // loose belongs to no list, so nothing can be inserted before it, and refused stays
        // unlinked.
        EXPECT_FALSE(list.InsertBefore(&refused, &loose)) << "before an element of no list";
        EXPECT_EQ(Names(list), "abcde");
    }
    EXPECT_EQ(destroyed, 7) << "the list deletes its five elements; two lived on the stack";
}

TEST(AseznamTest, RemovesFromAnyPlace)
{
    struct Case
    {
        const char* name;
        int position;
        const char* left;
    };
    const Case cases[] = {{"head", 0, "bc"}, {"middle", 1, "ac"}, {"tail", 2, "ab"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        Aseznam list;
        std::vector<Item*> items;
        for (char name : std::string("abc"))
        {
            items.push_back(new Item(name, destroyed));
            list.Append(items.back());
        }
        Item* removed = items[static_cast<std::size_t>(c.position)];
        // Removing with false unlinks the element without deleting it and clears both of its
        // links.
        EXPECT_TRUE(list.Remove(removed, false));
        EXPECT_EQ(removed->m_prev, nullptr);
        EXPECT_EQ(removed->m_next, nullptr);
        EXPECT_EQ(Names(list), c.left);
        // Although true asks for deletion, the refused removal deletes nothing, because destroyed
        // reaches only 1 after the removal that succeeds.
        EXPECT_FALSE(list.Remove(removed, true)) << "not linked any more";
        EXPECT_TRUE(list.Prepend(removed)) << "a removed element can be linked again";
        EXPECT_TRUE(list.Remove(removed, true));
        // The two elements left are deleted when the list leaves scope at the end of the
        // iteration.
        EXPECT_EQ(destroyed, 1);
    }
}

TEST(AseznamTest, RemovingTheLastElementEmptiesTheList)
{
    int destroyed = 0;
    Aseznam list;
    auto* only = new Item('a', destroyed);
    list.Append(only);
    // Removing the only element must clear both ends as well as the count.
    EXPECT_TRUE(list.Remove(only, true));
    EXPECT_EQ(list.m_head, nullptr);
    EXPECT_EQ(list.m_tail, nullptr);
    EXPECT_EQ(list.m_count, 0);
    EXPECT_EQ(destroyed, 1);

    list.Append(new Item('b', destroyed));
    list.Append(new Item('c', destroyed));
    // DeleteAll deletes b and c, and the list stays usable afterwards.
    list.DeleteAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.m_count, 0);
    EXPECT_EQ(destroyed, 3);
    list.Append(new Item('d', destroyed));
    // Clear deletes d as well.
    list.Clear();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(Names(list), "");
}

} // namespace
} // namespace common::util::legacy
