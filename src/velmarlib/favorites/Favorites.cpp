/*
 * Keeps the favourite categories, each one a file in one folder, plus optional home and work
 * categories that sit in subfolders under fixed indices. The listed categories are sorted by
 * priority and then by name. After the list changes, in Load, Add, RenameCategory and
 * RemoveCategory, rebuildMap renumbers them and rebuilds the name index and the icon-owner table.
 * One instance is published through a global pointer guarded by two function-local locks, and
 * threads other than the model's read icons only through IconLock. Unload and the destructor clear
 * the tables before the categories go, so no table entry outlives its file.
 */
#include "velmarlib/favorites/Favorites.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/DirectoryIterator.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/thread/JobFinishedEvent.h"
#include "libs/common/thread/ScopedLock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmarlib::favorites
{

using common::string::Utf8String;

namespace
{

// The name that switches the application's debug mode on while its category exists.
constexpr const char kDebugCategory[] = "MUX PROBE UP";

// Written only with both Lock and IconLock held, so holding either one is enough to read it.
Favorites* g_instance = nullptr;

common::thread::CriticalSection& Lock()
{
    // Allocated and never deleted, so the lock is never destroyed and can still be taken however
    // late an instance goes.
    static common::thread::CriticalSection* lock = new common::thread::CriticalSection();
    return *lock;
}

// Guards the instance's icons that categories look up from any thread (the default icon and the icon
// map) and, with the instance lock, the instance pointer. It is held only while they are read or
// changed and is taken after the instance lock, never before it: a category made on the import's pool
// thread never waits for a caller that holds the instance lock while it waits for the import.
common::thread::CriticalSection& IconLock()
{
    // Allocated and never deleted, like Lock, so it stays usable for as long as any instance can
    // exist.
    static common::thread::CriticalSection* lock = new common::thread::CriticalSection();
    return *lock;
}

// A category name must stay a file name inside the favourites folder.
bool IsAcceptableName(const Utf8String& name)
{
    const char* text = name.c_str();
    // Rejects empty names, any ':', '/' or '\\', and ".." anywhere, so "a..b" is refused even
    // though it names a plain file.
    return !name.IsEmpty() && std::strpbrk(text, ":/\\") == nullptr && std::strstr(text, "..") == nullptr;
}

// Lower priority sorts first, and name breaks a tie; rebuildMap's stable_sort keeps categories
// with equal keys in list order.
bool CategoryLess(const std::unique_ptr<FavCat>& a, const std::unique_ptr<FavCat>& b)
{
    if (a->GetCatPriority() != b->GetCatPriority())
        return a->GetCatPriority() < b->GetCatPriority();
    return a->GetCatName() < b->GetCatName();
}

} // namespace

Favorites::Favorites(common::setting::ISetting& settings, common::string::BasicStringRef folder,
                     common::eventloop::NotifiedBase* signalOwner)
    : m_folder(folder.view()), m_settings(settings), m_signalOwner(signalOwner),
      m_importQueue(std::make_shared<ImportQueue>()), m_jobFinishedSignal(signalOwner)
{
    // A second Favorites built later replaces the published pointer.
    m_jobFinishedSignal.Connect(this, &Favorites::OnImportJobFinished);
    {
        // The locks are taken in the order Lock, then IconLock, as IconLock's rule requires.
        common::thread::ScopedLock lock(Lock());
        common::thread::ScopedLock icons(IconLock());
        g_instance = this;
    }
    common::file::CreateDirPath(m_folder);
}

Favorites::~Favorites()
{
    // The import is drained and the signals disconnected before the categories are unloaded.
    _DrainImport();
    DisconnectAll();
    common::thread::ScopedLock lock(Lock());
    Unload();
    common::thread::ScopedLock icons(IconLock());
    // Cleared only when the pointer still names this object, because a later instance may have
    // replaced it.
    if (g_instance == this)
        g_instance = nullptr;
}

Favorites* Favorites::GetInstance()
{
    // The returned pointer stays valid only while InstanceLock is held, because the destructor
    // takes that lock before it clears the pointer.
    common::thread::ScopedLock lock(Lock());
    return g_instance;
}

common::thread::CriticalSection& Favorites::InstanceLock()
{
    return Lock();
}

void Favorites::UnloadInstance()
{
    common::thread::ScopedLock lock(Lock());
    if (g_instance != nullptr)
        g_instance->Unload();
}

std::optional<FavIcon> Favorites::GetInstanceDefaultIcon()
{
    common::thread::ScopedLock lock(IconLock());
    if (g_instance == nullptr)
        return std::nullopt;
    // Copied under IconLock, so a caller on any thread gets a whole icon; nullopt when there is no
    // instance.
    return g_instance->m_defaultIcon;
}

std::optional<FavIcon> Favorites::FindInstanceIcon(std::uint32_t ident)
{
    common::thread::ScopedLock lock(IconLock());
    // Copies the icon out under IconLock; nullopt for a missing instance or an unknown ident.
    const FavIcon* icon = g_instance != nullptr ? g_instance->FindIcon(ident) : nullptr;
    if (icon == nullptr)
        return std::nullopt;
    return *icon;
}

std::string Favorites::GetImportFolder() const
{
    // The folder's "Import" subfolder.
    return common::file::MakePath({m_folder, "Import", {}});
}

const FavIcon* Favorites::FindIcon(std::uint32_t ident) const
{
    // Null for an unknown ident; this is an unlocked lookup, and other threads use
    // FindInstanceIcon instead.
    const auto found = m_iconMap.find(ident);
    return found == m_iconMap.end() ? nullptr : &found->second;
}

FavCat* Favorites::GetIconOwner(const std::string& imageName) const
{
    // The category whose file stores an image of that name; null when none does.
    const auto found = m_iconOwners.find(imageName);
    return found == m_iconOwners.end() ? nullptr : found->second;
}

int Favorites::Load()
{
    common::thread::ScopedLock lock(Lock());
    // Only the folder's own files are tried, and a file that does not open as a category is
    // skipped without a log entry.
    for (common::file::DirectoryIterator it(m_folder, "*"); it.IsValid(); it.Next())
    {
        if (it.IsDir())
            continue;
        auto category = std::make_unique<FavCat>();
        if (category->Open(Utf8String(it.GetPath().c_str())))
            _RegisterCategory(std::move(category));
    }
    if (m_categories.empty())
        Add("My POI");
    common::file::CreateDirPath(GetImportFolder());

    // A home or work loaded before goes; the map hears of its marks going.
    for (const FavCat* special : {m_home.get(), m_work.get()})
    {
        // The home and work categories loaded earlier have their marks forgotten before they are
        // replaced.
        if (special != nullptr)
            _ForgetMarks(*special);
    }
    // Loaded from the "home/home" and "work/work" files under the folder; either one stays null
    // when its file is absent or fails to open.
    m_home = _LoadSpecial("home", kCategoryHome, kHomeIndex, "Home favorites failed to load.");
    m_work = _LoadSpecial("work", kCategoryWork, kWorkIndex, "Work favorites failed to load.");

    // The GUI container's icon sets add the default and layer icons; without a container only the
    // icons of the category files are known.
    LoadIconsFromContainer("all", "FAV", kIconSetAll);
    // Icons loaded from the container go into the same icon map as the icons of the category
    // files.
    LoadIconsFromContainer("favorites", "FAV2", kIconSetFavorites);
    for (const auto& [ident, target] :
         {std::pair{kLayerIcon, &m_layerIcon}, std::pair{kDefaultCategoryIcon, &m_defaultIcon}})
    {
        // A missing ident is logged and leaves that icon as it was.
        if (const FavIcon* icon = FindIcon(ident))
            _SetIcon(*target, *icon);
        else
            LOG_ERROR(common::debug::channels::Favorites,
                      "No default icon with ident %08X were found for favorites.") %
                ident;
    }
    _CreateLayer();
    // Sorts and indexes the categories loaded above; the returned count excludes home and work.
    rebuildMap();
    return static_cast<int>(m_categories.size());
}

std::unique_ptr<FavCat> Favorites::_LoadSpecial(const char* sub, std::int32_t kind, std::int32_t index,
                                                const char* failure)
{
    // The subfolder is created even when its file is absent, so a later _SetSpecial can write into
    // it.
    std::string path = common::file::MakePath({m_folder, sub, {}});
    common::file::CreateDirPath(path);
    path = common::file::MakePath({path, sub, {}});
    if (!common::file::Exists(path))
        return nullptr;
    auto category = std::make_unique<FavCat>();
    // Kind and index are set before Open, so the category already carries its fixed index while it
    // opens.
    category->SetKind(kind);
    category->SetIndex(index);
    if (category->Open(Utf8String(path.c_str())))
        return category;
    LOG_ERROR(common::debug::channels::Favorites, "%s") % failure;
    return nullptr;
}

void Favorites::_RegisterCategory(std::unique_ptr<FavCat> category)
{
    for (const FavIcon& icon : category->GetIcons())
    {
        // When two categories share an image name or ident, the later one wins here; rebuildMap
        // rebuilds the owners in sorted order anyway.
        m_iconOwners[icon.imageName.c_str()] = category.get();
        _KeepIcon(icon);
    }
    m_categories.push_back(std::move(category));
}

void Favorites::_SetIcon(FavIcon& entry, const FavIcon& icon)
{
    // Taken because other threads read the default icon through GetInstanceDefaultIcon.
    common::thread::ScopedLock lock(IconLock());
    entry = icon;
}

void Favorites::_KeepIcon(const FavIcon& icon)
{
    common::thread::ScopedLock lock(IconLock());
    // Keyed by ident, so an icon with an ident already known replaces the earlier entry.
    m_iconMap[icon.ident] = icon;
}

void Favorites::rebuildMap()
{
    m_nameIndex.clear();
    m_iconOwners.clear();
    // For example, priorities and names (1, "B"), (0, "Z"), (1, "A") end up as Z, A, B with
    // indices 0, 1 and 2.
    std::stable_sort(m_categories.begin(), m_categories.end(), CategoryLess);
    for (size_t i = 0; i < m_categories.size(); ++i)
    {
        FavCat& category = *m_categories[i];
        m_nameIndex[category.GetCatName()] = static_cast<int>(i);
        // The category's own index must match its slot, because GetCategoryAt and the name index
        // both use that slot.
        category.SetIndex(static_cast<int>(i));
        for (const FavIcon& icon : category.GetIcons())
            m_iconOwners[icon.imageName.c_str()] = &category;
        if (!category.CheckMissingIcon())
        {
            LOG_WARNING(common::debug::channels::Favorites, "Favorites category %s had invalid icon.") %
                category.GetCatName().c_str();
        }
    }
    // Marks are rekeyed after the indices change, since the sort can move any category.
    _RekeyMarks();
    for (FavCat* special : {m_home.get(), m_work.get()})
    {
        if (special == nullptr)
            continue;
        special->CheckMissingIcon();
        special->_LoadIconNames(m_iconOwners);
    }
}

void Favorites::Unload()
{
    common::thread::ScopedLock lock(Lock());
    // The tables refer to the categories: they go with them, so nothing points at a closed file. The
    // map hears of every mark going, on the model's thread, where it listens; unloaded from another
    // thread (the update service's), the marks only go: a mark the map keeps finds its category gone.
    m_nameIndex.clear();
    m_iconOwners.clear();
    // m_modelThread is the thread where the map listens for marks going.
    if (std::this_thread::get_id() == m_modelThread)
        _RemoveCategoryMarks(kAllCategories);
    else
        m_marks.clear();
    // The layer goes before the categories it may refer to.
    m_layer.reset();
    m_categories.clear();
    m_home.reset();
    m_work.reset();
    // A running job cannot be deleted under the pool; it ends at its next step.
    if (m_importRunning)
        m_importJob->Cancel();
}

std::string Favorites::_GetCategoryPath(const Utf8String& name) const
{
    // The name is used as given; IsAcceptableName is what keeps the path inside the folder.
    return common::file::MakePath({m_folder, name.ToStringRef(), {}});
}

bool Favorites::_CanCreateCategoryFile(const Utf8String& name) const
{
    const std::string path = _GetCategoryPath(name);
    // An existing file of that name is either another category's or something else: never replaced.
    if (common::file::Exists(path))
        return false;
    common::file::File probe{common::string::BasicStringRef(path)};
    // Probes by creating the file and removing it again; true only when both steps succeed.
    if (!probe.privOpen(common::file::File::kModeCreate))
        return false;
    return probe.Remove();
}

FavCat* Favorites::Add(const Utf8String& name)
{
    if (!IsAcceptableName(name))
        return nullptr;
    // Debug mode is switched on even when the category already exists or its creation fails later.
    if (name == kDebugCategory)
        m_settings.SetBool("SYSTEM", "DebugMode", true);
    if (FavCat* existing = GetCategory(name))
        return existing;
    if (!_CanCreateCategoryFile(name))
        return nullptr;
    auto category = std::make_unique<FavCat>();
    const std::string path = _GetCategoryPath(name);
    category->SetPath(Utf8String(path.c_str()));
    if (!category->_CreateTables())
    {
        LOG_VARS(common::debug::channels::Favorites, common::debug::LevelError, "New category add failed.",
                 std::string(name.c_str()));
        category.reset();
        // The file did not exist before: what the failed creation left is removed.
        common::file::RemoveFile(path);
        return nullptr;
    }
    FavCat* added = category.get();
    m_categories.push_back(std::move(category));
    // The returned pointer stays valid, but its index is now its sorted position, not the end of
    // the list.
    rebuildMap();
    return added;
}

bool Favorites::RenameCategory(int index, const Utf8String& newName)
{
    FavCat* category = GetCategoryAt(index);
    if (category == nullptr)
        return false;
    // Renaming to the same name succeeds without touching the file.
    if (category->GetCatName() == newName)
        return true;
    // A name taken by any category, home and work included, is refused.
    if (GetCategory(newName) != nullptr)
        return false;
    const bool renamed = category->SetName(newName);
    // Runs even when SetName fails, so the tables always match the names the categories hold.
    rebuildMap();
    return renamed;
}

bool Favorites::RemoveCategory(int index)
{
    std::unique_ptr<FavCat> removed;
    // Valid indices are 0 to count-1 for listed categories, plus kHomeIndex and kWorkIndex;
    // anything else returns false without a change.
    if (index >= 0 && index < GetCategoryCount())
    {
        _ForgetMarks(*m_categories[static_cast<size_t>(index)]);
        removed = std::move(m_categories[static_cast<size_t>(index)]);
        m_categories.erase(m_categories.begin() + index);
    }
    else if (index == kHomeIndex && m_home)
    {
        _ForgetMarks(*m_home);
        removed = std::move(m_home);
    }
    else if (index == kWorkIndex && m_work)
    {
        _ForgetMarks(*m_work);
        removed = std::move(m_work);
    }
    else
    {
        return false;
    }
    // Closed before its file is removed, and its name is read after the close for the debug check.
    removed->Close();
    common::file::RemoveFile(removed->GetPath().ToStringRef());
    if (removed->GetCatName() == kDebugCategory)
        m_settings.SetBool("SYSTEM", "DebugMode", false);
    removed.reset();
    // The remaining categories are renumbered, so indices after the removed one move down by one.
    rebuildMap();
    return true;
}

FavCat* Favorites::GetCategory(const Utf8String& name) const
{
    const int index = GetCategoryIndex(name);
    return index < 0 ? nullptr : GetCategoryAt(index);
}

int Favorites::GetCategoryIndex(const Utf8String& name) const
{
    const auto found = m_nameIndex.find(name);
    // A name-index entry is trusted only inside the list's bounds; otherwise home, then work, are
    // compared by name, and -1 means no match.
    if (found != m_nameIndex.end() && found->second >= 0 && found->second < GetCategoryCount())
        return found->second;
    if (m_home && m_home->GetCatName() == name)
        return m_home->GetIndex();
    if (m_work && m_work->GetCatName() == name)
        return m_work->GetIndex();
    return -1;
}

FavCat* Favorites::GetCategoryAt(int index) const
{
    if (index >= 0 && index < GetCategoryCount())
        return m_categories[static_cast<size_t>(index)].get();
    // Negative special indices reach home and work, which may be null.
    if (index == kHomeIndex)
        return m_home.get();
    if (index == kWorkIndex)
        return m_work.get();
    return nullptr;
}

bool Favorites::FindCategoryAt(int index, FavCat*& category) const
{
    category = GetCategoryAt(index);
    return category != nullptr;
}

void Favorites::SetAllVisible(bool visible)
{
    for (const std::unique_ptr<FavCat>& category : m_categories)
        category->SetVisible(visible);
    // Home and work go through SetCategoryVisible, so their marks are handled; the listed
    // categories only change their flag.
    SetCategoryVisible(kHomeIndex, visible);
    SetCategoryVisible(kWorkIndex, visible);
}

void Favorites::SetAllAudible(bool audible)
{
    for (const std::unique_ptr<FavCat>& category : m_categories)
        category->SetAudible(audible);
    for (const int index : {kHomeIndex, kWorkIndex})
    {
        if (FavCat* category = GetCategoryAt(index))
            category->SetAudible(audible);
    }
}

void Favorites::SetCategoryVisible(int index, bool visible)
{
    FavCat* category = GetCategoryAt(index);
    // No-op when the state already matches or the index is unknown.
    if (category == nullptr || category->IsVisible() == visible)
        return;
    // Shown, the category's points get marks: the marks' area is emptied, so that they are made anew.
    if (visible)
        m_marksArea = {};
    else
        _ForgetMarks(*category);
    category->SetVisible(visible);
}

void Favorites::SetCategoryVoice(int index, std::uint32_t voice)
{
    FavCat* category = nullptr;
    // kAllCategories applies the voice to the listed categories and to home and work; any other
    // index sets only that category, if it exists.
    if (index != kAllCategories)
    {
        if (FindCategoryAt(index, category))
            category->SetVoice(voice);
        return;
    }
    for (const std::unique_ptr<FavCat>& listed : m_categories)
        listed->SetVoice(voice);
    for (const int special : {kHomeIndex, kWorkIndex})
    {
        if (FindCategoryAt(special, category))
            category->SetVoice(voice);
    }
}

bool Favorites::SetHome(const Utf8String& name, const Utf8String& address,
                        velmarlib::geomath::GeoPoint position, std::shared_ptr<FavMark>& mark)
{
    // Home uses the "home" subfolder, the name "Home", a fixed index and its default icon.
    return _SetSpecial(m_home, "home", "Home", kCategoryHome, kHomeIndex, kDefaultHomeIcon, name, address,
                       position, mark);
}

bool Favorites::SetWork(const Utf8String& name, const Utf8String& address,
                        velmarlib::geomath::GeoPoint position, std::shared_ptr<FavMark>& mark)
{
    return _SetSpecial(m_work, "work", "Work", kCategoryWork, kWorkIndex, kDefaultWorkIcon, name, address,
                       position, mark);
}

bool Favorites::SetHome(const Utf8String& name, const Utf8String& address,
                        velmarlib::geomath::GeoPoint position)
{
    std::shared_ptr<FavMark> mark;
    // Convenience overload that drops the mark.
    return SetHome(name, address, position, mark);
}

bool Favorites::SetWork(const Utf8String& name, const Utf8String& address,
                        velmarlib::geomath::GeoPoint position)
{
    std::shared_ptr<FavMark> mark;
    return SetWork(name, address, position, mark);
}

bool Favorites::_SetSpecial(std::unique_ptr<FavCat>& slot, const char* sub, const char* name,
                            std::int32_t kind, std::int32_t index, std::uint32_t icon,
                            const Utf8String& pointName, const Utf8String& address,
                            velmarlib::geomath::GeoPoint position, std::shared_ptr<FavMark>& mark)
{
    // Cleared first, so a failure or a position outside the marks area leaves it empty.
    mark.reset();
    if (!slot)
    {
        // On first use the category file is made at folder/sub/sub; when its tables fail, the slot
        // stays empty.
        const std::string folder = common::file::MakePath({m_folder, sub, {}});
        common::file::CreateDirPath(folder);
        auto category = std::make_unique<FavCat>();
        category->SetPath(Utf8String(common::file::MakePath({folder, sub, {}}).c_str()));
        if (!category->_CreateTables())
            return false;
        category->SetName(name);
        category->SetKind(kind);
        category->SetIndex(index);
        category->SetIconIdent(icon);
        slot = std::move(category);
    }
    FavPoint point;
    // An existing first point is updated in place and keeps its id, so the category holds one
    // point however often it is set.
    if (slot->GetFirstPoint(point))
    {
        point.name = pointName;
        point.address = address;
        point.position = position;
        if (!slot->UpdatePoint(point.id, point))
            return false;
    }
    else
    {
        // Starts from a cleared point, whatever the failed GetFirstPoint left in it.
        point = FavPoint();
        point.name = pointName;
        point.address = address;
        point.position = position;
        if (!slot->GetLastInsertId(point))
            return false;
    }
    // A mark is made only for a visible category whose position lies inside the current marks
    // area.
    if (slot->IsVisible() && m_marksArea.Contains(position))
        mark = _CreateMark(point, true);
    return true;
}

bool Favorites::GetPoint(int index, std::int32_t id, FavPoint& point)
{
    FavCat* category = GetCategoryAt(index);
    // False for an unknown index or id.
    return category != nullptr && category->GetPoint(point, id);
}

void Favorites::DeletePoint(int index, std::int32_t id)
{
    FavPoint point;
    if (!GetPoint(index, id, point))
        return;
    FavCat* category = point.category;
    // Marks go before the point, while its id still names a stored point.
    _ForgetMarks(*category, point.id);
    category->DeletePoint(id);
    if (category->GetKind() == kCategoryHome || category->GetKind() == kCategoryWork)
        RemoveCategory(index);
}

bool Favorites::SetCatIcon(const char* identText, FavCat* category)
{
    if (category == nullptr)
        return false;
    const std::uint32_t ident =
        static_cast<std::uint32_t>(std::strtoul(identText != nullptr ? identText : "", nullptr, 16));
    // Ident 0 changes nothing and still counts as success.
    if (ident == 0)
        return true;
    // The ident is set before the checks below, so even the false returns leave it on the
    // category.
    category->SetIconIdent(ident);
    const FavIcon* icon = FindIcon(ident);
    if (icon == nullptr)
    {
        LOG_ERROR(common::debug::channels::Favorites, "Could not found icon with name %s, ident %08X") %
            identText % ident;
        return false;
    }
    // Only icons stored in category files can be copied; container icons return false here.
    if (icon->set != kIconSetStored)
        return false;
    FavCat* owner = GetIconOwner(icon->imageName.c_str());
    if (owner == nullptr)
        return false;
    if (owner != category)
    {
        const void* bytes = nullptr;
        std::size_t count = 0;
        // An icon owned by another category has its bytes copied into this category's file; a
        // failed read still returns true.
        if (owner->GetIconData(ident, bytes, count))
            category->StoreIcon(icon->imageName, bytes, count);
    }
    return true;
}

} // namespace velmarlib::favorites
