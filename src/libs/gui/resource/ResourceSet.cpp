/*
 * Holds one archive pointer per known container tag in four fixed slots, each either owning its
 * archive through a unique_ptr or only pointing at one. SlotOf turns a tag into a slot and every
 * accessor refuses tags without one. The process-wide set is reached through an atomic pointer
 * that the host installs.
 */
#include "libs/gui/resource/ResourceSet.h"

#include "libs/gui/resource/ResourceArchive.h"

#include <atomic>

namespace gui
{
namespace
{

// The destructor clears this only while it still points at the set being destroyed.
std::atomic<ResourceSet*> g_instance{nullptr};

} // namespace

ResourceSet::ResourceSet() = default;

ResourceSet::~ResourceSet()
{
    ResourceSet* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

int ResourceSet::SlotOf(std::uint32_t tag)
{
    switch (tag)
    {
    case kGeneralTag:
        return 0;
    case kIconTag:
        return 1;
    case kVoiceTag:
        return 2;
    case kFurtherTag:
        return 3;
    default:
        // Callers take -1 as "no slot" and do nothing or return null.
        return -1;
    }
}

ResourceArchive* ResourceSet::GetContainer(std::uint32_t tag) const
{
    const int slot = SlotOf(tag);
    return slot < 0 ? nullptr : m_slots[slot].archive;
}

bool ResourceSet::SetContainer(std::uint32_t tag, ResourceArchive* archive, bool owned)
{
    const int slot = SlotOf(tag);
    if (slot < 0)
        return false;
    // The slot is emptied first, so an archive it owned is destroyed before the new one goes in.
    ReleaseSlot(tag);
    m_slots[slot].archive = archive;
    if (owned)
        m_slots[slot].owned.reset(archive);
    return true;
}

void ResourceSet::ReleaseSlot(std::uint32_t tag)
{
    const int slot = SlotOf(tag);
    if (slot < 0)
        return;
    // Resetting destroys only an owned archive; a borrowed one is just forgotten.
    m_slots[slot].owned.reset();
    m_slots[slot].archive = nullptr;
}

void ResourceSet::ReleaseVoiceContainers()
{
    ReleaseSlot(kVoiceTag);
    ReleaseSlot(kFurtherTag);
}

ResourceSet* ResourceSet::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

void ResourceSet::SetInstance(ResourceSet* set)
{
    g_instance.store(set, std::memory_order_release);
}

} // namespace gui
