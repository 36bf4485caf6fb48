/*
 * Holds a background bitmap that is either owned outright or borrowed from the shared bitmap
 * cache, and m_fromCache records which. Release and the memory footprint both follow that origin.
 * SetBitmapName drops whatever bitmap is held. A later LoadBitmap then fetches the named bitmap
 * from the cache when NeedsBitmap allows. Draw paints whatever is held at the rectangle's top-left
 * corner.
 */
#include "libs/gui/widget/BitmapBackground.h"

#include "libs/graphics/Bitmap.h"
#include "libs/graphics/canvas/Canvas.h"
#include "libs/gui/graphic/BitmapCache.h"

namespace gui::widget
{

BitmapBackground::BitmapBackground()
{
    SetType(kTypeBitmapBackground);
}

BitmapBackground::~BitmapBackground()
{
    // Hands the bitmap back to its source, the cache or the deleter, before the object goes.
    _ReleaseBitmap();
}

std::int32_t BitmapBackground::GetMemorySize()
{
    std::int32_t size = static_cast<std::int32_t>(sizeof(BitmapBackground)) + OwnedDataSize();
    if (m_name)
        size += static_cast<std::int32_t>(sizeof(common::string::Utf8String) + m_name->Capacity());
    // A cached bitmap is not counted because the cache holds it; only an owned bitmap adds its own
    // size.
    if (m_bitmap != nullptr && !m_fromCache)
        size += static_cast<std::int32_t>(m_bitmap->GetMemorySize());
    return size;
}

void BitmapBackground::_ReleaseBitmap()
{
    if (m_bitmap == nullptr)
        return;
    // A cached bitmap goes back to the cache. If no cache instance exists, the pointer is only
    // forgotten here.
    if (m_fromCache)
    {
        if (BitmapCache* cache = BitmapCache::GetInstance())
            cache->Release(m_bitmap);
    }
    else
    {
        graphics::DeleteBitmap(m_bitmap);
    }
    m_bitmap = nullptr;
    // Clearing the flag keeps a bitmap given later with SetBitmap from being sent to the cache.
    m_fromCache = 0;
}

void BitmapBackground::SetBitmap(graphics::Bitmap* bitmap)
{
    // A bitmap given here is the background's own, whatever the one before came from.
    _ReleaseBitmap();
    m_bitmap = bitmap;
}

const char* BitmapBackground::GetBitmapName()
{
    return m_name ? m_name->c_str() : nullptr;
}

void BitmapBackground::SetBitmapName(const char* name, bool bound)
{
    if (!m_name)
        m_name = std::make_unique<common::string::Utf8String>();
    *m_name = name != nullptr ? name : "";
    // A new name makes the held bitmap stale. Releasing it lets NeedsBitmap report true, so
    // LoadBitmap will fetch the bitmap for the new name.
    _ReleaseBitmap();
    m_mask |= prop::kBitmapName;
    // Container::Stretches reads this bit, so a picture stretches only when its name was set as
    // bound.
    if (bound)
        m_binding |= bind::kBitmapName;
}

graphics::Bitmap* BitmapBackground::GetBitmap()
{
    return m_bitmap;
}

common::string::Utf8String* BitmapBackground::GetBitmapNameRecord()
{
    return m_name.get();
}

void BitmapBackground::Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
                            const graphics::ClipRect* clip)
{
    canvas.DrawBitmap(rect.left, rect.top, m_bitmap, clip);
}

bool BitmapBackground::NeedsBitmap() const
{
    // Length must be at least 5; for example "a.png" passes and "x.bm" does not.
    return m_name && m_name->Length() > 4 && m_bitmap == nullptr;
}

bool BitmapBackground::LoadBitmap(std::uint32_t tag, gui::ResourceArchive* container, std::uint32_t colour1,
                                  std::uint32_t colour2)
{
    if (!NeedsBitmap())
        return false;
    BitmapCache* cache = BitmapCache::GetInstance();
    if (cache != nullptr)
    {
        m_bitmap = cache->Load(m_name->c_str(), m_name->ByteLength(), tag, container, colour1, colour2);
        // If the cache returns nothing, the name still counts as needing a bitmap, so a later call
        // asks the cache again.
        m_fromCache = m_bitmap != nullptr ? 1 : 0;
    }
    // Also true when there is no cache. Only a call that NeedsBitmap rejects returns false.
    return true;
}

} // namespace gui::widget
