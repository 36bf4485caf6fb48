// The control registry's index and the loading of controls from the GUI resource archive.

#include "libs/gui/widget/ActrlSez.h"

#include "libs/common/debug/Log.h"
#include "libs/gui/resource/ResourceSet.h"
#include "libs/gui/resource/ResourceArchive.h"
#include "libs/gui/widget/ArchiveRecordReader.h"
#include "libs/gui/widget/Background.h"
#include "libs/gui/widget/ListBox.h"
#include "libs/gui/widget/WalkDepth.h"

#include <algorithm>

using gui::widget::WidgetBase;
namespace behaviour = gui::widget::behaviour;

namespace
{
// Returned by GetActive; the destructor clears it only when it points at the registry being
// destroyed.
ActrlSez* g_active = nullptr;

// Passed as the set or variant key to ask for the record that is not tied to one.
constexpr std::int32_t kAnyKey = -1;
} // namespace

AcsBlok::AcsBlok(std::unique_ptr<WidgetBase> w, bool isGenerated)
    : widget(std::move(w)), generated(isGenerated ? 1 : 0)
{
}

AcsBlok::~AcsBlok() = default;

ActrlSez::ActrlSez(common::setting::ISetting* settings) : m_settings(settings)
{
    // The index grows in steps of kIndexStep, tracked by m_indexCapacity in IndexInsert.
    m_index.reserve(kIndexStep);
}

ActrlSez::~ActrlSez()
{
    // The style map holds raw pointers to widgets that the blocks own, so it is emptied before
    // DeleteAll destroys them.
    m_styles.clear();
    DeleteAll();
    if (g_active == this)
        g_active = nullptr;
}

ActrlSez* ActrlSez::GetActive()
{
    return g_active;
}

void ActrlSez::SetActive(ActrlSez* registry)
{
    g_active = registry;
}

// --- index ---

std::vector<ActrlSez::IndexEntry>::const_iterator ActrlSez::_LowerBound(std::uint32_t id) const
{
    // The index is kept sorted by id, ascending, so a binary search gives the first entry not
    // below id.
    return std::lower_bound(m_index.begin(), m_index.end(), id,
                            [](const IndexEntry& entry, std::uint32_t key) { return entry.id < key; });
}

AcsBlok* ActrlSez::Find(std::uint32_t id) const
{
    const auto it = _LowerBound(id);
    return it != m_index.end() && it->id == id ? it->block : nullptr;
}

WidgetBase* ActrlSez::FindWidget(std::uint32_t id) const
{
    // Id 0 never names a control.
    if (id == 0)
        return nullptr;
    const AcsBlok* block = Find(id);
    return block != nullptr ? block->widget.get() : nullptr;
}

void ActrlSez::IndexInsert(std::uint32_t id, AcsBlok* block)
{
    // The const iterator is turned into a mutable one through its offset.
    auto it = m_index.begin() + (_LowerBound(id) - m_index.cbegin());
    if (it != m_index.end() && it->id == id)
    {
        // An id already indexed is repointed, not duplicated; _CollapseCommand relies on this to
        // map many ids to one block.
        it->block = block;
        return;
    }
    // When full, capacity grows by kIndexStep; the insert position is kept as an offset because
    // reserve invalidates iterators.
    if (m_index.size() == m_indexCapacity)
    {
        const std::ptrdiff_t at = it - m_index.begin();
        m_indexCapacity += kIndexStep;
        m_index.reserve(m_indexCapacity);
        it = m_index.begin() + at;
    }
    m_index.insert(it, IndexEntry{id, block});
}

void ActrlSez::IndexRemove(std::uint32_t id)
{
    const auto it = _LowerBound(id);
    if (it != m_index.end() && it->id == id)
        m_index.erase(it);
}

std::uint32_t ActrlSez::AllocTempId() const
{
    // The highest id below 0xFFFFFFFF that has no block: walk the sorted index down from the top.
    std::uint32_t candidate = 0xFFFFFFFE;
    // With ids 0x10, 0xFFFFFFFD and 0xFFFFFFFE indexed, the candidate drops to 0xFFFFFFFD, then
    // 0xFFFFFFFC, and the walk stops at 0x10, giving 0xFFFFFFFC. An entry with a null block counts
    // as free, and 0 is returned when nothing is free; callers treat 0 as failure.
    for (auto it = m_index.rbegin(); it != m_index.rend() && candidate != 0; ++it)
    {
        if (it->id > candidate)
            continue;
        if (it->id < candidate || it->block == nullptr)
            break;
        --candidate;
    }
    return candidate;
}

