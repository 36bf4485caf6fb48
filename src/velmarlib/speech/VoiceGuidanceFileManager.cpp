#include "velmarlib/speech/VoiceGuidanceFileManager.h"

#include <atomic>

namespace
{

std::atomic<VoiceGuidanceFileManager*> g_instance{nullptr};

} // namespace

VoiceGuidanceFileManager::~VoiceGuidanceFileManager()
{
    VoiceGuidanceFileManager* self = this;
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
