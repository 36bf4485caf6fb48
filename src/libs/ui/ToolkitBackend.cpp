#include "libs/ui/ToolkitBackend.h"

#include <stdlib.h>

namespace platform::ui
{

void PreferX11Backend()
{
    // A list: X11 first, then whatever else the toolkit has.
    ::setenv("GDK_BACKEND", "x11,*", 0);
}

} // namespace platform::ui
