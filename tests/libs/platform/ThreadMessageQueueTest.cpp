/*
 * Tests ThreadMessageQueue and WaitableEvent. A queue accepts posts only between Open and Close,
 * hands messages out in posting order through Peek, and returns what was left when it closes. Wait
 * blocks until a message is queued, one of the given events is set, or a time-out passes, and
 * reports which of these happened. WaitableEvent is checked for manual and auto-reset behaviour,
 * including being set from another thread.
 */
#include "libs/platform/ThreadMessageQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace
{

using platform::ThreadMessage;
using platform::ThreadMessageQueue;
using platform::WaitableEvent;

// Peek with true removes each message, so the loop drains the queue and stops at the first empty
// Peek.
std::vector<uint32_t> TakeAllIds(ThreadMessageQueue& queue)
{
    std::vector<uint32_t> ids;
    ThreadMessage message;
    while (queue.Peek(message, true))
        ids.push_back(message.message);
    return ids;
}

TEST(ThreadMessageQueue, PostsOnlyWhileOpen)
{
    ThreadMessageQueue queue;
    EXPECT_FALSE(queue.Post(platform::WM_USER, 0, 0)) << "posted before the queue opened";
    ASSERT_TRUE(queue.Open());
    EXPECT_TRUE(queue.Post(platform::WM_USER, 0, 6));
    EXPECT_TRUE(queue.Post(platform::WM_USER + 1, 129, 7));
    ThreadMessage taken;
    ASSERT_TRUE(queue.Peek(taken, true));
    EXPECT_EQ(taken.lParam, 6);
    EXPECT_TRUE(queue.Post(platform::WM_USER + 3, 0, 8));

    // What was already handed to the owner comes back before what was posted after it.
    const std::deque<ThreadMessage> left = queue.Close();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].message, platform::WM_USER + 1);
    EXPECT_EQ(left[0].wParam, 129u);
    EXPECT_EQ(left[0].lParam, 7);
    EXPECT_EQ(left[1].lParam, 8);

    EXPECT_FALSE(queue.Post(platform::WM_USER, 0, 0)) << "posted after the queue closed";
    EXPECT_FALSE(queue.Open()) << "a closed queue reopened";
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(ThreadMessageQueue, QuitIsQueuedInOrderLikeAnyMessage)
{
    ThreadMessageQueue queue;
    ASSERT_TRUE(queue.Open());
    queue.Post(1027, 0, 0);
    queue.Post(platform::WM_QUIT, 0, 0);
    queue.Post(1032, 0, 0);

    ThreadMessage first;
    // Peek with false leaves the message queued, so the drain below still sees 1027 first.
    ASSERT_TRUE(queue.Peek(first, false));
    EXPECT_EQ(first.message, 1027u);
    EXPECT_EQ(TakeAllIds(queue), (std::vector<uint32_t>{1027, platform::WM_QUIT, 1032}));
    EXPECT_FALSE(queue.Peek(first, true));
}

TEST(ThreadMessageQueue, KeepsEachPostersOrderAcrossThreads)
{
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 5000;
    ThreadMessageQueue queue;
    ASSERT_TRUE(queue.Open());

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
    {
        posters.emplace_back(
            [&queue, p]
            {
                // wParam carries the poster's index and lParam its running count, so the reader
                // can check each poster's order.
                for (int i = 0; i < kPerPoster; ++i)
                    ASSERT_TRUE(queue.Post(platform::WM_USER, static_cast<uintptr_t>(p), i));
            });
    }

    // next holds the count expected from each poster; an entry not yet present starts at 0.
    std::map<uintptr_t, intptr_t> next;
    int received = 0;
    while (received < kPosters * kPerPoster)
    {
        // An empty event list with -1 waits only for messages, with no time-out.
        ASSERT_EQ(queue.Wait({}, -1), ThreadMessageQueue::kMessageReady);
        ThreadMessage message;
        while (queue.Peek(message, true))
        {
            EXPECT_EQ(message.lParam, next[message.wParam]) << "poster " << message.wParam;
            next[message.wParam] = message.lParam + 1;
            ++received;
        }
    }
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(received, kPosters * kPerPoster);
}

TEST(ThreadMessageQueue, WaitEndsOnMessageEventOrTimeout)
{
    ThreadMessageQueue queue;
    ASSERT_TRUE(queue.Open());
    WaitableEvent manual(true);
    WaitableEvent automatic(false);
    const std::vector<WaitableEvent*> events{&manual, &automatic};

    // Time-outs of 0 and 20 both end with kTimeout while nothing is set or queued.
    EXPECT_EQ(queue.Wait(events, 0), ThreadMessageQueue::kTimeout);
    EXPECT_EQ(queue.Wait(events, 20), ThreadMessageQueue::kTimeout);

    // An auto-reset event is taken by the wait that reports it; a manual one stays set.
    automatic.Set();
    EXPECT_EQ(queue.Wait(events, -1), 1);
    EXPECT_FALSE(automatic.IsSet());
    manual.Set();
    EXPECT_EQ(queue.Wait(events, -1), 0);
    EXPECT_TRUE(manual.IsSet());
    // The manual event must be reset by hand, or every later wait would report it at once.
    manual.Reset();

    // A queued message comes first.
    automatic.Set();
    queue.Post(platform::WM_USER, 0, 0);
    EXPECT_EQ(queue.Wait(events, -1), ThreadMessageQueue::kMessageReady);
    EXPECT_EQ(TakeAllIds(queue).size(), 1u);
    // The auto-reset event is still set after the message was reported, so this wait returns its
    // index, 1.
    EXPECT_EQ(queue.Wait(events, -1), 1);

    // Woken from other threads while blocked without a time-out.
    std::thread setter([&automatic] { automatic.Set(); });
    EXPECT_EQ(queue.Wait(events, -1), 1);
    setter.join();
    std::thread poster([&queue] { queue.Post(platform::WM_QUIT, 0, 0); });
    EXPECT_EQ(queue.Wait(events, -1), ThreadMessageQueue::kMessageReady);
    poster.join();
}

TEST(WaitableEvent, ManualStaysSetAutoResetsOnTake)
{
    // The first argument selects manual reset and the second starts the event set; a manual event
    // stays set after both Wait and TryTake.
    WaitableEvent manual(true, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.TryTake());
    EXPECT_TRUE(manual.IsSet());

    WaitableEvent automatic(false);
    EXPECT_FALSE(automatic.TryTake());
    EXPECT_FALSE(automatic.Wait(10));
    std::thread setter([&automatic] { automatic.Set(); });
    EXPECT_TRUE(automatic.Wait(-1));
    setter.join();
    // The wait that saw the set took it, so the auto-reset event is clear again.
    EXPECT_FALSE(automatic.IsSet());
}

} // namespace