gui::ResourceArchive* ActrlSez::GetContainer() const
{
    gui::ResourceSet* set = gui::ResourceSet::GetInstance();
    // Null when no resource set is installed or its slot for m_kindTag is empty.
    return set != nullptr ? set->GetContainer(m_kindTag) : nullptr;
}

WidgetBase* ActrlSez::FindStyle(std::uint32_t styleId)
{
    if (styleId == 0)
        return nullptr;
    const auto it = m_styles.find(styleId);
    if (it != m_styles.end())
        return it->second;
    WidgetBase* widget = FindWidget(styleId);
    // Only Background widgets count as styles; a found one is remembered in m_styles.
    if (widget == nullptr || dynamic_cast<gui::widget::Background*>(widget) == nullptr)
        return nullptr;
    m_styles[styleId] = widget;
    return widget;
}

WidgetBase* ActrlSez::LoadStyle(std::uint32_t styleId)
{
    if (WidgetBase* style = FindStyle(styleId))
        return style;
    // An id already held that is not a Background is not loaded again, so the answer is null.
    if (styleId == 0 || Find(styleId) != nullptr)
        return nullptr;
    // keepExisting is true so a block under this id is returned as it is rather than reloaded.
    LoadBlok(GetContainer(), styleId, 0, false, true);
    return FindStyle(styleId);
}

void ActrlSez::_LoadStyles(WidgetBase& widget)
{
    for (std::uint32_t id : {widget.m_colourStyle1, widget.m_colourStyle2})
        LoadStyle(id);
    for (int state = 0; state < 3; ++state)
    {
        if (widget.m_styleId[state] == 0)
            continue;
        WidgetBase* style = LoadStyle(widget.m_styleId[state]);
        // A state's background is replaced only when its style differs from the current one.
        if (style != nullptr && style != widget.GetBackground(state))
            widget.ApplyStyleBackground(state);
    }
}

void ActrlSez::ChangeBlokId(AcsBlok* block, std::uint32_t newId)
{
    WidgetBase& widget = *block->widget;
    const std::uint32_t oldId = widget.m_id;
    // The parent's child list, each child's and each neighbour's parent id all follow the new id,
    // and the id bit is set in the mask.
    if (WidgetBase* parent = FindWidget(widget.m_parentId))
        std::replace(parent->MutableChildren().begin(), parent->MutableChildren().end(), oldId, newId);
    for (std::uint32_t childId : widget.GetChildren())
        if (WidgetBase* child = FindWidget(childId))
            child->m_parentId = newId;
    for (WidgetBase* neighbour : widget.NeighbourWidgets())
        neighbour->m_parentId = newId;
    widget.m_id = newId;
    widget.m_mask |= gui::widget::prop::kId;
}

void ActrlSez::_MoveGeneratedAway(AcsBlok* block, std::uint32_t id)
{
    // When no temporary id is free (0), the block is unindexed but keeps its old id.
    const std::uint32_t temporary = AllocTempId();
    IndexRemove(id);
    if (temporary == 0)
        return;
    ChangeBlokId(block, temporary);
    IndexInsert(temporary, block);
}

void ActrlSez::_SetParent(WidgetBase& widget, std::uint32_t parentId)
{
    // A parent of 0 or the widget's own id leaves the parent unchanged.
    if (parentId != 0 && parentId != widget.m_id)
        widget.m_parentId = parentId;
}

void ActrlSez::_InsertBeforeTop(AcsBlok* block)
{
    if (m_top != nullptr)
        InsertBefore(block, m_top);
    else
        Append(block);
}

void ActrlSez::_DeleteBlock(AcsBlok* block)
{
    WidgetBase* widget = block->widget.get();
    std::erase_if(m_styles, [widget](const auto& entry) { return entry.second == widget; });
    // Style entries pointing at the widget go first, and m_top moves on if it is this block, since
    // both would otherwise keep pointing at the deleted block.
    if (m_top == block)
        m_top = block->Next();
    Remove(block, true);
}

// The type-specific step of loading: styles, "INI:" texts, resources and a text box's text.
void ActrlSez::_Prepare(WidgetBase& widget)
{
    // Styles come before resources, and a text box's text is rebuilt only when its text is not
    // bound.
    _LoadStyles(widget);
    ResolveIniText(widget);
    widget.LoadResources(m_kindTag);
    if (widget.m_type == gui::widget::kTypeTextBox && !(widget.m_binding & gui::widget::bind::kText))
        widget.RebuildText();
}

