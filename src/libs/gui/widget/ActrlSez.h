#pragma once

#include "libs/common/util/Aseznam.h"
#include "libs/graphics/canvas/ClipRect.h"
#include "libs/gui/widget/WidgetBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace common::setting
{
class ISetting;
}

namespace common::util
{
class StringTable;
}

namespace gui
{
class ResourceArchive;
}

namespace gui::widget
{
class DataRecord;
}

// One control of a registry: the widget it owns, whether it was made at run time, and the screen whose
// variant record was applied when it was loaded.
class AcsBlok : public common::util::legacy::Aprvek
{
public:
    explicit AcsBlok(std::unique_ptr<gui::widget::WidgetBase> widget, bool generated = false);
    ~AcsBlok() override;

    AcsBlok* Next() const { return static_cast<AcsBlok*>(m_next); }
    AcsBlok* Prev() const { return static_cast<AcsBlok*>(m_prev); }

    std::unique_ptr<gui::widget::WidgetBase> widget;
    std::uint8_t generated = 0;
    std::int32_t loadedFor = -1;
};

// The control registry: the controls loaded from the GUI resource archive, each owned by one block.
// The list order is the stacking order: blocks before the top block are loaded controls outside the
// stack; from the top block to the tail stand the current screen and its dialogs. A sorted index maps
// control ids (CRC-32 of the names) to blocks. The registry made active is the one whose memory total,
// design sizes, size mode and style map the widgets use. Single-threaded (the GUI thread).
class ActrlSez : public common::util::legacy::Aseznam
{
public:
    static constexpr std::uint32_t kDefaultKindTag = 0x234694C0;
    static constexpr std::uint32_t kCommandBlockId = 0xFB52C1F6;
    static constexpr std::uint32_t kIndexStep = 16;

    explicit ActrlSez(common::setting::ISetting* settings);
    ~ActrlSez() override;

    // --- index ---
    AcsBlok* Find(std::uint32_t id) const;
    gui::widget::WidgetBase* FindWidget(std::uint32_t id) const;
    void IndexInsert(std::uint32_t id, AcsBlok* block);
    void IndexRemove(std::uint32_t id);
    std::uint32_t AllocTempId() const;
    std::size_t IndexCount() const { return m_index.size(); }
    std::size_t IndexCapacity() const { return m_indexCapacity; }

    // --- loading ---
    gui::ResourceArchive* GetContainer() const;
    void ChangeBlokId(AcsBlok* block, std::uint32_t newId);
    AcsBlok* LoadBlok(gui::ResourceArchive* container, std::uint32_t id, std::uint32_t parentId,
                      bool asScreen, bool keepExisting);
    AcsBlok* LoadBase(gui::ResourceArchive* container, std::uint32_t id);
    void LoadRelated(gui::ResourceArchive* container, AcsBlok* block);
    void LoadActionTargets(gui::ResourceArchive* container, AcsBlok* block, std::uint32_t parentId);
    AcsBlok* LoadWithRelated(std::uint32_t id, std::uint32_t parentId);
    void LoadNeighbours(gui::widget::WidgetBase& widget);
    AcsBlok* Get(std::uint32_t id, std::uint32_t parentId, bool withTargets);

    // --- the stack ---
    void Open(std::uint32_t id, std::uint32_t parentId);
    void CloseTop();
    AcsBlok* GetTop() const;
    AcsBlok* GetTopBlock() const { return m_top; }
    AcsBlok* GetTail() const { return static_cast<AcsBlok*>(m_tail); }
    AcsBlok* GetHead() const { return static_cast<AcsBlok*>(m_head); }
    void LayoutTop();

    // --- resources, redraw and rectangles ---
    void ReleaseResources(gui::widget::WidgetBase& widget);
    void ResetListRows(gui::widget::WidgetBase& widget);
    void Invalidate(gui::widget::WidgetBase& widget);
    void SetHighlighted(gui::widget::WidgetBase& widget, bool on);
    bool GetDirtyRect(graphics::ClipRect& out, std::int32_t width, std::int32_t height);
    void GetScreenRect(gui::widget::WidgetBase& widget, std::int32_t& x, std::int32_t& y, std::int32_t& w,
                       std::int32_t& h, std::int32_t screenW, std::int32_t screenH);
    bool ResolveIniText(gui::widget::WidgetBase& widget);
    void RequestFullRedraw() { m_fullRedraw = 1; }

