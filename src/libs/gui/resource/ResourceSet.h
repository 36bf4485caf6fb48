#pragma once

#include <cstdint>
#include <memory>

namespace gui
{

class ResourceArchive;

// The GUI resource archives in use, one slot per container tag, each with the number of the resource
// set (the skin) in use. A slot either owns its archive or only points at one. The process-wide set is
// installed by the host that opens the archives; nothing else creates one. Used from the engine's
// thread.
class ResourceSet
{
public:
    static constexpr std::uint32_t kGeneralTag = 0;
    static constexpr std::uint32_t kIconTag = 0x11A40CF4;    // the favourites' icon container
    static constexpr std::uint32_t kVoiceTag = 0x234694C0;   // the engine's second registry
    static constexpr std::uint32_t kFurtherTag = 0x18CDE4EA; // further controls

    ResourceSet();
    ~ResourceSet();
    ResourceSet(const ResourceSet&) = delete;
    ResourceSet& operator=(const ResourceSet&) = delete;

    // The archive in the slot of the tag; null for an empty slot or a tag without a slot.
    ResourceArchive* GetContainer(std::uint32_t tag) const;
    // Puts an archive into the slot of the tag (released first); false for a tag without a slot.
    bool SetContainer(std::uint32_t tag, ResourceArchive* archive, bool owned);
    // Empties the slot, destroying its archive when the slot owns it.
    void ReleaseSlot(std::uint32_t tag);
    // Releases the slots that hold the voice's containers (the third and the fourth).
    void ReleaseVoiceContainers();

    std::int32_t GetSetNumber() const { return m_setNumber; }
    void SetSetNumber(std::int32_t number) { m_setNumber = number; }

    static ResourceSet* GetInstance();
    static void SetInstance(ResourceSet* set);

private:
    struct Slot
    {
        ResourceArchive* archive = nullptr;
        std::unique_ptr<ResourceArchive> owned;
    };
    static int SlotOf(std::uint32_t tag);

    std::int32_t m_setNumber = 0;
    Slot m_slots[4];
};

} // namespace gui
