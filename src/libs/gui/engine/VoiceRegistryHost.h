#pragma once

namespace gui::engine
{

// What the voice manager asks of the GUI engine when the current voice is released: drop the registry
// of the voice's sounds and build it again from the voice container now in the resource set.
class VoiceRegistryHost
{
public:
    virtual ~VoiceRegistryHost() = default;
    virtual void ResetVoiceRegistry() = 0;
};

} // namespace gui::engine
