#pragma once

#include "libs/common/eventloop/ListenerBase.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/setting/ISetting.h"
#include "libs/common/string/BasicStringRef.h"
#include "libs/common/string/Utf8String.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/common/ui/IMapModel.h"
#include "libs/common/ui/IModel.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/FavIcon.h"
#include "velmarlib/favorites/FavPoint.h"
#include "velmarlib/favorites/FavoritesImportJob.h"
#include "velmarlib/favorites/MapLink.h"
#include "libs/geomath/BoundingBox.h"
#include "libs/gui/graphic/ExternalImageLoader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace common::eventloop
{
class NotifiedBase;
}
namespace common::thread
{
class JobFinishedEvent;
}
namespace common::util
{
class StringTable;
}

class MarkBase;

namespace velmarlib::favorites
{

class FavImportProgressEvent;
class FavMark;

// The favourites' layer on the map: its key, names and icon.
struct MapLayerInfo
{
    std::int32_t values[3] = {0, 0, 200};
    common::string::Utf8String key = "favorites";
    common::string::Utf8String displayName = "favorites";
    common::string::Utf8String iconName;
    bool hasSize = false;
    std::uint32_t iconWidth = 0;
    std::uint32_t iconHeight = 0;
    // Items a map view may show with the layer; the favourites keep their marks themselves, so it
    // stays empty.
    std::vector<std::shared_ptr<common::ui::IMapItem>> items;
};

// The user's favourites: one category file per category in a folder, plus the home and the work
// category in the subfolders "home" and "work". Categories are named by list index (sorted by
// priority, then name; 253 is home, 254 work) and by name.
//
// Each construction makes the new object the process-wide instance, and its destruction clears it.
// The model itself takes no lock and is used by one thread at a time; the update service reaches the
// instance from its own thread to let go of every file (UnloadInstance). The instance pointer, Load,
// Unload and destruction therefore run under one process-wide lock, which a caller holds with
// InstanceLock() for as long as it uses an instance that such a call could reach. The icons that
// categories look up through the instance from any thread (GetInstanceDefaultIcon, FindInstanceIcon)
// have a lock of their own, held only for the lookup: a category made by the import never waits for the
// instance lock.
//
// Point files are imported on a pool thread (StartImport). Everything the import tells the model is
// posted to the model's thread, given to the constructor, and handled there under the instance lock:
// without a thread the import does not start. Such a model is made, used and destroyed on its thread.
class Favorites : public common::eventloop::ListenerBase,
                  public common::ui::IMapModel,
                  public common::ui::IModel,
                  public velmarlib::graphic::ExternalImageLoader
{
public:
    // The GUI container of the favourites' icons and the roots of its two icon sets.
    static constexpr std::uint32_t kIconContainerTag = 0x11A40CF4;
    static constexpr std::uint32_t kIconSetRootSeed = 0x87C7B627;
    // Results, box margin, stretch length and time budget of the search along a route.
    static constexpr int kNearbyLimit = 32;
    static constexpr std::int32_t kNearbyMargin = 1500;
    static constexpr std::int32_t kStretchLength = 2500;
    static constexpr std::uint32_t kNearbyBudgetMs = 8000;

    // Creates the folder with its missing parents. signalOwner is the model's thread, which receives
    // the import's events; null for a model that imports nothing.
    Favorites(common::setting::ISetting& settings, common::string::BasicStringRef folder,
              common::eventloop::NotifiedBase* signalOwner = nullptr);
    ~Favorites() override;

    // Opens every file of the folder as a category (a file that does not open is skipped), adds "My
    // POI" when none opened, and opens home and work; returns the number of list categories.
    int Load();
    // Closes every category, home and work included, and cancels a running import; afterwards no
    // category file is open and no lookup finds a category until the next Load.
    void Unload();
    // Sorts the categories, numbers them and rebuilds the name and icon tables.
    void rebuildMap();
    void _RegisterCategory(std::unique_ptr<FavCat> category);

    // The category of that name, created in the folder when there is none. Names with ':', a path
    // separator or "..", and names of files that exist already without being categories, are
    // refused: null.
    FavCat* Add(const common::string::Utf8String& name);
    bool RenameCategory(int index, const common::string::Utf8String& newName);
    // Closes the category and deletes its file.
    bool RemoveCategory(int index);
    FavCat* GetCategory(const common::string::Utf8String& name) const;
    int GetCategoryIndex(const common::string::Utf8String& name) const;
    FavCat* GetCategoryAt(int index) const;
    bool FindCategoryAt(int index, FavCat*& category) const;
    int GetCategoryCount() const { return static_cast<int>(m_categories.size()); }

    void SetAllVisible(bool visible);
    void SetAllAudible(bool audible);
    void SetCategoryVisible(int index, bool visible);
    // Index 255 sets the voice of every category, home and work included.
    void SetCategoryVoice(int index, std::uint32_t voice);

    // Stores the one point of the home (work) category, creating the category when needed. When the
    // category is shown and the marks' area holds the point, its mark is made anew and handed back
    // (empty when the map does not take it, or no mark is made).
    bool SetHome(const common::string::Utf8String& name, const common::string::Utf8String& address,
                 velmarlib::geomath::GeoPoint position, std::shared_ptr<FavMark>& mark);
    bool SetWork(const common::string::Utf8String& name, const common::string::Utf8String& address,
                 velmarlib::geomath::GeoPoint position, std::shared_ptr<FavMark>& mark);
    // The same, for a caller that wants no mark back.
    bool SetHome(const common::string::Utf8String& name, const common::string::Utf8String& address,
                 velmarlib::geomath::GeoPoint position);
    bool SetWork(const common::string::Utf8String& name, const common::string::Utf8String& address,
                 velmarlib::geomath::GeoPoint position);

    bool GetPoint(int index, std::int32_t id, FavPoint& point);
    // Deletes the point; home and work go with their only point.
    void DeletePoint(int index, std::int32_t id);

    // Gives the category the icon of the hexadecimal ident, copying a picture stored in another
    // category's file. False for an unknown ident or one whose picture cannot be copied.
    bool SetCatIcon(const char* identText, FavCat* category);

    const std::string& GetFolder() const { return m_folder; }
    std::string GetImportFolder() const;

    // --- import ---

    // The files of the import folder offered for import: column 0 the file name, column 2 "1" for a
    // file chosen for import.
    void SetImportFileTable(std::shared_ptr<common::util::StringTable> table)
    {
        m_importFiles = std::move(table);
    }
    const std::shared_ptr<common::util::StringTable>& GetImportFileTable() const { return m_importFiles; }
    // Imports the chosen files into new categories on a pool thread. Refused (logged) while an import
    // runs, without a thread of the model or without the pool.
    void _StartImport();
    void CancelImport();
    bool IsImportRunning() const { return m_importRunning; }
    // "Finished." once every byte is imported (or nothing is queued), else the current file's name,
    // or "Importing..." before the first file; translated when a translation domain is installed.
    std::string GetImportStatusText() const;
    // Per cent of the queued bytes imported, 0 to 100; 100 when nothing is queued.
    int GetImportProgress() const;
    // The property change reported to the model's listeners when an import has ended.
    static constexpr std::uint32_t kImportFinishedProperty = 0x3CA46098;
    void OnFavImportProgressEvent(FavImportProgressEvent* event);
    void OnImportJobFinished(common::thread::JobFinishedEvent* event);
    const FavIcon& GetDefaultIcon() const { return m_defaultIcon; }
    const FavIcon& GetLayerIcon() const { return m_layerIcon; }
    // The known icon of that ident, or null.
    const FavIcon* FindIcon(std::uint32_t ident) const;
    // The category whose images table holds the image name (null for none or an icon of the GUI
    // container).
    FavCat* GetIconOwner(const std::string& imageName) const;

    // --- the map layer, container icons, marks and nearby points ---

    bool _CreateLayer();
    const MapLayerInfo* GetLayer() const { return m_layer.get(); }
    // Loads the icons of one set of the GUI icon container; false when an icon widget failed to load.
    bool LoadIconsFromContainer(const char* setName, const char* prefix, std::int32_t setNumber);
    std::unique_ptr<graphics::Bitmap> LoadImage(const std::string& name) override;
    static std::unique_ptr<graphics::Bitmap> LoadImageFile(const std::string& name);
    bool GetIconList(std::vector<FavIcon>& list) const;
    common::string::Utf8String GetIconName(std::uint32_t ident) const;
    std::shared_ptr<FavMark> _CreateMark(const FavPoint& record, bool replace);
    void _RemoveCategoryMarks(int index);
    std::size_t GetMarkCount() const { return m_marks.size(); }
    // The points of one category (or 255: all list categories) near the centre, or in the box of the
    // two points; a start time (ms of GetTickCount) bounds the search over all categories to 8 s.
    int GetPointsAround(velmarlib::geomath::GeoPoint centre, velmarlib::geomath::GeoPoint first,
                        velmarlib::geomath::GeoPoint second, std::vector<NearbyPoint>& results,
                        const common::string::Utf8String& search, std::set<std::uint32_t>& seen, int limit,
                        int index, std::int64_t start);
    // The points near a route from one of its points on, stretch by stretch, up to 32.
    void _CollectNearbyPoints(std::uint32_t position, std::uint32_t pointCount,
                              const velmarlib::geomath::GeoPoint* points,
                              const common::string::Utf8String& search, int index,
                              std::vector<NearbyPoint>& results);
    // "[distance unit]", the category's name, then the address (or the comments).
    common::string::Utf8String _FormatPointLabel(const FavPoint& record, std::int32_t distance,
                                                 const FavCat* category) const;
    // Shows the standard arrow cursor (after the wait cursor of a blocking action).
    static void RestoreArrowCursor();
    // 0 metric (the default), 1 miles and yards, 2 miles and feet; one value for the process.
    static void SetDistanceUnits(int units);
    static int GetDistanceUnits();

    void SetMapLink(FavoritesMapLink* link) { m_mapLink = link; }
    void SetTargetHolder(NavigationTargetHolder* holder) { m_targetHolder = holder; }
    const velmarlib::geomath::BoundingBox& GetMarksArea() const { return m_marksArea; }
    void SetMarksArea(const velmarlib::geomath::BoundingBox& area) { m_marksArea = area; }

    // --- the property table (the GUI reaches the model's actions by name hash) ---

    const common::ui::PropertyTable& GetProperties() const override;
    common::string::Utf8String GetPointName(std::int32_t uid);
    std::shared_ptr<common::util::StringTable> GetCategoryIconList();
    std::shared_ptr<common::util::StringTable> GetCategoryList();
    std::shared_ptr<common::util::StringTable> GetCategoryListWithHomeWork();
    std::shared_ptr<common::util::StringTable> GetSoundList();
    std::shared_ptr<common::util::StringTable> GetImportFileList();
    std::shared_ptr<common::util::StringTable> GetNearbyPoints(std::string_view categoryText,
                                                               std::string_view search);
    // Stores the navigation target as the home or work favourite.
    void StoreCurrentAsHome();
    void StoreCurrentAsWork();
    void SelectPointAsTarget();
    // Hands the point to navigation as its target; nothing without a target holder or point.
    void PointAsTarget(int index, std::int32_t id);
    void FirstPointAsTarget(int index);
    // Deletes the point that is the navigation target.
    void DeleteTargetPoint();

    // The process-wide instance, or null. Use it only while holding InstanceLock().
    static Favorites* GetInstance();
    static common::thread::CriticalSection& InstanceLock();
    // Unloads the instance, when there is one; for callers on other threads.
    static void UnloadInstance();
    // Copies of the instance's default icon and of its icon of an ident; none without an instance.
    static std::optional<FavIcon> GetInstanceDefaultIcon();
    static std::optional<FavIcon> FindInstanceIcon(std::uint32_t ident);

private:
    // Compares names by their UTF-16 code units.
    struct NameLess
    {
        bool operator()(const common::string::Utf8String& a, const common::string::Utf8String& b) const
        {
            return a.Compare(b) < 0;
        }
    };

    std::string _GetCategoryPath(const common::string::Utf8String& name) const;
    // False when a file of that name exists or cannot be created and deleted again.
    bool _CanCreateCategoryFile(const common::string::Utf8String& name) const;
    // Opens folder/<sub>/<sub> as home or work; null (and an error logged) when it does not open.
    std::unique_ptr<FavCat> _LoadSpecial(const char* sub, std::int32_t kind, std::int32_t index,
                                         const char* failure);
    bool _SetSpecial(std::unique_ptr<FavCat>& slot, const char* sub, const char* name, std::int32_t kind,
                     std::int32_t index, std::uint32_t icon, const common::string::Utf8String& pointName,
                     const common::string::Utf8String& address, velmarlib::geomath::GeoPoint position,
                     std::shared_ptr<FavMark>& mark);
    // Announces and forgets the map marks of the category's points (of one point when an id is given),
    // found by the category they belong to, whatever index it had when they were made.
    void _ForgetMarks(const FavCat& category, std::optional<std::int32_t> pointId = std::nullopt);
    // Keys every mark by its point's uid with its category's present index.
    void _RekeyMarks();
    // True when a category has the name or the folder a file of it.
    bool _IsNameTaken(const std::string& name) const;
    // Moves an imported category from the temporary folder into the folder and registers it.
    void _AdoptImported(std::unique_ptr<FavCat> category);
    // Waits on the model's thread until the running import has ended.
    void _DrainImport();
    // Change what other threads may look up: the default icon (or the layer's), and the icon map by
    // the icon's ident.
    static void _SetIcon(FavIcon& entry, const FavIcon& icon);
    void _KeepIcon(const FavIcon& icon);

    std::unique_ptr<FavCat> m_home;
    std::unique_ptr<FavCat> m_work;
    std::string m_folder;
    std::map<common::string::Utf8String, int, NameLess> m_nameIndex;
    std::map<std::string, FavCat*> m_iconOwners;
    // Map marks of shown points by uid.
    std::map<std::uint32_t, std::shared_ptr<common::ui::IMapItem>> m_marks;
    velmarlib::geomath::BoundingBox m_marksArea;
    std::unique_ptr<MapLayerInfo> m_layer;
    FavoritesMapLink* m_mapLink = nullptr;
    NavigationTargetHolder* m_targetHolder = nullptr;
    std::vector<std::unique_ptr<FavCat>> m_categories;
    FavIcon m_defaultIcon;
    FavIcon m_layerIcon;
    std::map<std::uint32_t, FavIcon> m_iconMap;
    common::setting::ISetting& m_settings;

    common::eventloop::NotifiedBase* const m_signalOwner;
    const std::thread::id m_modelThread = std::this_thread::get_id();
    // Import progress: the current file's size and bytes done, all queued bytes and those done.
    std::uint64_t m_importFileSize = 0;
    std::uint64_t m_importFileDone = 0;
    std::uint64_t m_importTotal = 0;
    std::uint64_t m_importDone = 0;
    common::string::Utf8String m_importPath;
    std::shared_ptr<ImportQueue> m_importQueue;
    // The running import, owned by the pool and then by its end event; set only while it runs.
    FavoritesImportJob* m_importJob = nullptr;
    bool m_importRunning = false;
    common::eventloop::Signal m_jobFinishedSignal;
    std::shared_ptr<common::util::StringTable> m_importFiles;
};

} // namespace velmarlib::favorites
