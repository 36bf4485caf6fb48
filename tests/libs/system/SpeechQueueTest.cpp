/*
 * Drives the speech queue with recording players and checks which batches each player is handed,
 * when a silence goes in front, and which events the queue sends. It also checks that every
 * reference the queue takes on a sound is given back. As these tests show, the queue sends 0 when
 * it starts from idle, 2 for each item handed to a player and 1 once it has ended, and a sound
 * waits while the other player is busy. Asound's loading and reference counting are checked too.
 */
#include "libs/system/SpeechQueue.h"

#include "SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using speech_test::EventRecorder;
using speech_test::RecordingPlayer;
using velmarlib::core::SpeechQueue;
using Batches = std::vector<std::vector<std::string>>;

const std::string kSilence = "_gen_silence_.wav";

// Seven bytes: the four-byte header and three bytes of data, which is enough for LoadFromMemory to
// succeed.
std::unique_ptr<Asound> Sound(const char* name)
{
    auto sound = std::make_unique<Asound>();
    const std::uint8_t bytes[] = {'R', 'I', 'F', 'F', 1, 2, 3};
    EXPECT_TRUE(sound->LoadFromMemory(bytes, sizeof bytes, name));
    return sound;
}

class SpeechQueueTest : public testing::Test
{
protected:
    SpeechQueueTest()
    {
        queue.SetPlayers(&soundPlayer, &textPlayer);
        queue.GetSignal().Connect(&events, &EventRecorder::OnEvent);
    }

    RecordingPlayer soundPlayer;
    RecordingPlayer textPlayer;
    EventRecorder events;
    SpeechQueue queue;
};

