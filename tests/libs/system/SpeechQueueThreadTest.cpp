/*
 * Pushes a thousand sounds from four threads into one queue whose only player never stays busy,
 * then counts what the player was handed. Silences may come in front of any batch, so they are
 * counted apart. Every other name must appear once, each 2 event stands for one handed item, and
 * no reference may be left on any sound.
 */
#include "libs/system/SpeechQueue.h"

#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace
{

using velmarlib::core::SpeechQueue;

// Sounds pushed from several threads at once each reach the player exactly once, and every
// reference the queue took is given back.
TEST(SpeechQueueThreads, ConcurrentPushesPlayEverySoundOnce)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    // With false, the player is idle again after each batch, so every push can start a new one.
    speech_test::RecordingPlayer player(false);
    speech_test::EventRecorder events;
    SpeechQueue queue;
    queue.SetPlayers(&player, nullptr);
    queue.GetSignal().Connect(&events, &speech_test::EventRecorder::OnEvent);

    std::vector<std::unique_ptr<Asound>> sounds;
    const std::uint8_t bytes[] = {'R', 'I', 'F', 'F', 0};
    for (int i = 0; i < kThreads * kPerThread; ++i)
    {
        sounds.push_back(std::make_unique<Asound>());
        sounds.back()->LoadFromMemory(bytes, sizeof bytes, ("s" + std::to_string(i) + ".wav").c_str());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    queue.Push(sounds[t * kPerThread + i].get());
            });
    for (std::thread& thread : threads)
        thread.join();
    // Gives back the references the player took; any left after this would be the queue's.
    player.Finish();

    std::map<std::string, int> handed;
    int silences = 0;
    for (const auto& batch : player.Batches())
        for (const std::string& name : batch)
            name == "_gen_silence_.wav" ? ++silences : ++handed[name];
    EXPECT_EQ(handed.size(), sounds.size());
    for (const auto& [name, count] : handed)
        EXPECT_EQ(count, 1) << name;
    for (const auto& sound : sounds)
        EXPECT_EQ(sound->useCount.load(), 0);
    const std::vector<int> values = events.Take();
    EXPECT_EQ(std::count(values.begin(), values.end(), 2), static_cast<long>(sounds.size()) + silences);
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
}

} // namespace
