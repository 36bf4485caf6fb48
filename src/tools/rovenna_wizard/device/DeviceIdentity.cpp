#include "tools/rovenna_wizard/device/DeviceIdentity.h"

#include "libs/common/debug/Log.h"
#include "libs/common/string/HexToken.h"
#include "tools/rovenna_wizard/device/RapiConnector.h"

namespace DeviceIdentity
{

namespace
{

constexpr std::size_t kDigits = 32;

std::optional<std::string> Stored(const RapiConnector& connector)
{
    std::optional<std::string> text = connector.ReadFile(kFile, kDigits);
    if (text && IsIdentity(*text))
        return text;
    return std::nullopt;
}

} // namespace

bool IsIdentity(const std::string& text)
{
    return common::string::IsHexToken(text, kDigits);
}

std::optional<std::string> Get(const RapiConnector& connector)
{
    if (std::optional<std::string> stored = Stored(connector))
        return stored;
    const std::string fresh = common::string::RandomHexToken(kDigits);
    // Created only where none is: of two wizards that meet the device at once, the second reads the
    // first one's.
    if (connector.WriteFile(kFile, fresh.data(), fresh.size(), true))
        return fresh;
    if (std::optional<std::string> stored = Stored(connector))
        return stored;
    // A file that is no identity (cut off, or not ours) gives way to a new one.
    LOG_WARNING(common::debug::channels::VelWizard,
                "The device's identity '%s' is unreadable: writing a new one") %
        kFile;
    if (connector.WriteFile(kFile, fresh.data(), fresh.size()))
        return Stored(connector);
    LOG_ERROR(common::debug::channels::VelWizard, "The device's identity cannot be stored");
    return std::nullopt;
}

} // namespace DeviceIdentity
