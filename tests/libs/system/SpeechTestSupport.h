#pragma once

// Players of ours that record the batches the speech queue hands them, and a listener that records its
// events.
#include "libs/common/eventloop/ListenerBase.h"
#include "libs/system/SpeechQueue.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace speech_test
{

class RecordingPlayer : public velmarlib::core::SpeechPlayer
{
public:
    // A player becomes busy with each batch it is given, as a real one would, when asked to.
    explicit RecordingPlayer(bool busyAfterCommit = true) : m_busyAfterCommit(busyAfterCommit) {}

    void BeginBatch() override { m_current.clear(); }
    void AddSound(Asound& sound) override
    {
        m_current.push_back(sound.name ? sound.name->c_str() : "");
        ++sound.useCount; // held while playing, as a real player would
        m_held.push_back(&sound);
    }
    void AddText(const std::pair<std::string, std::string>& texts) override
    {
        m_current.push_back(texts.first + "|" + texts.second);
    }
    void CommitBatch() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.push_back(m_current);
        busy = m_busyAfterCommit;
    }
    bool IsBusy() override { return busy; }
    void Stop() override { busy = false; }

    // Ends playing: the sounds are let go.
    void Finish()
    {
        for (Asound* sound : m_held)
            sound->RemoveRef();
        m_held.clear();
        busy = false;
    }

    std::vector<std::vector<std::string>> Batches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }

    std::atomic<bool> busy{false};

private:
    bool m_busyAfterCommit;
    std::mutex m_mutex;
    std::vector<std::string> m_current;
    std::vector<Asound*> m_held;
    std::vector<std::vector<std::string>> m_batches;
};

class EventRecorder : public common::eventloop::ListenerBase
{
public:
    void OnEvent(velmarlib::core::SpeechQueueEvent* event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(event->value);
    }
    std::vector<int> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_values, {});
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_values;
};

} // namespace speech_test
