#pragma once

#include "libs/common/eventloop/Signal.h"
#include "libs/common/string/Utf8String.h"
#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Connection.h"
#include "velmarlib/favorites/FavIcon.h"
#include "velmarlib/favorites/FavPoint.h"
#include "libs/geomath/BoundingBox.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace graphics
{
class Bitmap;
}
namespace common::file
{
class File;
}

namespace velmarlib::favorites
{

// Category kinds.
constexpr std::int32_t kCategoryOrdinary = 0;
constexpr std::int32_t kCategoryHome = 1;
constexpr std::int32_t kCategoryWork = 2;

// List indexes with a fixed meaning.
constexpr std::int32_t kHomeIndex = 253;
constexpr std::int32_t kWorkIndex = 254;
constexpr std::int32_t kAllCategories = 255;

// The schema version stamped into every category file.
constexpr int kCategoryFileVersion = 4;

// The warning sound that a stored voice of 0 stands for.
constexpr std::uint32_t kDefaultVoice = 0xABD37768;
// The warning sound of an imported category.
constexpr std::uint32_t kImportVoice = 0x7858804A;

// One favourites category: an SQLite file with its settings (table opt, one row), its points (table
// fav) and its icons (table images). The object keeps the settings and the icon list in memory and a
// few prepared statements that the frequent queries reuse.
//
// Used by one thread at a time; only the importing flag may be cleared from another thread.
class FavCat : public data::sqlite::Connection
{
public:
    FavCat();
    // A category that an import fills: its progress signal belongs to the owner's thread (null: its
    // events are delivered at once), and its warning sound is kImportVoice.
    explicit FavCat(common::eventloop::NotifiedBase* owner);
    ~FavCat() override;

    // Destroys a category object, closing its file (null does nothing).
    static void Delete(FavCat* category);

    // --- the file ---

    // Opens an existing category file and loads its settings and icon list, upgrading an older
    // schema. A missing file, a database without table fav and a file whose settings cannot be read
    // are refused without being changed.
    bool Open(const common::string::Utf8String& path);
    // Creates (or re-creates, dropping what it held) the file at the current path with empty tables,
    // named after the file.
    bool _CreateTables();
    bool _Upgrade(int storedVersion);
    bool _SetUserVersion();
    // Finalizes the cached statements and closes the database.
    bool Close();

    // Renames the category and moves its file to the search form of the name in the same folder. A
    // name with a path separator, or whose file would replace another file, is refused; a move that
    // fails leaves the category open under its old name and file. Home and work keep their files, in
    // which the next load finds them: only their name changes. True when the category has the name
    // afterwards.
    bool SetName(const common::string::Utf8String& name);
    bool SetIconIdent(std::uint32_t ident);
    void SetVisible(bool visible);
    void SetAudible(bool audible);
    void SetVoice(std::uint32_t voice);

    // The name to show: supplier and area for a map POI category, translated for home, work and
    // "My POI".
    common::string::Utf8String GetDisplayName() const;

    // --- points (table fav) ---

    // Reads point `id`. A non-empty highlight text found in the name (both compared in search form)
    // is enclosed in code point 1 on both sides.
    bool GetPoint(FavPoint& point, std::int32_t id, const common::string::Utf8String* highlight = nullptr);
    bool GetFirstPoint(FavPoint& point);
    // Points whose search name contains the text in search form; every point for an empty text.
    int CountMatching(const common::string::Utf8String& text);
    // Refuses a point with a negative x. The statement stays prepared: imports insert many points.
    bool InsertPoint(const FavPoint& point);
    // InsertPoint, then the new row id and this category into the record.
    bool GetLastInsertId(FavPoint& point);
    // Refuses a point with a negative x.
    bool UpdatePoint(std::int32_t id, const FavPoint& point);
    bool DeletePoint(std::int32_t id);
    // Appends the points inside the box (search text: only those whose search name contains it) to
    // the results, skipping and then recording uids of the seen-set, at most `limit` rows read; then
    // measures every result's distance from the centre and sorts the whole list by it. A box reaching
    // past the antimeridian also finds the points one turn round. Returns the number appended.
    int GetPointsInBox(std::set<std::uint32_t>* seen, const common::string::Utf8String& search,
                       velmarlib::geomath::GeoPoint centre, const velmarlib::geomath::BoundingBox& box,
                       std::vector<NearbyPoint>& results, int limit);
    int _QueryBox(std::set<std::uint32_t>* seen, const common::string::Utf8String& search,
                  const velmarlib::geomath::BoundingBox& box, std::vector<NearbyPoint>& results, int limit);