bool ActrlSez::_Reload(gui::ResourceArchive* container, AcsBlok* block)
{
    WidgetBase& widget = *block->widget;
    const std::uint32_t id = widget.m_id;
    // The widget is rebuilt from nothing: the generic record (or the set's) as the base, then the
    // current screen's variant loaded over it with Load(reader, false). The id is put back after
    // the base load because the record may carry another.
    widget.Clear();
    widget.Init();
    if (!container->SeekEntry(static_cast<std::int32_t>(id), kAnyKey, kAnyKey) &&
        !container->SeekEntry(static_cast<std::int32_t>(id), m_setId, kAnyKey))
        return false;
    gui::widget::ArchiveRecordReader reader(*container);
    widget.Load(reader, true);
    widget.m_id = id;
    if (container->SeekEntry(static_cast<std::int32_t>(id), m_setId,
                             static_cast<std::int32_t>(m_currentScreen)))
        widget.Load(reader, false);
    return true;
}

AcsBlok* ActrlSez::LoadBlok(gui::ResourceArchive* container, std::uint32_t id, std::uint32_t parentId,
                            bool asScreen, bool keepExisting)
{
    if (container == nullptr || id == 0)
        return nullptr;
    gui::widget::WalkDepth depth;
    // When the depth guard reports false, nothing is loaded.
    if (!depth)
        return nullptr;
    AcsBlok* block = Find(id);
    // Only a block read from the archive is reused; a generated block under this id is moved to a
    // temporary id and the archive's control loaded in its place.
    if (block != nullptr && !block->generated)
    {
        if (keepExisting)
            return block;
        WidgetBase& widget = *block->widget;
        // A command id maps to the shared command block, which is returned untouched.
        if (widget.m_flags & behaviour::kCommand)
            return block;
        // A dialog is moved to the tail. When it already sits at or after m_top, the loop meets
        // its id and null is returned without moving it.
        if (widget.IsDialog())
        {
            if (m_top == nullptr)
            {
                Remove(block, false);
                Append(block);
            }
            else if (block != GetTail())
            {
                for (AcsBlok* p = m_top; p != nullptr; p = p->Next())
                    if (p->widget->m_id == widget.m_id)
                        return nullptr;
                Remove(block, false);
                Append(block);
            }
            widget.MarkRedraw();
            _SetParent(widget, parentId);
            return block;
        }
        widget.UpdateMemory();
        // The flags are saved across the reload so the flags held before it survive.
        const std::uint32_t flags = widget.m_flags;
        if (block->loadedFor != static_cast<std::int32_t>(m_currentScreen))
        {
            // A control whose records are gone is dropped from the index and deleted.
            if (!_Reload(container, block))
            {
                IndexRemove(id);
                _DeleteBlock(block);
                return nullptr;
            }
            block->loadedFor = static_cast<std::int32_t>(m_currentScreen);
        }
        widget.m_flags = flags;
        _Prepare(widget);
        widget.MarkRedraw();
        _SetParent(widget, parentId);
        widget.UpdateMemory();
        return block;
    }
    if (block != nullptr)
        _MoveGeneratedAway(block, id);
    return _LoadNew(container, id, parentId, asScreen, keepExisting);
}

AcsBlok* ActrlSez::_LoadNew(gui::ResourceArchive* container, std::uint32_t id, std::uint32_t parentId,
                            bool asScreen, bool keepExisting)
{
    // Ids above 0x7FFFFFFF become negative keys in this cast.
    const auto ident = static_cast<std::int32_t>(id);
    // A screen prefers the record of the set in use, any other control the generic record; each falls
    // back to the other.
    const bool found =
        asScreen
            ? container->SeekEntry(ident, m_setId, kAnyKey) || container->SeekEntry(ident, kAnyKey, kAnyKey)
            : container->SeekEntry(ident, kAnyKey, kAnyKey) || container->SeekEntry(ident, m_setId, kAnyKey);
    if (!found)
        return nullptr;
    // The type is peeked without moving the readers, so Load below reads the record from its
    // start; an unknown type gives null.
    std::unique_ptr<WidgetBase> made = WidgetBase::Create(container->PeekWidgetType());
    if (!made)
        return nullptr;
    gui::widget::ArchiveRecordReader reader(*container);
    made->Load(reader, true);
    // The index key is the id asked for, whatever the record says.
    made->m_id = id;
    auto owned = std::make_unique<AcsBlok>(std::move(made));
    WidgetBase& widget = *owned->widget;
    if (widget.m_flags & (behaviour::kCommand | behaviour::kDialog))
    {
        // Command and dialog controls skip the screen variant and are marked with -1.
        owned->loadedFor = -1;
    }
    else
    {
        if (container->SeekEntry(ident, m_setId, static_cast<std::int32_t>(m_currentScreen)))
            widget.Load(reader, false);
        owned->loadedFor = static_cast<std::int32_t>(m_currentScreen);
    }
    if (widget.m_flags & behaviour::kCommand)
        return _CollapseCommand(std::move(owned), id);

    AcsBlok* block = owned.release();
    // A screen loaded without keepExisting goes at the end; any other control goes before m_top.
    if (m_top == nullptr || (asScreen && !keepExisting))
        Append(block);
    else
        InsertBefore(block, m_top);
    _SetParent(widget, parentId);
    IndexInsert(id, block);
    _Prepare(widget);
    widget.UpdateMemory();
    widget.MarkRedraw();
    return block;
}

