#pragma once

#include <optional>
#include <string>

class RapiConnector;

// The identity of a connected device: 32 hexadecimal digits drawn at random by the first wizard that
// meets the device and kept in a file of its root folder, so that wizards on one PC can tell whether
// they work on the same device (and simulated devices on one PC never share one).
namespace DeviceIdentity
{

inline constexpr const char* kFile = "\\rov_device.id";

// The device's identity, stored first when it has none yet (two wizards that meet a new device at
// once agree on one); nothing when the device cannot be read or written.
std::optional<std::string> Get(const RapiConnector& connector);

// Whether the text is an identity as Get gives it.
bool IsIdentity(const std::string& text);

} // namespace DeviceIdentity
