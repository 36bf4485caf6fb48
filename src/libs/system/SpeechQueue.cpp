/*
 * Queues sounds and texts for two players and hands them over in batches. Items hold references on
 * their sounds through every constructor, assignment and destructor. A push into an empty queue
 * puts a generated silence item first, which PlayNext drops again when a player is busy.
 * Consecutive items of one kind go to their player as one batch, with progress published as
 * SpeechQueueEvent values.
 */
#include "libs/system/SpeechQueue.h"

#include "libs/common/debug/Log.h"
#include "libs/common/thread/ScopedLock.h"

#include <atomic>
#include <vector>

namespace velmarlib::core
{
namespace
{

// The queue GetInstance returns; SetInstance sets it and the destructor of that same queue clears
// it.
std::atomic<SpeechQueue*> g_instance{nullptr};

} // namespace

SpeechPlayer::~SpeechPlayer() = default;

SpeechQueue::Item::Item(Asound* itemSound, bool itemWaitForOther)
    : kind(kSound), sound(itemSound), waitForOther(itemWaitForOther)
{
    // Each sound item holds one reference for as long as it exists; a null sound holds none.
    if (sound != nullptr)
        sound->AddRef();
}

SpeechQueue::Item::Item(std::pair<std::string, std::string> itemTexts, bool itemWaitForOther)
    : kind(kText), texts(std::move(itemTexts)), waitForOther(itemWaitForOther)
{
}

SpeechQueue::Item::Item(const Item& other)
    : kind(other.kind), texts(other.texts), sound(other.sound), waitForOther(other.waitForOther),
      isSilence(other.isSilence)
{
    if (sound != nullptr)
        sound->AddRef();
}

SpeechQueue::Item& SpeechQueue::Item::operator=(const Item& other)
{
    if (this == &other)
        return *this;
    // The new sound is referenced before the old one is released, so assigning an item that shares
    // this sound does not let its count fall to 0 in between.
    if (other.sound != nullptr)
        other.sound->AddRef();
    if (sound != nullptr)
        sound->RemoveRef();
    kind = other.kind;
    texts = other.texts;
    sound = other.sound;
    waitForOther = other.waitForOther;
    isSilence = other.isSilence;
    return *this;
}

SpeechQueue::Item::~Item()
{
    if (sound != nullptr)
        sound->RemoveRef();
}

SpeechQueue::SpeechQueue(common::eventloop::NotifiedBase* owner) : m_signal(owner) {}

SpeechQueue::~SpeechQueue()
{
    SpeechQueue* self = this;
    // compare_exchange_strong clears the global only while it still points at this queue, leaving
    // another instance in place.
    g_instance.compare_exchange_strong(self, nullptr);
    // Items release their references before the silence sound goes.
    m_items.clear();
    m_silence.reset();
}

SpeechQueue* SpeechQueue::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

void SpeechQueue::SetInstance(SpeechQueue* queue)
{
    g_instance.store(queue, std::memory_order_release);
}

void SpeechQueue::SetPlayers(SpeechPlayer* soundPlayer, SpeechPlayer* textPlayer)
{
    common::thread::ScopedLock lock(m_lock);
    m_soundPlayer = soundPlayer;
    m_textPlayer = textPlayer;
}

void SpeechQueue::_Emit(std::int32_t value)
{
    m_signal.Publish(new SpeechQueueEvent(value));
}

const SpeechQueue::Item& SpeechQueue::_GetSilence()
{
    if (!m_silence)
    {
        m_silenceSound = std::make_unique<Asound>();
        const std::vector<std::uint8_t> zeros(kSilenceBytes, 0);
        m_silenceSound->header = kSilenceBytes;
        if (m_silenceSound->Write(zeros.data(), zeros.size()))
        {
            m_silenceSound->isWav = true;
            m_silenceSound->FreeData();
        }
        m_silenceSound->SetName("_gen_silence_.wav");
        // The silence item refers to m_silenceSound and waits for the other player like a pushed
        // sound; it is kept here and copied into the queue each time.
        m_silence = std::make_unique<Item>(m_silenceSound.get(), true);
        m_silence->isSilence = true;
    }
    return *m_silence;
}

void SpeechQueue::_Append(const Item& item)
{
    m_items.push_back(item);
}

void SpeechQueue::_PopFront()
{
    m_items.pop_front();
}

void SpeechQueue::_Push(const Item& item)
{
    common::thread::ScopedLock lock(m_lock);
    // Only a push into an empty queue emits kStarted and puts the silence item ahead of the new
    // item.
    if (m_items.empty())
    {
        _Emit(SpeechQueueEvent::kStarted);
        LOG_INFO(common::debug::channels::SpeechQueue, "Enqueuing -silence- to cope with latency");
        _Append(_GetSilence());
    }
    _Append(item);
}

void SpeechQueue::Push(Asound* sound)
{
    if (sound == nullptr)
        return;
    PushItem(Item(sound, true));
}

void SpeechQueue::PushItem(const Item& item)
{
    _Push(item);
    PlayNext();
}

void SpeechQueue::PlayNext()
{
    common::thread::ScopedLock lock(m_lock);
    if (!m_items.empty())
    {
        // A player already at work needs no lead-in.
        if (m_items.front().isSilence && GetIdleDelay() == 0)
            _PopFront();
        if (!m_items.empty())
        {
            if (m_items.front().kind == kSound)
                _Play();
            else
                _PlayText();
        }
    }
    // This is checked on every call, so kFinished is published each time PlayNext finds nothing
    // queued and both players idle.
    if (m_items.empty() && BusyPlayers() == 0)
        _Emit(SpeechQueueEvent::kFinished);
}

void SpeechQueue::_Play()
{
    _PlayBatch(kSound, m_soundPlayer, m_textPlayer);
}

void SpeechQueue::_PlayText()
{
    _PlayBatch(kText, m_textPlayer, m_soundPlayer);
}

void SpeechQueue::_PlayBatch(std::int32_t kind, SpeechPlayer* player, SpeechPlayer* other)
{
    if (player == nullptr || m_items.empty() || m_items.front().kind != kind)
        return;
    // An item that waits for the other player stays at the front while that player is busy, and
    // nothing is handed over.
    if (m_items.front().waitForOther && other != nullptr && other->IsBusy())
        return;
    // BeginBatch and CommitBatch bracket every item of this kind at the front, with one
    // kHandedOver per item.
    player->BeginBatch();
    do
    {
        _Emit(SpeechQueueEvent::kHandedOver);
        // The reference is used before _PopFront, which destroys the item and drops its sound
        // reference.
        const Item& front = m_items.front();
        if (kind == kSound)
        {
            if (front.sound != nullptr)
                player->AddSound(*front.sound);
        }
        else
        {
            player->AddText(front.texts);
        }
        _PopFront();
    } while (!m_items.empty() && m_items.front().kind == kind);
    player->CommitBatch();
}

void SpeechQueue::StopPlayers()
{
    common::thread::ScopedLock lock(m_lock);
    // Stop is called up to 100 times per player, ending early once IsBusy reports false.
    for (SpeechPlayer* player : {m_soundPlayer, m_textPlayer})
        for (int attempt = 0; player != nullptr && attempt < 100 && player->IsBusy(); ++attempt)
            player->Stop();
}

int SpeechQueue::BusyPlayers()
{
    common::thread::ScopedLock lock(m_lock);
    return (m_soundPlayer != nullptr && m_soundPlayer->IsBusy() ? 1 : 0) +
           (m_textPlayer != nullptr && m_textPlayer->IsBusy() ? 1 : 0);
}

std::uint32_t SpeechQueue::GetIdleDelay()
{
    // kIdleDelay when both players are idle, otherwise 0, which PlayNext reads as a player already
    // at work.
    return BusyPlayers() == 0 ? kIdleDelay : 0;
}

std::size_t SpeechQueue::GetQueuedCount()
{
    common::thread::ScopedLock lock(m_lock);
    return m_items.size();
}

} // namespace velmarlib::core
