/*
 * Keeps the process-wide voice manager pointer in an atomic, and guards each manager's voice list,
 * current-voice iterator and engine pointer with one mutex. AddVoice appends a voice. SelectVoice
 * points the current iterator at a list position, or at end() for none. ReleaseVoice compares the
 * current voice's file name with the package file names and, on a match, tells the resource set
 * and the engine before clearing the current voice. A std::list keeps m_current valid when
 * AddVoice appends.
 */
#include "velmarlib/speech/VoiceGuidanceFileManager.h"

#include "libs/gui/engine/VoiceRegistryHost.h"
#include "libs/gui/resource/ResourceSet.h"

#include <atomic>
#include <iterator>

namespace
{

std::atomic<VoiceGuidanceFileManager*> g_instance{nullptr};

} // namespace

// m_current starts at end(), the marker for no current voice that every reader compares against.
VoiceGuidanceFileManager::VoiceGuidanceFileManager() : m_current(m_voices.end()) {}

VoiceGuidanceFileManager::~VoiceGuidanceFileManager()
{
    VoiceGuidanceFileManager* self = this;
    // Clears the global only while it still points at this manager, so destroying a manager that
    // is not installed leaves the installed one in place.
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

VoiceGuidanceFileManager* VoiceGuidanceFileManager::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

void VoiceGuidanceFileManager::SetInstance(VoiceGuidanceFileManager* manager)
{
    g_instance.store(manager, std::memory_order_release);
}

void VoiceGuidanceFileManager::AddVoice(const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.push_back(Voice{common::string::Utf8String(path)});
}

void VoiceGuidanceFileManager::SelectVoice(std::size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index equal to or past the size selects none; e.g. with two voices, index 2 gives end().
    m_current = index < m_voices.size() ? std::next(m_voices.begin(), static_cast<std::ptrdiff_t>(index))
                                        : m_voices.end();
}

std::string VoiceGuidanceFileManager::GetCurrentVoicePath()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current == m_voices.end() ? std::string() : std::string(m_current->path.c_str());
}

void VoiceGuidanceFileManager::SetEngine(gui::engine::VoiceRegistryHost* engine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine = engine;
}

void VoiceGuidanceFileManager::ReleaseVoice(const std::vector<std::string>& packageFiles)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_current == m_voices.end() || m_voices.empty())
        return;
    common::string::Utf8String fileName = m_current->path;
    // Reduces the copied path to its file name, so packageFiles are compared by name and not by
    // full path.
    fileName.ToFileName();
    for (const std::string& file : packageFiles)
    {
        if (!(fileName == file.c_str()))
            continue;
        // The resource set is looked up at release time; when none is installed this step is
        // skipped, but the voice is still cleared.
        if (gui::ResourceSet* set = gui::ResourceSet::GetInstance())
            set->ReleaseVoiceContainers();
        if (m_engine != nullptr)
            m_engine->ResetVoiceRegistry();
        m_current = m_voices.end();
        return;
    }
}
