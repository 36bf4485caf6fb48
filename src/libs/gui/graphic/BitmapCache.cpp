/*
 * Keeps each bitmap loaded once and shares it by use count, under a key made of the CRC-32 of its
 * name and its container tag. Load looks in three maps: one for plain single-frame bitmaps, one
 * for recoloured ones (keyed also by both colours), and one for animated ones (keyed by name and
 * tag only). On a miss it loads from the container or the image loaders and files the result;
 * Release takes one use off and erases the entry at zero. Animate and then ClearChangedFlags run
 * once per frame over the animated map. The process-wide cache is reached through an atomic
 * pointer set by the host.
 */
#include "libs/gui/graphic/BitmapCache.h"

#include "libs/common/file/Path.h"
#include "libs/platform/Ascii.h"
#include "libs/gui/resource/ResourceArchive.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

namespace
{

// Set by SetInstance; the destructor clears it only while it still points at the cache being
// destroyed, so another installed cache is left in place.
std::atomic<BitmapCache*> g_instance{nullptr};

// The extension is compared with "jpg" ignoring ASCII case; such names never load and are looked
// up with tag 0.
bool IsJpeg(const std::string& name)
{
    const std::string_view extension = common::file::GetExtension(name).view();
    return common::string::EqualsNoCaseAscii(extension, "jpg");
}

} // namespace

BitmapCache::BitmapCache() = default;