    // --- icons (table images) ---

    bool _LoadIconList();
    // Enters the image names of this file's icons with this category; returns how many were new.
    int _LoadIconNames(std::map<std::string, FavCat*>& owners);
    bool _FindIcon(std::uint32_t ident, std::int32_t& rowId) const;
    bool _FindIconIdByName(const common::string::Utf8String& name, std::int32_t& rowId);
    // The bytes stay valid until the next read of an icon or the closing of the category.
    bool _ReadIconBlob(std::int32_t rowId, const void*& bytes, std::size_t& count);
    bool GetIconData(std::uint32_t ident, const void*& bytes, std::size_t& count);
    // Stores the bytes under the name (or, for an empty name, under "<category>_<date>_<time>"),
    // replacing the bytes of a row of that name; returns the key, empty on failure.
    common::string::Utf8String StoreIcon(const common::string::Utf8String& name, const void* bytes,
                                         std::size_t count);
    // Makes sure the category's icon exists, here or among the favourites' icons; otherwise sets the
    // default icon of its kind and returns false.
    bool CheckMissingIcon();
    // The picture stored under the image name, decoded by the name's extension (".api" or ".bmp", any
    // case, after at least two characters); none when there is no such row or it does not decode.
    std::unique_ptr<graphics::Bitmap> LoadIcon(const common::string::Utf8String& imageName);
    static bool _DecodeIcon(const common::string::Utf8String& name, const void* bytes, std::size_t count,
                            graphics::Bitmap& bitmap);
    // Stores the picture of an image file (PNG, GIF or BMP) in the ".api" format under the file's path
    // followed by ".api"; the key it was stored under goes to `key`. False when the file does not decode.
    bool _StoreIconFile(const common::string::Utf8String& path, common::string::Utf8String& key);

    // --- import ---

    // Fills the category from a point file while its importing flag stays set (the caller sets it):
    // a ".gpx" file (any case) as GPX, any other as tab- or semicolon-separated text; then closes it.
    // Progress goes out on the category's progress signal. Returns the points imported, or -1 when the
    // import was cancelled (the category's file is then removed) or could not be committed. `complete`
    // turns false when the file broke off: the points before the break are kept.
    static int Import(FavCat& category, const std::shared_ptr<common::file::File>& file, bool& complete);
    static int ImportTsv(FavCat& category, common::file::File& file);
    static int ImportGpx(FavCat& category, common::file::File& file, bool& complete);
    // Gives the category the picture beside the point file as its icon; without one, or when it cannot
    // be stored, the default category icon (false).
    static bool _ImportCategoryIcon(FavCat& category, const common::string::Utf8String& path);
    // The picture beside a point file that becomes its category's icon: the path with ".png",
    // ".bmp", ".jpg" or ".gif" in place of its extension, the first that exists; empty for none.
    static common::string::Utf8String _FindIconFile(const common::string::Utf8String& path);

    // Stores a new category name in the file without moving it.
    bool _StoreCatName(const common::string::Utf8String& name);

    // --- settings ---

