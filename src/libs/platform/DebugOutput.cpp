/*
 * Routes debug text through an atomically swappable function pointer. The default hook writes to
 * stderr only while a tracer is attached, which it checks by reading the process status file on
 * every call.
 */
#include "libs/platform/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform
{

namespace
{

void WriteToStdErrWhenDebugged(std::string_view text)
{
    if (IsDebuggerPresent())
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

std::atomic<DebugOutputHook> g_hook{&WriteToStdErrWhenDebugged};

} // namespace

void OutputDebugText(std::string_view text)
{
    g_hook.load(std::memory_order_acquire)(text);
}

DebugOutputHook SetDebugOutputHook(DebugOutputHook hook)
{
    // A null hook is replaced by the default one, so g_hook never holds null, and OutputDebugText
    // can call it without a check.
    return g_hook.exchange(hook != nullptr ? hook : &WriteToStdErrWhenDebugged, std::memory_order_acq_rel);
}

bool IsDebuggerPresent()
{
    // A debugger attaches as the tracer; the kernel names it in the status file, 0 when there is none.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        constexpr std::string_view key = "TracerPid:";
        if (line.compare(0, key.size(), key) == 0)
        {
            // strtol skips the blanks after the key. A missing file or a missing line gives false.
            return std::strtol(line.c_str() + key.size(), nullptr, 10) != 0;
        }
    }
    return false;
}

} // namespace platform