BitmapCache::~BitmapCache()
{
    BitmapCache* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

BitmapCache* BitmapCache::GetInstance()
{
    return g_instance.load(std::memory_order_acquire);
}

void BitmapCache::SetInstance(BitmapCache* cache)
{
    g_instance.store(cache, std::memory_order_release);
}

void BitmapCache::AddImageLoader(velmarlib::graphic::ExternalImageLoader* loader)
{
    // Null loaders are ignored; a loader added twice is asked twice, and std::remove in
    // RemoveImageLoader drops every copy.
    if (loader != nullptr)
        m_loaders.push_back(loader);
}

void BitmapCache::RemoveImageLoader(velmarlib::graphic::ExternalImageLoader* loader)
{
    m_loaders.erase(std::remove(m_loaders.begin(), m_loaders.end(), loader), m_loaders.end());
}

std::unique_ptr<graphics::Bitmap> BitmapCache::_LoadNew(const std::string& name,
                                                        gui::ResourceArchive* container)
{
    auto bitmap = std::make_unique<graphics::Bitmap>();
    // The container is asked first; on failure the empty bitmap made above is dropped and the
    // loaders are asked in order, the first non-null answer winning.
    if (container != nullptr && container->LoadBitmap(*bitmap, name.c_str()))
        return bitmap;
    for (velmarlib::graphic::ExternalImageLoader* loader : m_loaders)
        if (std::unique_ptr<graphics::Bitmap> loaded = loader->LoadImage(name))
            return loaded;
    return nullptr;
}

graphics::Bitmap* BitmapCache::Load(const char* text, std::size_t length, std::uint32_t containerTag,
                                    gui::ResourceArchive* container, std::uint32_t color1,
                                    std::uint32_t color2)
{
    if (text == nullptr)
        return nullptr;
    // The name stops at the first NUL within length bytes, else at length: "a.api\0xx" with length
    // 8 gives "a.api".
    const std::string name(text, std::find(text, text + length, '\0'));
    const bool loadable = !IsJpeg(name);
    const std::uint32_t tag = loadable ? containerTag : 0;
    // The name key is the zlib CRC-32 of the name bytes, started from 0.
    const auto nameKey = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
    const Key key{nameKey, tag};

    graphics::Bitmap* found = nullptr;
    // A color1 of 0 means no recolouring, so color2 is then ignored and the plain map is searched.
    if (color1 != 0)
    {
        const auto it = m_recoloured.find({nameKey, tag, color1, color2});
        found = it != m_recoloured.end() ? it->second.get() : nullptr;
    }
    else
    {
        const auto it = m_static.find(key);
        found = it != m_static.end() ? it->second.get() : nullptr;
    }
    // The animated map is searched after either miss, without colours, so an animated bitmap is
    // shared whatever colours are asked for.
    if (found == nullptr)
    {
        const auto it = m_animated.find(key);
        found = it != m_animated.end() ? it->second.get() : nullptr;
    }
    if (found != nullptr)
    {
        // Each hit adds a use, so every Load that returns a bitmap needs its own Release.
        ++found->useCount;
        return found;
    }
    if (!loadable)
        return nullptr;

    std::unique_ptr<graphics::Bitmap> bitmap = _LoadNew(name, container);
    if (!bitmap)
        return nullptr;
    if (color1 != 0)
    {
        // Every frame of an animation is recoloured, not only the current one.
        for (std::uint32_t frame = 0; frame < bitmap->frameCount; ++frame)
        {
            bitmap->SetFrame(frame);
            bitmap->Colorize(color1, color2);
        }
        // The first frame is made current again after recolouring, and the colours are kept on the
        // bitmap so Release can rebuild its recoloured key.
        bitmap->SetFrame(0);
        bitmap->tintColor = color1;
        bitmap->tintColor2 = color2;
    }
    bitmap->useCount = 1;
    bitmap->nameKey = nameKey;
    bitmap->containerTag = tag;
    // The size is taken once, at load; _Drop subtracts the size reported at release.
    m_total += bitmap->GetMemorySize();
    graphics::Bitmap* result = bitmap.get();
    // Several frames win over colours: a recoloured animation is filed under the colourless key,
    // so later loads with other colours get these colours.
    if (bitmap->frameCount > 1)
        m_animated[key] = std::move(bitmap);
    else if (color1 != 0)
        m_recoloured[{nameKey, tag, color1, color2}] = std::move(bitmap);
    else
        m_static[key] = std::move(bitmap);
    return result;
}

template <class Map> void BitmapCache::_Drop(Map& map, typename Map::iterator entry)
{
    graphics::Bitmap* bitmap = entry->second.get();
    // Only the last use erases the entry, and erasing destroys the bitmap through its unique_ptr.
    if (--bitmap->useCount > 0)
        return;
    // std::min keeps the total from wrapping below zero if the bitmap reports more than the total
    // holds.
    m_total -= std::min(m_total, bitmap->GetMemorySize());
    map.erase(entry);
}

void BitmapCache::Release(graphics::Bitmap* bitmap)
{
    if (bitmap == nullptr)
        return;
    // The keys are rebuilt from the name key, tag and tints stored on the bitmap by Load; the
    // pointer must also match, so a different bitmap under the same key is not touched.
    const Key key{bitmap->nameKey, bitmap->containerTag};
    bool otherFound = false;
    if (const auto it = m_static.find(key); it != m_static.end())
    {
        if (it->second.get() == bitmap)
            return _Drop(m_static, it);
        // A different bitmap under this key in the static map stops the search of the animated map
        // below, but not of the recoloured one.
        otherFound = true;
    }
    if (const auto it =
            m_recoloured.find({bitmap->nameKey, bitmap->containerTag, bitmap->tintColor, bitmap->tintColor2});
        it != m_recoloured.end())
    {
        if (it->second.get() == bitmap)
            _Drop(m_recoloured, it);
        // A recoloured entry under this key ends the search whether or not it holds this bitmap.
        return;
    }
    if (otherFound)
        return;
    if (const auto it = m_animated.find(key); it != m_animated.end() && it->second.get() == bitmap)
        _Drop(m_animated, it);
}

bool BitmapCache::Animate(std::uint32_t now)
{
    bool changed = false;
    for (auto& [key, bitmap] : m_animated)
        if (bitmap->frameCount > 1)
            changed = bitmap->Animate(now) || changed;
    return changed;
}

void BitmapCache::ClearChangedFlags()
{
    // Only animated bitmaps carry a changed flag that this clears; call it after the frame that
    // drew the changes.
    for (auto& entry : m_animated)
        entry.second->changed = false;
}