    const common::string::Utf8String& GetPath() const { return m_path; }
    void SetPath(const common::string::Utf8String& path) { m_path = path; }
    const common::string::Utf8String& GetCatName() const { return m_catName; }
    const common::string::Utf8String& GetIconName() const { return m_iconName; }
    const std::string& GetSupplierCode() const { return m_supplierCode; }
    std::uint32_t GetAreaCode() const { return m_areaCode; }
    std::uint32_t GetIconIdent() const { return m_iconIdent; }
    bool IsVisible() const { return m_visible; }
    bool IsAudible() const { return m_audible; }
    std::int32_t GetRange() const { return m_range; }
    std::uint32_t GetVoice() const { return m_voice; }
    std::int32_t GetCatPriority() const { return m_catPriority; }
    std::int32_t GetIndex() const { return m_index; }
    void SetIndex(std::int32_t index) { m_index = index; }
    std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    std::uint32_t GetIconWidth() const { return m_iconWidth; }
    std::uint32_t GetIconHeight() const { return m_iconHeight; }
    const std::vector<FavIcon>& GetIcons() const { return m_icons; }

    // A handle that lapses when the category is destroyed: what outlives the category (a mark the map
    // keeps) finds it gone instead of reading freed memory. Use it on the category's thread.
    std::weak_ptr<FavCat> GetWeak() const { return m_lifetime; }

    // The progress of an import into the category (FavImportProgressEvent).
    common::eventloop::Signal& GetProgressSignal() { return m_progressSignal; }
    bool IsImporting() const { return m_importing.load(std::memory_order_acquire); }
    void SetImporting(bool importing) { m_importing.store(importing, std::memory_order_release); }
    const std::atomic<bool>& ImportingFlag() const { return m_importing; }

private:
    FavCat(common::eventloop::NotifiedBase* owner, std::uint32_t voice);
    // Reads the one row of opt into the settings; false when it cannot be read.
    bool _ReadSettings();
    // Runs a one-parameter update of opt.
    bool _UpdateOpt(const char* sql, std::int32_t value);
    // Takes the icon's name and size into the category's settings.
    void _TakeIcon(const FavIcon& icon);
    // Prepares a cached statement on first use; false (the slot emptied) when it cannot be prepared.
    bool _Prepare(std::unique_ptr<data::sqlite::Command>& slot, const char* sql);
    // Binds the columns of a point to an insert or update.
    static void _BindPoint(data::sqlite::Command& command, const FavPoint& point);
    // One box query over the x range [minX, maxX]; appends at most `limit` rows.
    int _QueryRange(std::set<std::uint32_t>* seen, const common::string::Utf8String& pattern,
                    const velmarlib::geomath::BoundingBox& box, std::int32_t minX, std::int32_t maxX,
                    std::vector<NearbyPoint>& results, int limit);

    common::string::Utf8String m_path;
    common::string::Utf8String m_catName;
    common::string::Utf8String m_iconName;
    std::string m_supplierCode;
    std::uint32_t m_areaCode = 0;
    std::uint32_t m_iconIdent = kDefaultCategoryIcon;
    bool m_visible = true;
    bool m_audible = false;
    std::int32_t m_range = 500;
    std::uint32_t m_voice = 0;
    std::int32_t m_catPriority = 0;
    std::int32_t m_index = -1;
    std::uint32_t m_iconWidth = 0;
    std::uint32_t m_iconHeight = 0;
    // Statements that stay prepared while the file is open.
    std::unique_ptr<data::sqlite::Command> m_iconBlobStatement;
    std::unique_ptr<data::sqlite::Command> m_pointStatement;
    std::unique_ptr<data::sqlite::Command> m_insertStatement;
    std::unique_ptr<data::sqlite::Command> m_boxStatement;
    std::unique_ptr<data::sqlite::Command> m_boxSearchStatement;
    common::eventloop::Signal m_progressSignal;
    std::atomic<bool> m_importing{false};
    std::int32_t m_kind = kCategoryOrdinary;
    std::vector<FavIcon> m_icons;
    // Owns only an anchor; it points at this category and dies with it.
    std::shared_ptr<FavCat> m_lifetime{std::make_shared<char>(), this};
};

} // namespace velmarlib::favorites
