// Feeds arbitrary reply files of the device agent through the decoder and both parsers.
#include "tools/rovenna_wizard/device/AgentReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const AgentReply reply = ParseAgentReply(DecodeAgentReply(bytes));
    for (const MountPoint& mountPoint : ParseMountPoints(reply.body))
    {
        if (mountPoint.m_kind != BaseStorage::kMountPoint)
        {
            __builtin_trap();
        }
    }
    // The body alone, as UTF-8, the way a reply's body reaches the record parser.
    ParseMountPoints(bytes);
    return 0;
}
