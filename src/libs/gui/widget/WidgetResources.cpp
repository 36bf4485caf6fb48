// Loading a widget from the resource set's containers: its records, its bitmaps and its sound.

#include "libs/graphics/Bitmap.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/resource/ResourceArchive.h"
#include "libs/gui/widget/ArchiveRecordReader.h"
#include "libs/gui/widget/BitmapBackground.h"
#include "libs/gui/widget/WidgetBase.h"
#include "libs/system/Asound.h"

namespace gui::widget
{

namespace
{
// Looks the tag up in the resource set's single instance; null when there is no instance or the
// set has no container for the tag.
gui::ResourceArchive* ContainerOf(std::uint32_t tag)
{
    gui::ResourceSet* set = gui::ResourceSet::GetInstance();
    return set != nullptr ? set->GetContainer(tag) : nullptr;
}

// A name counts as naming a resource only when it is longer than four characters, so null and
// short names both mean no sound.
bool NamesResource(const common::string::Utf8String* name)
{
    return name != nullptr && name->Length() > 4;
}
} // namespace

// Clears and re-initialises the widget, loads the base entry (set -1), then loads the entry for
// the given set over it with the second flag false. Fails only when there is no container or no
// base entry. The base load's own result is ignored. When the set entry exists, its load decides
// the result; otherwise the base alone gives true.
bool WidgetBase::LoadFromContainer(std::uint32_t tag, std::int32_t ident, std::int32_t set)
{
    Clear();
    Init();
    gui::ResourceArchive* container = ContainerOf(tag);
    if (container == nullptr || !container->SeekEntry(ident, -1, -1))
        return false;
    ArchiveRecordReader reader(*container);
    Load(reader, true);
    if (container->SeekEntry(ident, set, -1))
        return Load(reader, false);
    return true;
}

bool WidgetBase::LoadResources(std::uint32_t tag)
{
    // A container tag of the widget's own replaces the caller's, but only when the mask says it
    // was set and it is non-zero.
    if ((m_mask & prop::kContainerTag) && m_ownContainerTag != 0)
        tag = m_ownContainerTag;
    gui::ResourceArchive* container = ContainerOf(tag);
    if (container == nullptr)
        return false;
    const std::uint32_t colour1 = StyleColour(m_colourStyle1);
    const std::uint32_t colour2 = StyleColour(m_colourStyle2);
    if (!(m_binding & bind::kBitmapName))
    {
        auto* background = IsBitmapBackground(kStateNormal)
                               ? static_cast<BitmapBackground*>(m_background[kStateNormal])
                               : nullptr;
        const bool asked = background != nullptr && background->LoadBitmap(tag, container, colour1, colour2);
        // The size follows the normal bitmap when the background has just loaded it, when there is
        // no bitmap background, or when it holds no bitmap. A picture without a bitmap gets a zero
        // size. Width and height pass through ToS16, so values over 32767 wrap.
        if (asked || background == nullptr || background->GetBitmap() == nullptr)
        {
            if (const graphics::Bitmap* bitmap = GetBitmapOfState(kStateNormal))
                m_size = m_initial = {ToS16(static_cast<std::int32_t>(bitmap->width)), ToS16(bitmap->height)};
            else if (m_type == kTypePicture)
                m_size = Size{};
        }
    }
    // Maps each state to the binding flag that says its bitmap name comes from data. Entry 0 is
    // never read, because the normal state is handled above.
    static constexpr std::uint16_t kBound[3] = {0, bind::kBitmapName1, bind::kBitmapNameDisabled};
    for (int state = kState1; state <= kStateDisabled; ++state)
        if (!(m_binding & kBound[state]) && IsBitmapBackground(state))
            static_cast<BitmapBackground*>(m_background[state])->LoadBitmap(tag, container, colour1, colour2);
    // A sound that is already loaded is kept. When loading fails, the new object is dropped, and
    // UpdateMemory still runs before returning false.
    if (!(m_binding & bind::kSoundName) && NamesResource(m_soundName.get()) && !m_sound)
    {
        auto sound = std::make_unique<Asound>();
        if (!container->LoadSound(*sound, m_soundName->c_str()))
        {
            UpdateMemory();
            return false;
        }
        m_sound = std::move(sound);
    }
    UpdateMemory();
    return true;
}

// Asks the same questions as LoadResources without loading anything: any unbound bitmap background
// that still needs a bitmap, or an unbound sound that is named but not loaded, makes this true.
bool WidgetBase::NeedsResources()
{
    if (!(m_binding & bind::kBitmapName) && IsBitmapBackground(kStateNormal) &&
        static_cast<BitmapBackground*>(m_background[kStateNormal])->NeedsBitmap())
        return true;
    static constexpr std::uint16_t kBound[3] = {0, bind::kBitmapName1, bind::kBitmapNameDisabled};
    for (int state = kState1; state <= kStateDisabled; ++state)
        if (!(m_binding & kBound[state]) && IsBitmapBackground(state) &&
            static_cast<BitmapBackground*>(m_background[state])->NeedsBitmap())
            return true;
    return !(m_binding & bind::kSoundName) && !m_sound && NamesResource(m_soundName.get());
}

} // namespace gui::widget
