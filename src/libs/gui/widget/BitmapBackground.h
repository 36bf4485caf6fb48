#pragma once

#include "libs/gui/widget/Background.h"

#include <memory>

namespace gui
{
class ResourceArchive;
}

namespace gui::widget
{

// A background that shows a named bitmap, shared through the bitmap cache. A bitmap given with
// SetBitmap is owned by the background; one fetched from the cache goes back to the cache.
class BitmapBackground : public Background
{
public:
    BitmapBackground();
    ~BitmapBackground() override;
    std::int32_t GetMemorySize() override;
    void SetBitmap(graphics::Bitmap* bitmap) override;
    const char* GetBitmapName() override;
    void SetBitmapName(const char* name, bool bound) override;
    graphics::Bitmap* GetBitmap() override;
    common::string::Utf8String* GetBitmapNameRecord() override;
    void Draw(graphics::Canvas& canvas, const graphics::ClipRect& rect,
              const graphics::ClipRect* clip) override;

    // Fetches the named bitmap from the cache when the name is longer than 4 characters and no bitmap
    // is held; true when it asked the cache (also when the cache had none).
    bool LoadBitmap(std::uint32_t tag, gui::ResourceArchive* container, std::uint32_t colour1,
                    std::uint32_t colour2);
    // A name longer than 4 characters and no bitmap.
    bool NeedsBitmap() const;
    bool IsFromCache() const { return m_fromCache != 0; }

private:
    void _ReleaseBitmap();

    graphics::Bitmap* m_bitmap = nullptr;
    std::unique_ptr<common::string::Utf8String> m_name;
    std::uint8_t m_fromCache = 0;
};

} // namespace gui::widget
