#pragma once

#include "libs/common/string/Utf8String.h"

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace gui::engine
{
class VoiceRegistryHost;
}

// The voice manager of the navigation core: the voices it knows (by the path of their voice file) and
// the current one, whose sounds the GUI plays from the voice containers of the resource set. The
// navigation application fills it; here the update library releases the current voice before the
// voice's package files change. Its own state is locked: the release runs on the update service's
// thread. The process-wide instance is null while no voice manager is installed.
class VoiceGuidanceFileManager
{
public:
    struct Voice
    {
        common::string::Utf8String path;
    };

    VoiceGuidanceFileManager();
    virtual ~VoiceGuidanceFileManager();
    VoiceGuidanceFileManager(const VoiceGuidanceFileManager&) = delete;
    VoiceGuidanceFileManager& operator=(const VoiceGuidanceFileManager&) = delete;

    // Adds a voice to the list; selects a voice by its position (out of range: none is current).
    void AddVoice(const char* path);
    void SelectVoice(std::size_t index);
    // The current voice's path; empty when none is current.
    std::string GetCurrentVoicePath();

    // The engine told when the voice is released; not owned, may be null.
    void SetEngine(gui::engine::VoiceRegistryHost* engine);

    // When the current voice's file name (its path after the last '/') equals one of the names,
    // releases the voice containers of the resource set, has the engine reset its sound registry and
    // makes no voice current; otherwise changes nothing.
    void ReleaseVoice(const std::vector<std::string>& packageFiles);

    // The installed voice manager, or null. Safe to read from any thread.
    static VoiceGuidanceFileManager* GetInstance();
    // Installs (or, with null, removes) the process-wide voice manager; the caller keeps ownership.
    static void SetInstance(VoiceGuidanceFileManager* manager);

private:
    std::mutex m_mutex;
    std::list<Voice> m_voices;
    std::list<Voice>::iterator m_current;
    gui::engine::VoiceRegistryHost* m_engine = nullptr;
};