AcsBlok* ActrlSez::_CollapseCommand(std::unique_ptr<AcsBlok> block, std::uint32_t id)
{
    // The first command control becomes the shared block, renamed kCommandBlockId, set to the
    // command type and put first. Each later one only adds a frame-triggered action with its id,
    // and its own block is destroyed on return. Either way its id is indexed to the shared block.
    AcsBlok* shared = Find(kCommandBlockId);
    if (shared != nullptr)
    {
        shared->widget->AddAction(id, gui::widget::kTriggerFrame, 0);
    }
    else
    {
        shared = block.release();
        shared->widget->m_id = kCommandBlockId;
        shared->widget->SetType(gui::widget::kTypeCommand);
        Prepend(shared);
        IndexInsert(kCommandBlockId, shared);
    }
    IndexInsert(id, shared);
    shared->widget->UpdateMemory();
    return shared;
}

AcsBlok* ActrlSez::LoadBase(gui::ResourceArchive* container, std::uint32_t id)
{
    AcsBlok* block = Find(id);
    // A block already read from the archive is returned, even when fully loaded rather than loaded
    // by header only.
    if (block != nullptr && !block->generated)
        return block;
    if (block != nullptr)
        _MoveGeneratedAway(block, id);
    if (container == nullptr || id == 0 ||
        !container->SeekEntry(static_cast<std::int32_t>(id), kAnyKey, kAnyKey))
        return nullptr;
    std::unique_ptr<WidgetBase> made = WidgetBase::Create(container->PeekWidgetType());
    if (!made)
        return nullptr;
    gui::widget::ArchiveRecordReader reader(*container);
    // Only the header is read: no screen variant, styles or resources, and the block is marked -1.
    made->LoadHeader(reader);
    made->m_id = id;
    block = new AcsBlok(std::move(made));
    block->loadedFor = -1;
    Append(block);
    IndexInsert(id, block);
    return block;
}

bool ActrlSez::_LinksBack(WidgetBase& widget, std::uint32_t id)
{
    // m_relatedPath holds the ids of the controls whose LoadRelated calls are still running above
    // this one.
    if (std::find(m_relatedPath.begin(), m_relatedPath.end(), id) == m_relatedPath.end())
        return false;
    LOG_ERROR(common::debug::channels::Dialogs, "Control 0x%X links back to 0x%X above it: link dropped") %
        widget.m_id % id;
    return true;
}

void ActrlSez::LoadRelated(gui::ResourceArchive* container, AcsBlok* block)
{
    if (block == nullptr || block->generated)
        return;
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    WidgetBase& widget = *block->widget;
    // The controls being loaded above this one: a link back to one of them would make the tree loop.
    m_relatedPath.push_back(widget.m_id);
    // A disabled control passes kDisabled on to the neighbours and children it loads.
    const bool disabled = widget.IsDisabled();
    for (std::uint32_t* link : {&widget.m_neighbour1, &widget.m_neighbour2})
    {
        if (*link == 0)
            continue;
        if (_LinksBack(widget, *link))
        {
            *link = 0;
            continue;
        }
        AcsBlok* neighbour = LoadBlok(container, *link, widget.m_id, false, false);
        if (neighbour != nullptr && disabled)
            neighbour->widget->m_flags |= behaviour::kDisabled;
    }
    auto* list = dynamic_cast<gui::widget::ListBox*>(&widget);
    if (list != nullptr && list->m_rowTemplate != 0 && !_LinksBack(widget, list->m_rowTemplate))
    {
        // A list's row template is loaded, along with the controls related to it, after the list
        // is reset.
        list->Reset(true, false);
        LoadRelated(container, LoadBlok(container, list->m_rowTemplate, widget.m_id, false, false));
    }
    if (widget.GetActionCount() != 0)
        LoadActionTargets(container, block, widget.m_parentId);
    if ((widget.m_flags & behaviour::kHasChildren) && (list == nullptr || list->m_rowsAreChildren))
    {
        const std::vector<std::uint32_t> children =
            widget.m_type == gui::widget::kTypeSelector
                ? std::vector<std::uint32_t>(widget.GetChildren().begin(), widget.GetChildren().end())
                : widget.VisibleChildIds();
        for (std::uint32_t childId : children)
        {
            if (childId == 0)
                continue;
            if (_LinksBack(widget, childId))
            {
                // A child that links back is removed from the child list.
                widget.RemoveChild(childId);
                continue;
            }
            AcsBlok* child = LoadBlok(container, childId, widget.m_id, false, false);
            if (child == nullptr)
                continue;
            if (disabled)
                child->widget->m_flags |= behaviour::kDisabled;
            LoadRelated(container, child);
        }
    }
    // The push above comes after both early returns, so the path stays balanced.
    m_relatedPath.pop_back();
}

