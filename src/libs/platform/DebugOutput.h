#pragma once

#include <string_view>

namespace platform
{

// Receives every text sent to the debugger.
using DebugOutputHook = void (*)(std::string_view text);

// Sends a text to the debugger through the current hook. Any thread may call it.
void OutputDebugText(std::string_view text);

// Replaces the hook (null restores the default one) and returns the previous hook. The default hook
// writes the text to stderr while a debugger is attached and drops it otherwise.
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

// True while a tracer (a debugger) is attached to this process.
bool IsDebuggerPresent();

} // namespace platform
