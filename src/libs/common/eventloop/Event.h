#pragma once

namespace common::eventloop
{

class SignalBase;

// Base of everything published on a signal. The publisher creates the event with new; from Publish on
// the signal machinery owns it and deletes it once it was delivered (or could not be posted).
class Event
{
public:
    Event() = default;
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    SignalBase* GetTargetSignal() const { return m_targetSignal; }
    void SetTargetSignal(SignalBase* signal) { m_targetSignal = signal; }

private:
    SignalBase* m_targetSignal = nullptr;
};

} // namespace common::eventloop
