#pragma once

#include "libs/common/ui/IMapModel.h"
#include "libs/graphics/canvas/ClipRect.h"
#include "velmarlib/favorites/FavPoint.h"

#include <cstdint>
#include <memory>
#include <string>

class ARelement;

namespace graphics
{
class Bitmap;
class Canvas;
} // namespace graphics

namespace gui::engine
{
class Engine;
}

// Something a map or list view draws at a screen position: an icon with a hot spot, a label and a way
// to tell what it stands for. Marks are items of a map model. Used on one thread.
class MarkBase : public common::ui::IMapItem
{
public:
    // The label "nickname" instead of the map's country code.
    static constexpr std::uint16_t kNicknameLabel = 0x40;

    explicit MarkBase(std::uint8_t kind = 0);
    ~MarkBase() override;

    virtual void SetAlignment(int code) = 0;
    virtual std::uint32_t GetBaseUid() { return 0; }
    // The mark's map element; its map number picks the archive whose country code is the label.
    virtual const ARelement* GetElement() { return nullptr; }
    virtual bool IsVisibleIn(const graphics::ClipRect& outer, const graphics::ClipRect& inner) = 0;
    virtual bool HitTest(std::int32_t x, std::int32_t y) = 0;
    virtual void GetBounds(graphics::ClipRect& out) = 0;
    virtual void GetDrawBounds(graphics::ClipRect& out) = 0;
    virtual std::int32_t GetObjectSize() { return 40; }
    virtual void ShowDetails(gui::engine::Engine*) {}
    virtual std::string GetLabel();
    virtual std::int32_t GetUid() { return static_cast<std::int32_t>(GetBaseUid()); }
    virtual void Draw(graphics::Canvas& canvas, int ignored, std::int32_t x, std::int32_t y,
                      std::uint8_t alpha) = 0;
    // The text the view shows for the mark; null when there is none.
    virtual const char* GetText(gui::engine::Engine*) { return nullptr; }

    std::uint8_t m_kind = 0;
    std::uint16_t m_flags = 0;
    std::uint32_t m_words[4] = {};
    std::int16_t m_hotX = 0;
    std::int16_t m_hotY = 0;
    std::uint16_t m_extra = 0;
    std::uint8_t m_bytes[2] = {5, 5};
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    char m_label[4] = {};
};

// A mark drawn as a bitmap of the shared bitmap cache.
class BitmapMark : public MarkBase
{
public:
    explicit BitmapMark(std::uint8_t kind = 0) : MarkBase(kind) {}

    void SetAlignment(int code) override;
    bool IsVisibleIn(const graphics::ClipRect& outer, const graphics::ClipRect& inner) override;
    bool HitTest(std::int32_t x, std::int32_t y) override;
    void GetBounds(graphics::ClipRect& out) override;
    void GetDrawBounds(graphics::ClipRect& out) override { GetBounds(out); }
    void Draw(graphics::Canvas& canvas, int ignored, std::int32_t x, std::int32_t y,
              std::uint8_t alpha) override;
    // Takes a bitmap of the cache, returning the one held before to the cache.
    virtual void SetBitmap(graphics::Bitmap* bitmap);
    graphics::Bitmap* GetBitmap() const { return m_bitmap; }

protected:
    // The bitmap rectangle {x0, y0, x0 + width, y0 + height} around the hot spot.
    graphics::ClipRect _Rect() const;

    graphics::Bitmap* m_bitmap = nullptr;
};

namespace velmarlib::favorites
{

// The mark of one favourite point.
class FavMark : public BitmapMark
{
public:
    static constexpr std::uint8_t kKind = 82;
    static constexpr std::uint16_t kFlags = 0x2801;
    // The controls of the detail dialog and of the message shown for a point that cannot be read.
    static constexpr std::uint32_t kDetailControl = 0xCB25F2E2;
    static constexpr std::uint32_t kMissingPointControl = 0x43F25C29;

    FavMark(FavCat* category, std::int32_t pointId);
    ~FavMark() override;

    std::int32_t GetObjectSize() override { return 168; }
    void ShowDetails(gui::engine::Engine* engine) override;
    std::string GetLabel() override { return {}; }
    std::int32_t GetUid() override;
    const char* GetText(gui::engine::Engine* engine) override;

    // The point's category; null once it has been destroyed (a reload, a removal).
    FavCat* GetCategory() const { return m_category.lock().get(); }
    std::int32_t GetPointId() const { return m_pointId; }

private:
    bool _ReadPoint();
    void _RunControl(gui::engine::Engine* engine, std::uint32_t control);

    std::weak_ptr<FavCat> m_category;
    std::int32_t m_pointId;
    FavPoint m_point;
    std::string m_text;
};

} // namespace velmarlib::favorites
