#pragma once

#include "libs/graphics/Bitmap.h"
#include "libs/gui/graphic/ExternalImageLoader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace gui
{
class ResourceArchive;
}

// Bitmaps shared by the widgets and marks that show them: loaded once per name, container and
// recolouring, handed out with a use count, animated together once per frame, and destroyed when the
// last user releases them. A host creates the cache, installs it and registers its image loaders;
// nothing here does. Used from the GUI thread only.
class BitmapCache
{
public:
    BitmapCache();
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // The shared bitmap of the name (length bytes, up to a NUL) from the container (its tag in
    // containerTag), recoloured with color1 and color2 unless color1 is 0; one more use. Bitmaps not in
    // the container (or with no container) come from the image loaders, asked in order. Null when
    // nothing gives one, and always for ".jpg" names. A bitmap with several frames is shared whatever
    // colours are asked for.
    graphics::Bitmap* Load(const char* name, std::size_t length, std::uint32_t containerTag,
                           gui::ResourceArchive* container, std::uint32_t color1, std::uint32_t color2);

    // One use less; the last one destroys the bitmap. A bitmap the cache does not hold is left alone.
    void Release(graphics::Bitmap* bitmap);

    // Advances every animated bitmap to now (ms); true when any of them changed its frame.
    bool Animate(std::uint32_t now);
    // Clears the changed flag of every animated bitmap (once a frame has shown the change).
    void ClearChangedFlags();

    // Loaders are not owned and are asked in the order added.
    void AddImageLoader(velmarlib::graphic::ExternalImageLoader* loader);
    void RemoveImageLoader(velmarlib::graphic::ExternalImageLoader* loader);

    // The memory held by the cached bitmaps (their GetMemorySize).
    std::uint64_t GetTotalSize() const { return m_total; }
    std::size_t GetCachedCount() const { return m_static.size() + m_recoloured.size() + m_animated.size(); }

    static BitmapCache* GetInstance();
    static void SetInstance(BitmapCache* cache);

private:
    using Key = std::pair<std::uint32_t, std::uint32_t>; // name key, container tag
    using TintKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    using BitmapPtr = std::unique_ptr<graphics::Bitmap>;

    std::unique_ptr<graphics::Bitmap> _LoadNew(const std::string& name, gui::ResourceArchive* container);
    // One use less for the bitmap held by the entry; erases and destroys it at zero.
    template <class Map> void _Drop(Map& map, typename Map::iterator entry);

    std::map<Key, BitmapPtr> m_static;
    std::map<TintKey, BitmapPtr> m_recoloured;
    std::map<Key, BitmapPtr> m_animated;
    std::uint64_t m_total = 0;
    std::vector<velmarlib::graphic::ExternalImageLoader*> m_loaders;
};
