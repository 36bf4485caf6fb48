#pragma once

#include <string>
#include <vector>

// The voice manager of the navigation core: it holds the sound data of the current voice. Here only
// what other components ask of it: the process-wide instance, null while no voice manager is
// installed, and the release of the current voice before its files are removed.
class VoiceGuidanceFileManager
{
public:
    VoiceGuidanceFileManager() = default;
    virtual ~VoiceGuidanceFileManager();
    VoiceGuidanceFileManager(const VoiceGuidanceFileManager&) = delete;
    VoiceGuidanceFileManager& operator=(const VoiceGuidanceFileManager&) = delete;

    // When the current voice's file is one of the paths, releases its sound data and selects no voice;
    // otherwise changes nothing.
    virtual void ReleaseVoice(const std::vector<std::string>& paths) = 0;

    // The installed voice manager, or null. Safe to read from any thread.
    static VoiceGuidanceFileManager* GetInstance();
    // Installs (or, with null, removes) the process-wide voice manager; the caller keeps ownership.
    static void SetInstance(VoiceGuidanceFileManager* manager);
};