    // --- links and run-time controls ---
    void RemoveReferences(std::uint32_t id);
    bool DeleteGenerated(std::uint32_t id);
    void PurgeMarked(gui::widget::WidgetBase* widget);
    AcsBlok* CreateBlok(std::int32_t type);
    std::uint32_t CloneBlok(std::uint32_t templateId, std::uint32_t parentId);
    gui::widget::WidgetBase* BindRecord(std::uint32_t templateId, std::uint32_t copyId,
                                        const gui::widget::DataRecord* record);
    gui::widget::WidgetBase* BindTableRow(std::uint32_t templateId, std::uint32_t copyId, std::int32_t row,
                                          std::int32_t selectedRow, std::uint32_t selectedId,
                                          const common::util::StringTable* table);

    // --- the active registry and what it provides to the widgets ---
    static ActrlSez* GetActive();
    static void SetActive(ActrlSez* registry);
    void AddMemory(std::int32_t delta) { m_memoryTotal += delta; }
    std::int32_t GetMemoryTotal() const { return m_memoryTotal; }
    // Design sizes (width in the low half) and the size mode.
    void SetDesignSizes(std::uint32_t landscape, std::uint32_t portrait)
    {
        m_designLandscape = landscape;
        m_designPortrait = portrait;
    }
    std::uint32_t GetDesignLandscape() const { return m_designLandscape; }
    std::uint32_t GetDesignPortrait() const { return m_designPortrait; }
    void SetSizeMode(std::int32_t mode) { m_sizeMode = mode; }
    std::int32_t GetSizeMode() const { return m_sizeMode; }
    // The shared background of a style: a background control (types 31 to 33) of the archive, found by
    // its id among the loaded controls or loaded on first use. Null when there is none.
    gui::widget::WidgetBase* FindStyle(std::uint32_t styleId);
    // FindStyle, loading the style control from the container when it is not loaded yet.
    gui::widget::WidgetBase* LoadStyle(std::uint32_t styleId);

    // --- settings made by the host ---
    std::uint32_t m_kindTag = kDefaultKindTag;
    std::int32_t m_setId = 0;
    std::uint32_t m_currentScreen = 0;
    std::uint32_t m_backdropId = 0;
    std::int32_t m_layoutWidth = 0;
    std::int32_t m_layoutHeight = 0;

private:
    struct IndexEntry
    {
        std::uint32_t id;
        AcsBlok* block;
    };

    std::vector<IndexEntry>::const_iterator _LowerBound(std::uint32_t id) const;
    AcsBlok* _LoadNew(gui::ResourceArchive* container, std::uint32_t id, std::uint32_t parentId,
                      bool asScreen, bool keepExisting);
    bool _Reload(gui::ResourceArchive* container, AcsBlok* block);
    void _MoveGeneratedAway(AcsBlok* block, std::uint32_t id);
    void _AfterLoad(AcsBlok* block, std::uint32_t parentId);
    void _SetParent(gui::widget::WidgetBase& widget, std::uint32_t parentId);
    AcsBlok* _CollapseCommand(std::unique_ptr<AcsBlok> block, std::uint32_t id);
    void _InsertBeforeTop(AcsBlok* block);
    void _LoadStyles(gui::widget::WidgetBase& widget);
    bool _LinksBack(gui::widget::WidgetBase& widget, std::uint32_t id);
    void _Prepare(gui::widget::WidgetBase& widget);
    void _ReleaseBackdrop();
    bool _DirtyRectOf(gui::widget::WidgetBase& widget, const graphics::ClipRect& parent,
                      graphics::ClipRect clip, std::int32_t dx, std::int32_t dy, graphics::ClipRect& out);
    void _Relayout(gui::widget::WidgetBase& widget);
    void _DeleteBlock(AcsBlok* block);
    std::uint32_t _CloneTree(std::uint32_t templateId, std::uint32_t parentId);
    gui::widget::WidgetBase* _Bind(std::uint32_t templateId, std::uint32_t copyId,
                                   const gui::widget::DataRecord* record, std::int32_t row,
                                   std::int32_t selectedRow, std::uint32_t selectedId,
                                   const common::util::StringTable* table);

    AcsBlok* m_top = nullptr;
    std::int32_t m_memoryTotal = 0;
    std::int32_t m_screenWidth = 0;
    std::int32_t m_screenHeight = 0;
    std::uint8_t m_fullRedraw = 0;
    std::vector<IndexEntry> m_index;
    std::size_t m_indexCapacity = kIndexStep;
    common::setting::ISetting* m_settings = nullptr;

    std::uint32_t m_designLandscape = 0;
    std::uint32_t m_designPortrait = 0;
    std::int32_t m_sizeMode = 0;
    std::map<std::uint32_t, gui::widget::WidgetBase*> m_styles;
    std::vector<std::uint32_t> m_relatedPath;
};