void ActrlSez::LoadActionTargets(gui::ResourceArchive* container, AcsBlok* block, std::uint32_t parentId)
{
    if (block == nullptr)
        return;
    gui::widget::WalkDepth depth;
    if (!depth)
        return;
    // Loading a command control adds an action to the shared command block: work on a copy.
    const WidgetBase& widget = *block->widget;
    // The targets and every argument of each action are gathered; ids of 0 are skipped below.
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < widget.GetActionCount(); ++i)
    {
        ids.push_back(widget.GetActionTarget(i));
        for (std::uint32_t argument : widget.GetActionArguments(i))
            ids.push_back(argument);
    }
    for (std::uint32_t id : ids)
    {
        if (id == 0)
            continue;
        // keepExisting is true, so targets already held are not reloaded; macro targets with
        // actions are walked in turn, and a target that is this block is skipped.
        AcsBlok* target = LoadBlok(container, id, parentId, false, true);
        if (target == nullptr || target == block)
            continue;
        const std::int32_t type = target->widget->m_type;
        if ((type == gui::widget::kTypeMacro || type == gui::widget::kTypeMacro23) &&
            target->widget->GetActionCount() != 0)
            LoadActionTargets(container, target, parentId);
    }
}

AcsBlok* ActrlSez::LoadWithRelated(std::uint32_t id, std::uint32_t parentId)
{
    gui::ResourceArchive* container = GetContainer();
    // The related controls are loaded only when the control itself loaded.
    AcsBlok* block = LoadBlok(container, id, parentId, false, false);
    if (block != nullptr)
        LoadRelated(container, block);
    return block;
}

void ActrlSez::LoadNeighbours(WidgetBase& widget)
{
    gui::ResourceArchive* container = GetContainer();
    for (std::uint32_t neighbourId : {widget.m_neighbour1, widget.m_neighbour2})
        if (neighbourId != 0 && Find(neighbourId) == nullptr)
            LoadBlok(container, neighbourId, widget.m_id, false, false);
    if (widget.NeedsResources())
        widget.LoadResources(m_kindTag);
}

AcsBlok* ActrlSez::Get(std::uint32_t id, std::uint32_t parentId, bool withTargets)
{
    gui::ResourceArchive* container = GetContainer();
    AcsBlok* block = Find(id);
    // A block already held is returned without any reload; its action targets are loaded with the
    // widget's own id as parent.
    if (block == nullptr)
        block = LoadBlok(container, id, parentId, false, false);
    if (block != nullptr && withTargets)
        LoadActionTargets(container, block, block->widget->m_id);
    return block;
}

AcsBlok* ActrlSez::CreateBlok(std::int32_t type)
{
    // Generated blocks take a temporary id from the top of the id range, have no parent, go before
    // m_top and carry the id bit in their mask.
    const std::uint32_t id = AllocTempId();
    if (id == 0)
        return nullptr;
    std::unique_ptr<WidgetBase> made = WidgetBase::Create(type);
    if (!made)
        return nullptr;
    auto* block = new AcsBlok(std::move(made), true);
    _InsertBeforeTop(block);
    WidgetBase& widget = *block->widget;
    widget.m_id = id;
    widget.m_mask |= gui::widget::prop::kId;
    widget.m_parentId = 0;
    IndexInsert(id, block);
    widget.UpdateMemory();
    return block;
}
