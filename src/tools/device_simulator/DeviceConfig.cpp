/*
 * Reads the device simulator's settings from environment variables into a DeviceConfig on each
 * call. Byte counts are strict decimal numbers. Card lists are ';'-separated "<folder>=<capacity>"
 * entries, checked for a usable folder name and for duplicates that differ only in case. Fault
 * switches take a few fixed words. Anything malformed is left out and reported on stderr through
 * Report, which prints each distinct message text once per process.
 */
#include "tools/device_simulator/DeviceConfig.h"

#include "tools/device_simulator/DeviceText.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

namespace tools::device_simulator
{
namespace
{

// Reports a configuration problem on stderr, once per process: the configuration is read at every
// call.
void Report(const std::string& message)
{
    // The mutex guards the set of messages already printed. The whole text is the key, so the same
    // problem with a different value is printed again.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(message).second)
    {
        std::fprintf(stderr, "device simulator: %s\n", message.c_str());
    }
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::optional<std::uint64_t> ByteCountSwitch(const char* name)
{
    const std::string text = Environment(name);
    if (text.empty())
    {
        return std::nullopt;
    }
    auto value = ParseByteCount(text);
    if (!value)
    {
        Report(std::string(name) + " is not a byte count: '" + text + "'");
    }
    return value;
}

bool IsValidCardFolder(const std::string& folder)
{
    // Refuses names the device could not show: empty names, "." or "..", invalid UTF-8, control
    // characters and the characters Windows forbids in file names.
    if (folder.empty() || folder == "." || folder == ".." || !Utf8ToUtf16(folder))
    {
        return false;
    }
    for (const char c : folder)
    {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
        {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> ParseByteCount(const std::string& text)
{
    if (text.empty())
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The overflow check comes before multiplying. With 1844674407370955161 read so far, the
        // digit 5 still fits (18446744073709551615), but 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::vector<CardConfig> ParseCards(const std::string& text)
{
    std::vector<CardConfig> cards;
    size_t start = 0;
    // The <= lets the entry after the last ';' be taken; empty entries from ";;" or a trailing ';'
    // are skipped.
    while (start <= text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
        {
            continue;
        }
        // The last '=' splits the entry, so "A=B=5" is folder "A=B" with capacity 5. An entry
        // without '=' has no capacity and is left out.
        const size_t equals = entry.rfind('=');
        const std::string folder = equals == std::string::npos ? entry : entry.substr(0, equals);
        const auto capacity =
            equals == std::string::npos ? std::nullopt : ParseByteCount(entry.substr(equals + 1));
        bool duplicate = false;
        for (const auto& card : cards)
        {
            // Names compare folded, so in "SD=1;sd=2" the second entry is the duplicate and only
            // the first is kept.
            duplicate = duplicate || FoldName(card.folder) == FoldName(folder);
        }
        if (!capacity || !IsValidCardFolder(folder) || duplicate)
        {
            Report("card entry left out: '" + entry + "'");
            continue;
        }
        cards.push_back({folder, *capacity});
    }
    return cards;
}

DeviceConfig ReadDeviceConfig()
{
    DeviceConfig config;
    config.root = Environment("TARVESSA_DEVICE_ROOT");
    config.cards = ParseCards(Environment("TARVESSA_DEVICE_CARDS"));
    config.rootCapacity = ByteCountSwitch("TARVESSA_DEVICE_ROOT_CAPACITY");
    const std::string connect = Environment("TARVESSA_DEVICE_FAULT_CONNECT");
    // Matching is case-sensitive. Any other non-empty value is reported and leaves the fault at
    // None.
    if (connect == "fail")
    {
        config.connectFault = ConnectFault::Fail;
    }
    else if (connect == "refuse")
    {
        config.connectFault = ConnectFault::Refuse;
    }
    else if (connect == "timeout")
    {
        config.connectFault = ConnectFault::Timeout;
    }
    else if (!connect.empty())
    {
        Report("unknown connect fault '" + connect + "'");
    }
    config.fullAfterBytes = ByteCountSwitch("TARVESSA_DEVICE_FULL_AFTER_BYTES");
    config.disconnectAfterBytes = ByteCountSwitch("TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES");
    // The call count uses the same strict decimal parsing as the byte counts.
    config.disconnectAfterCalls = ByteCountSwitch("TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS");
    config.disconnectAtName = Environment("TARVESSA_DEVICE_DISCONNECT_AT_NAME");
    config.wipeAfterName = Environment("TARVESSA_DEVICE_WIPE_AFTER_NAME");
    config.screen = Environment("TARVESSA_DEVICE_SCREEN");
    const std::string agent = Environment("TARVESSA_AGENT_FAULT");
    if (agent == "error")
    {
        config.agentFault = AgentFault::Error;
    }
    else if (agent == "hang")
    {
        config.agentFault = AgentFault::Hang;
    }
    else if (!agent.empty())
    {
        Report("unknown agent fault '" + agent + "'");
    }
    return config;
}

} // namespace tools::device_simulator
