/*
 * Guards calls queued to the UI thread with a shared flag that each queued call holds a copy of,
 * so the flag outlives the poster.
 */
#include "libs/ui/UiPoster.h"

#include <wx/app.h>

namespace platform::ui
{

UiPoster::UiPoster() : m_alive(std::make_shared<std::atomic<bool>>(true)) {}

UiPoster::~UiPoster()
{
    Revoke();
}

bool UiPoster::Post(std::function<void()> call) const
{
    if (!m_alive->load() || wxTheApp == nullptr)
    {
        return false;
    }
    // CallAfter queues an event, which wxWidgets allows from any thread.
    wxTheApp->CallAfter(
        [alive = m_alive, call = std::move(call)]
        {
            // The flag is checked again when the call runs, so a revoke between Post and the run
            // drops the call.
            if (alive->load())
            {
                call();
            }
        });
    return true;
}

void UiPoster::Revoke()
{
    m_alive->store(false);
}

} // namespace platform::ui
