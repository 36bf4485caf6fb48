#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/system/Asound.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace velmarlib::core
{

// What the speech queue reports on its signal (message 1027 when the signal belongs to a thread).
class SpeechQueueEvent : public common::eventloop::Event
{
public:
    static constexpr std::int32_t kStarted = 0;    // an item was pushed into an empty queue
    static constexpr std::int32_t kFinished = 1;   // the queue is empty and no player is busy
    static constexpr std::int32_t kHandedOver = 2; // an item is being handed to a player

    explicit SpeechQueueEvent(std::int32_t eventValue) : value(eventValue) {}
    std::int32_t value;
};

// A player of the navigation application: the queue hands it batches of entries of its kind.
class SpeechPlayer
{
public:
    virtual ~SpeechPlayer();
    virtual void BeginBatch() = 0;
    virtual void AddSound(Asound& sound) = 0;                                   // the sound player
    virtual void AddText(const std::pair<std::string, std::string>& texts) = 0; // the text player
    virtual void CommitBatch() = 0;
    virtual bool IsBusy() = 0;
    virtual void Stop() = 0;
};

// Plays sounds and texts one after another through two players: consecutive items of one kind go to
// their player as one batch, an item waits while the other player is busy (unless it says otherwise),
// and a block of silence goes in front of the first item after an idle period, because a player
// needs time to start. Push may be called from any thread; the items, the player calls and the
// silence are guarded by the queue's lock, and references to sounds are counted atomically.
class SpeechQueue
{
public:
    static constexpr std::int32_t kSound = 0;
    static constexpr std::int32_t kText = 1;
    static constexpr std::uint32_t kSilenceBytes = 8000;
    static constexpr std::uint32_t kIdleDelay = 500; // ms

    // One queued entry; holding a sound holds a reference to it.
    class Item
    {
    public:
        Item() = default;
        explicit Item(Asound* itemSound, bool itemWaitForOther = true);
        Item(std::pair<std::string, std::string> itemTexts, bool itemWaitForOther = true);
        Item(const Item& other);
        Item& operator=(const Item& other);
        ~Item();

        std::int32_t kind = kSound;
        std::pair<std::string, std::string> texts;
        Asound* sound = nullptr;
        bool waitForOther = true;
        bool isSilence = false;
    };

    // Events are published on the signal of owner (null: delivered at once on the pushing thread).
    explicit SpeechQueue(common::eventloop::NotifiedBase* owner = nullptr);
    ~SpeechQueue();
    SpeechQueue(const SpeechQueue&) = delete;
    SpeechQueue& operator=(const SpeechQueue&) = delete;

    // Players are not owned; null leaves items of that kind queued.
    void SetPlayers(SpeechPlayer* soundPlayer, SpeechPlayer* textPlayer);

    // Queues a sound (null is ignored) and starts what can start.
    void Push(Asound* sound);
    // Queues any item and starts what can start.
    void PushItem(const Item& item);

    // Starts whatever can start; call it again when a player has finished its batch.
    void PlayNext();

    // Busy players: 0, 1 or 2.
    int BusyPlayers();
    // Asks each busy player to stop until it no longer reports being busy (a bounded number of times).
    void StopPlayers();
    // 500 ms when neither player is busy, else 0.
    std::uint32_t GetIdleDelay();

    std::size_t GetQueuedCount();
    common::eventloop::Signal& GetSignal() { return m_signal; }

    // The process-wide queue the engine pushes its sounds to; null unless a host installs one.
    static SpeechQueue* GetInstance();
    static void SetInstance(SpeechQueue* queue);

private:
    void _Push(const Item& item);
    // Hand the front items to the sound player (kind 0) or to the text player (kind 1) as one batch,
    // unless the front item has the other kind or waits for the other player, which is busy.
    void _Play();
    void _PlayText();
    void _PlayBatch(std::int32_t kind, SpeechPlayer* player, SpeechPlayer* other);
    // Queues an item at the back; drops the front item, releasing its sound.
    void _Append(const Item& item);
    void _PopFront();
    const Item& _GetSilence();
    void _Emit(std::int32_t value);

    std::deque<Item> m_items;
    common::thread::CriticalSection m_lock;
    SpeechPlayer* m_soundPlayer = nullptr;
    SpeechPlayer* m_textPlayer = nullptr;
    common::eventloop::Signal m_signal;
    std::unique_ptr<Asound> m_silenceSound;
    std::unique_ptr<Item> m_silence;
};

} // namespace velmarlib::core
