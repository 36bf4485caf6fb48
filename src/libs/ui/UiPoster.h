#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform::ui
{

// Lets worker threads run calls on the UI thread. Post may be called from any thread; the call runs
// later on the UI thread, and only while the poster has not been revoked, so a call that arrives after
// its dialog was closed never touches it. Made, revoked and destroyed on the UI thread.
class UiPoster
{
public:
    UiPoster();
    ~UiPoster();
    UiPoster(const UiPoster&) = delete;
    UiPoster& operator=(const UiPoster&) = delete;

    // False when there is no application object to carry the call, or the poster was revoked.
    bool Post(std::function<void()> call) const;
    // Drops every call still on its way and every later one.
    void Revoke();
    bool IsAlive() const { return m_alive->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace platform::ui
