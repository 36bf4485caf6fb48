#pragma once

namespace platform::ui
{

// Makes the toolkit prefer its X11 display backend, through the X server that Wayland desktops also
// run, unless the user chose a backend (GDK_BACKEND); without an X server the toolkit takes the next one
// it has. Called before the toolkit starts. The dialogs have a fixed size and are placed over their
// owners: an X11 window manager is told so and offers neither a maximize button nor resizing, while on
// a Wayland desktop the toolkit's dialogs show a maximize button that does nothing.
void PreferX11Backend();

} // namespace platform::ui
