#pragma once

// The simulated device is configured by environment variables, read again at each call so that a
// test can change a switch between calls (never while another thread calls the library):
//
//   TARVESSA_DEVICE_ROOT            host folder served as the device's root "\" (required)
//   TARVESSA_DEVICE_CARDS           storage cards, "<folder>=<capacity in bytes>" separated by ';',
//                                   e.g. "Storage Card=268435456;SD Card=1048576"; each card is a
//                                   folder directly below the root, created when the device connects
//   TARVESSA_DEVICE_ROOT_CAPACITY   capacity of the root storage in bytes; unset: the host volume's
//                                   own free and total space
//   TARVESSA_AGENT_PATH             the host program run for "\rov_agent.exe"; unset: "rov_agent"
//                                   next to the library
//   TARVESSA_LAUNCHER_PATH          the host program run for "RaradNavi.exe"; unset: "rarad_launcher"
//                                   next to the library
//   TARVESSA_DEVICE_SCREEN          host file to which the programs run on the device append what
//                                   they show (DeviceScreen.h); unset: standard error
//
// Fault switches for tests:
//   TARVESSA_DEVICE_FAULT_CONNECT           "fail": CeRapiInitEx returns a failure;
//                                           "refuse": initialisation ends with a failure result;
//                                           "timeout": initialisation never ends
//   TARVESSA_DEVICE_FULL_AFTER_BYTES        a write that would take the bytes written since the
//                                           connection above N fails with "disk full"
//   TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES  a read or write that would take the bytes moved since
//                                           the connection above N drops the connection
//   TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS  the call after the first N calls since the connection
//                                           drops it
//   TARVESSA_DEVICE_DISCONNECT_AT_NAME      creating a file for writing whose name (last component)
//                                           is this one, in any case, drops the connection
//   TARVESSA_AGENT_FAULT                    "error": the agent reports every command as failed;
//                                           "hang": the agent never finishes
// A dropped connection fails every call until the next CeRapiInitEx.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools::device_simulator
{

struct CardConfig
{
    std::string folder; // name of the folder below the root, as configured
    std::uint64_t capacity = 0;
};

enum class ConnectFault
{
    None,
    Fail,
    Refuse,
    Timeout
};

enum class AgentFault
{
    None,
    Error,
    Hang
};

struct DeviceConfig
{
    std::string root; // empty when not configured
    std::vector<CardConfig> cards;
    std::optional<std::uint64_t> rootCapacity;
    ConnectFault connectFault = ConnectFault::None;
    std::optional<std::uint64_t> fullAfterBytes;
    std::optional<std::uint64_t> disconnectAfterBytes;
    std::optional<std::uint64_t> disconnectAfterCalls;
    std::string disconnectAtName; // a name pattern (* and ? wildcards); empty when not configured
    // Another program deletes a device folder (the part after '|') as soon as a file is renamed to a
    // name that matches the pattern (the part before); empty when not configured.
    std::string wipeAfterName;
    AgentFault agentFault = AgentFault::None;
    std::string screen; // empty when not configured
};

// Reads the configuration from the environment. Malformed entries are reported on stderr and left
// out (a malformed number leaves its switch off).
DeviceConfig ReadDeviceConfig();

// Parses a card list in the form of TARVESSA_DEVICE_CARDS; malformed or duplicate entries are
// reported on stderr and left out.
std::vector<CardConfig> ParseCards(const std::string& text);

// A decimal unsigned 64-bit number, digits only; nothing when malformed or too large.
std::optional<std::uint64_t> ParseByteCount(const std::string& text);

} // namespace tools::device_simulator
