#pragma once

namespace platform::ui
{

// Sends the toolkit's own messages to the log channel "Dialogs" instead of showing them in message
// windows. UI thread, once at start-up.
void RouteToolkitMessagesToLog();

} // namespace platform::ui