TEST_F(SpeechQueueTest, FirstSoundAfterIdleGoesBehindSilence)
{
    const auto sound = Sound("turn.wav");
    queue.Push(sound.get());
    EXPECT_EQ(events.Take(), (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(soundPlayer.Batches(), (Batches{{kSilence, "turn.wav"}}));
    EXPECT_EQ(queue.GetIdleDelay(), 0u);

    // Played out: the queue reports the end once no player is busy.
    soundPlayer.Finish();
    EXPECT_EQ(queue.GetIdleDelay(), 500u);
    queue.PlayNext();
    EXPECT_EQ(events.Take(), (std::vector<int>{1}));
    // PlayNext released the queue's reference once the end was reported, and Finish gave back the
    // player's reference.
    EXPECT_EQ(sound->useCount.load(), 0);
    // A null sound is ignored: no event is sent, so nothing starts again.
    queue.Push(nullptr);
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(SpeechQueueTest, BusyPlayerNeedsNoSilence)
{
    soundPlayer.busy = true;
    const auto sound = Sound("turn.wav");
    queue.Push(sound.get());
    EXPECT_EQ(events.Take(), (std::vector<int>{0, 2}));
    EXPECT_EQ(soundPlayer.Batches(), (Batches{{"turn.wav"}}));
    // The sound went straight to the player, so nothing is left in the queue.
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
}

TEST_F(SpeechQueueTest, ItemsOfOneKindGoAsOneBatchAndWaitForTheOtherPlayer)
{
    textPlayer.busy = true;
    const auto a = Sound("a.wav"), b = Sound("b.wav"), c = Sound("c.wav"), d = Sound("d.wav");
    queue.Push(a.get()); // the text player is busy: no silence, and the sound waits
    queue.PushItem(SpeechQueue::Item({"left", "in 100 m"}));
    for (Asound* sound : {b.get(), c.get(), d.get()})
        queue.Push(sound);
    EXPECT_TRUE(soundPlayer.Batches().empty());
    EXPECT_EQ(a->useCount.load(), 1);

    textPlayer.busy = false;
    // a is played alone, because the batch stops at the text item, which is of the other kind.
    queue.PlayNext();
    EXPECT_EQ(soundPlayer.Batches(), (Batches{{"a.wav"}}));
    queue.PlayNext(); // the text waits while the sound player plays
    EXPECT_TRUE(textPlayer.Batches().empty());
    soundPlayer.Finish();
    queue.PlayNext();
    EXPECT_EQ(textPlayer.Batches(), (Batches{{"left|in 100 m"}}));
    textPlayer.Finish();
    queue.PlayNext();
    // b, c and d are all sounds, so they follow the text as one batch.
    EXPECT_EQ(soundPlayer.Batches(), (Batches{{"a.wav"}, {"b.wav", "c.wav", "d.wav"}}));
    soundPlayer.Finish();
    queue.PlayNext();
    // One start, then five items handed (a, the text, b, c and d), then one end. There is no
    // silence because the text player was busy at the first push.
    EXPECT_EQ(events.Take(), (std::vector<int>{0, 2, 2, 2, 2, 2, 1}));
    for (const Asound* sound : {a.get(), b.get(), c.get(), d.get()})
        EXPECT_EQ(sound->useCount.load(), 0);

    // An item that does not wait for the other player starts at once.
    textPlayer.busy = true;
    const auto e = Sound("e.wav");
    queue.PushItem(SpeechQueue::Item(e.get(), false));
    EXPECT_EQ(soundPlayer.Batches().back(), (std::vector<std::string>{"e.wav"}));
}

TEST_F(SpeechQueueTest, MissingPlayerKeepsItemsQueued)
{
    const auto sound = Sound("a.wav"); // outlives the queue that still holds it
    SpeechQueue withoutSoundPlayer;
    withoutSoundPlayer.SetPlayers(nullptr, &textPlayer);
    withoutSoundPlayer.GetSignal().Connect(&events, &EventRecorder::OnEvent);
    withoutSoundPlayer.Push(sound.get());
    // The silence and the sound both stay queued, since with no sound player nothing can take
    // them.
    EXPECT_EQ(withoutSoundPlayer.GetQueuedCount(), 2u);
    EXPECT_EQ(events.Take(), (std::vector<int>{0}));
    EXPECT_EQ(sound->useCount.load(), 1);
}

TEST(Asound, LoadsFromMemoryAndStreams)
{
    Asound sound;
    const std::uint8_t bytes[] = {0x52, 0x49, 0x46, 0x46, 9, 8, 7};
    // Voice.WAV counts as a wav, so an upper-case extension matches.
    ASSERT_TRUE(sound.LoadFromMemory(bytes, sizeof bytes, "Voice.WAV"));
    // The header is the first four bytes read as a little-endian word: 0x52 0x49 0x46 0x46 gives
    // 0x46464952. The three bytes after it are the data.
    EXPECT_EQ(sound.header, 0x46464952u);
    EXPECT_TRUE(sound.isWav);
    EXPECT_EQ(sound.m_byteCount, 3u);
    EXPECT_STREQ(sound.name->c_str(), "Voice.WAV");

    Asound leadingDot;
    ASSERT_TRUE(leadingDot.LoadFromMemory(bytes, sizeof bytes, ".wav"));
    // A name that is only the extension does not count as a wav.
    EXPECT_FALSE(leadingDot.isWav);

    Asound tooShort;
    EXPECT_FALSE(tooShort.LoadFromMemory(bytes, 4, "short.wav"));
    EXPECT_STREQ(tooShort.name->c_str(), "short.wav");

    common::file::legacy::Astream source;
    source.Write(bytes, 4);
    Asound fromStream;
    // Four bytes are too few. The failed load leaves them in the stream, since the next load reads
    // the same header from them.
    EXPECT_FALSE(fromStream.LoadFromStream(source, "a.wav"));
    source.Write(bytes + 4, 3);
    ASSERT_TRUE(fromStream.LoadFromStream(source, "a.wav"));
    EXPECT_EQ(fromStream.header, 0x46464952u);
    EXPECT_EQ(fromStream.m_byteCount, 3u);
    // A successful load takes every byte from the stream.
    EXPECT_EQ(source.m_byteCount, 0u);
}

TEST(Asound, NoReferenceLeftFreesDeferredData)
{
    Asound sound;
    sound.ownedData.reset(new std::uint8_t[16]);
    sound.data = sound.ownedData.get();
    sound.deferredRelease = 1;
    sound.AddRef();
    sound.AddRef();
    sound.RemoveRef();
    EXPECT_NE(sound.data, nullptr);
    // Dropping the last reference frees the data whose release was deferred.
    sound.RemoveRef();
    EXPECT_EQ(sound.data, nullptr);
    EXPECT_FALSE(sound.ownedData);
    // A further release at zero leaves the count at zero.
    sound.RemoveRef();
    EXPECT_EQ(sound.useCount.load(), 0);

    // Data whose release is deferred while no reference is held goes with the next release.
    sound.ownedData.reset(new std::uint8_t[16]);
    sound.data = sound.ownedData.get();
    sound.deferredRelease = 2;
    // With no reference held, this release keeps the count at zero, clears deferredRelease and
    // frees the data.
    sound.RemoveRef();
    EXPECT_EQ(sound.useCount.load(), 0);
    EXPECT_EQ(sound.deferredRelease.load(), 0);
    EXPECT_EQ(sound.data, nullptr);
    EXPECT_FALSE(sound.ownedData);
}

// Keeps the first sound it is given.
class FirstSoundPlayer : public RecordingPlayer
{
public:
    void AddSound(Asound& sound) override
    {
        if (first == nullptr)
            first = &sound;
    }
    Asound* first = nullptr;
};

TEST(SpeechQueue, SilenceIsEightThousandZeroBytes)
{
    FirstSoundPlayer player;
    SpeechQueue queue;
    queue.SetPlayers(&player, nullptr);
    const auto sound = Sound("a.wav");
    queue.Push(sound.get());
    // The first sound the queue hands over is the silence it puts before a sound pushed while
    // idle.
    const Asound* silence = player.first;
    ASSERT_NE(silence, nullptr);
    EXPECT_STREQ(silence->name->c_str(), "_gen_silence_.wav");
    EXPECT_TRUE(silence->isWav);
    EXPECT_EQ(silence->header, 8000u);
    std::vector<std::uint8_t> bytes(silence->m_byteCount);
    std::uint64_t n = bytes.size();
    // The silence is 8000 bytes, all zero, and its header field also reads 8000.
    silence->Peek(bytes.data(), n);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(8000, 0));
}

} // namespace
