/*
 * Manages one favourites category kept as an SQLite file. Open checks that the file exists and
 * holds table fav, reads the one opt row into the members, upgrades an older schema inside a
 * transaction, then re-reads the settings and loads the icon list. _CreateTables instead builds a
 * fresh file with empty tables and one opt row. The setters write each changed setting straight
 * back to opt, so the members and the file stay in step while the connection is open. SetName may
 * close and reopen the connection to move the file, and Close always releases the cached
 * statements before the connection.
 */
#include "velmarlib/favorites/FavCat.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/data/map/AreaNames.h"
#include "libs/data/map/Suppliers.h"
#include "velmarlib/favorites/Favorites.h"

#include <cstring>

namespace velmarlib::favorites
{

using common::string::Utf8String;
using data::sqlite::Command;

namespace
{

constexpr const char kSqliteHeader[] = "SQLite format 3";
// sizeof counts the terminating null, so only the 15 visible characters are compared.
constexpr std::uint64_t kSqliteHeaderSize = sizeof(kSqliteHeader) - 1;

// _ReadSettings reads these columns by position (0 to 7), so their order must stay as listed;
// icon_name at 6 is selected but not read.
constexpr const char kSelectSettings[] =
    "select visible, audible, range, voice, catName, catPriority,icon_name, icon_ident from opt";
constexpr const char kCreateOpt[] = "create table opt(id integer, icon_name varchar, icon_ident integer,"
                                    "\t\t\t\t\t\t icon blob, visible integer, audible integer,"
                                    "\t\t\t\t\t\t range integer, voice integer,"
                                    "\t\t\t\t\t\t catType integer, catName varchar, catPriority integer, "
                                    "version integer)";
constexpr const char kCreateImages[] =
    "create table images(id integer primary key autoincrement, icon_name "
    "varchar, icon_ident integer,\t\t\t\t\t\ticon blob, icon_size integer)";
constexpr const char kCreateFav[] =
    "create table fav(id integer primary key autoincrement, sname varchar, name "
    "varchar, comments varchar, lat integer, lon integer, address varchar, phone "
    "varchar, mail varchar, web varchar, type integer)";
// Placeholders 1 to 8 are icon_name, icon_ident, visible, audible, range, voice, catName and
// version; id is fixed at 1, and catType and catPriority at 0.
constexpr const char kInsertOpt[] =
    "insert into opt(id, icon_name, icon_ident, visible, audible, range, voice,\n"
    "   catType, catName, catPriority, version) values(1, ?, ?,\n"
    "   ?, ?, ?, ?, 0, ?, 0, ?)";

// A map POI category's file is named "SS_AAA_rest": supplier code, area code, anything.
bool IsMapPoiFileName(std::string_view name)
{
    // Example: "NA_DEU_poi" has length 10 with '_' at indexes 2 and 6, so it matches; Open then
    // takes "NA" as the supplier and "DEU" as the area.
    return name.size() >= 7 && name[2] == '_' && name[6] == '_';
}

// True when the file starts with the SQLite header.
bool HasSqliteHeader(const std::string& path)
{
    common::file::File file{common::string::BasicStringRef(path)};
    if (!file.privOpen(common::file::File::kModeRead))
        return false;
    // A file shorter than the header, or a failed read, gives a count or a result that fails the
    // check, so it yields false.
    char header[kSqliteHeaderSize] = {};
    std::uint64_t count = 0;
    return file.Read(header, kSqliteHeaderSize, &count) && count == kSqliteHeaderSize &&
           std::memcmp(header, kSqliteHeader, kSqliteHeaderSize) == 0;
}

// The name a category is known by for its stored name: the files of home and work store "home" and
// "work", and the categories are called "Home" and "Work".
Utf8String KnownName(const std::string& stored)
{
    // Only the exact lower-case names are mapped; any other stored name, "Home" included, is
    // returned unchanged.
    return stored == "home" ? "Home" : stored == "work" ? "Work" : stored.c_str();
}

Utf8String Translated(const Utf8String& key)
{
    return Utf8String(TranslationDomain::TranslateGlobal(key.c_str()).c_str());
}

bool HasPathSeparator(const Utf8String& name)
{
    return std::strpbrk(name.c_str(), "/\\") != nullptr;
}

std::string FileNameOf(const Utf8String& path)
{
    // Only '/' splits the path. For example, "a/b/NA_DEU_x" gives "NA_DEU_x", and a path without
    // '/' is returned whole.
    const std::string_view text(path.c_str(), path.ByteLength());
    const size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

} // namespace

// No owner, and a voice of 0; _ReadSettings maps a stored 0 to kDefaultVoice when the file is
// opened.
FavCat::FavCat() : FavCat(nullptr, 0) {}

FavCat::FavCat(common::eventloop::NotifiedBase* owner) : FavCat(owner, kImportVoice) {}

FavCat::FavCat(common::eventloop::NotifiedBase* owner, std::uint32_t voice)
    : m_voice(voice), m_progressSignal(owner)
{
    // Without a default icon from Favorites, m_iconName stays empty, and an empty name is what
    // _CreateTables then stores.
    if (const std::optional<FavIcon> icon = Favorites::GetInstanceDefaultIcon())
        m_iconName = icon->imageName;
}

FavCat::~FavCat()
{
    Close();
}

void FavCat::Delete(FavCat* category)
{
    delete category;
}

bool FavCat::Open(const Utf8String& path)
{
    // The path is kept even when opening fails.
    m_path = path;
    const std::string file(path.c_str());
    // A missing path is no category; opening it would leave an empty database behind.
    if (!common::file::Exists(file) || common::file::IsDir(file))
        return false;
    // Files that are no SQLite database at all are skipped quietly.
    SetLogErrors(HasSqliteHeader(file));
    if (!Connection::Open(false, file))
        return false;
    {
        // GetRow is false when sqlite_master has no row for fav, so a database without that table
        // is closed and refused.
        Command tables(*this);
        if (!tables.Create("SELECT name FROM sqlite_master WHERE type='table' AND name='fav'") ||
            !tables.GetRow())
        {
            Close();
            return false;
        }
    }
    // Settings that cannot be read refuse the file before anything is written to it.
    if (!_ReadSettings())
    {
        Close();
        return false;
    }
    int version = 0;
    {
        Command pragma(*this);
        if (!pragma.Create("PRAGMA user_version") || !pragma.GetRow())
        {
            Close();
            return false;
        }
        // user_version decides in _Upgrade whether the fav search names and the icon identifier
        // are rewritten.
        version = pragma.GetInt(0);
    }
    // On the failure path this statement is finalized explicitly before Close, because the local
    // Command is still alive when the connection closes.
    Command storeIdent(*this);
    // The settings are read a second time because the upgrade may have rewritten icon_ident.
    if (!_Upgrade(version) || !storeIdent.Create("update opt set icon_ident=?") || !_ReadSettings() ||
        !_LoadIconList())
    {
        storeIdent.Finalize();
        Close();
        return false;
    }
    const std::string name = FileNameOf(m_path);
    if (IsMapPoiFileName(name))
    {
        m_supplierCode = name.substr(0, 2);
        // Only files whose name matches the map POI pattern get a supplier and area, and
        // GetDisplayName relies on both being set.
        m_areaCode = data::map::PackAreaCode(std::string_view(name).substr(3, 3));
    }
    // A stored nonzero identifier is kept. A zero is replaced by the one derived from the icon
    // name and written back, so later opens read it directly.
    if (m_iconIdent != 0)
        return true;
    m_iconIdent = IconIdentOf(m_iconName.c_str());
    // The column holds a signed 32-bit value: an identifier with the high bit set is stored as
    // negative, and _ReadSettings casts it back.
    storeIdent.Bind(static_cast<std::int32_t>(m_iconIdent), 1);
    return storeIdent.Execute();
}

bool FavCat::_ReadSettings()
{
    Command select(*this);
    if (!select.Create(kSelectSettings) || !select.GetRow())
        return false;
    m_visible = select.GetInt(0) != 0;
    m_audible = select.GetInt(1) != 0;
    m_range = select.GetInt(2);
    m_voice = static_cast<std::uint32_t>(select.GetInt(3));
    if (m_voice == 0)
        m_voice = kDefaultVoice;
    m_catName = KnownName(select.GetText(4));
    m_catPriority = select.GetInt(5);
    m_iconIdent = static_cast<std::uint32_t>(select.GetInt(7));
    return true;
}

bool FavCat::_Upgrade(int storedVersion)
{
    if (storedVersion >= kCategoryFileVersion)
        return true;
    Command select(*this);
    // The select is prepared before the transaction begins, so failing here needs no rollback;
    // every later failure goes through fail, which rolls back.
    if (!select.Create("SELECT id, name FROM fav") || !ExecuteNonQuery("begin transaction"))
        return false;
    const auto fail = [this]
    {
        Rollback();
        return false;
    };
    {
        Command update(*this);
        if (!update.Create("UPDATE fav SET sname=? WHERE id=?"))
            return fail();
        while (select.GetRow())
        {
            // Each row's sname is recomputed from name in search form, the form that the point
            // searches match against.
            Utf8String sname(select.GetText(1).c_str());
            sname.NormalizeForSearch();
            if (!update.Bind(std::string_view(sname.c_str(), sname.ByteLength()), 1) ||
                !update.Bind(select.GetInt(0), 2) || !update.Execute())
            {
                return fail();
            }
        }
    }
    // The select is finalized before the opt statements run inside the same transaction.
    select.Finalize();
    {
        Command iconName(*this);
        if (!iconName.Create("select icon_name from opt"))
            return fail();
        // If opt has no row, icon_ident is left alone and only the version is stamped.
        if (iconName.GetRow())
        {
            const std::string name = iconName.GetText(0);
            // The name is copied before the query is finalized, and that happens before the update
            // is prepared.
            iconName.Finalize();
            Command update(*this);
            if (!update.Create("UPDATE opt SET icon_ident = ?"))
                return fail();
            std::uint32_t ident = 0;
            // Only these three image names get a fixed identifier; any other name leaves
            // icon_ident as stored.
            if (name == "ICON:FAV68")
                ident = 0xC5F18C65;
            else if (name == "ICON:FAV69")
                ident = 0x5CF8DDDF;
            else if (name == "ICON:FAV70")
                ident = 0x2BFFED49;
            if (ident != 0 && (!update.Bind(static_cast<std::int32_t>(ident), 1) || !update.Execute()))
                return fail();
        }
    }
    // The version is stamped inside the transaction, so a failure here rolls back the sname and
    // icon rewrites along with it.
    if (!_SetUserVersion() || !Commit())
        return fail();
    return true;
}

bool FavCat::_SetUserVersion()
{
    char sql[40];
    // 40 bytes hold the 20-character prefix, any int value and the null.
    std::snprintf(sql, sizeof(sql), "PRAGMA user_version=%i", kCategoryFileVersion);
    return ExecuteNonQuery(sql);
}

bool FavCat::_CreateTables()
{
    if (!Connection::Open(true, m_path.ToStringRef()))
        return false;
    // The results of the drops are ignored. Each create runs only if the one before it succeeded,
    // so a failure stops the chain.
    ExecuteNonQuery("drop table if exists opt");
    const bool optCreated = ExecuteNonQuery(kCreateOpt);
    ExecuteNonQuery("drop table if exists images");
    const bool imagesCreated = optCreated && ExecuteNonQuery(kCreateImages);
    ExecuteNonQuery("drop table if exists fav");
    const bool favCreated = imagesCreated && ExecuteNonQuery(kCreateFav);
    ExecuteNonQuery("DROP INDEX if exists id");
    ExecuteNonQuery("DROP INDEX if exists name");
    ExecuteNonQuery("DROP INDEX if exists pos");
    // The pos index is created only when both earlier indexes were.
    if (favCreated && ExecuteNonQuery("create index id on fav(id)") &&
        ExecuteNonQuery("create index name on fav(name)"))
        ExecuteNonQuery("create index pos on fav(lat, lon)");

    // Backslashes become '/' so that SplitPath and the later '/'-only file-name splits see one
    // separator.
    m_path.ReplaceChar('\\', '/');
    const std::string path(m_path.c_str());
    m_catName = Utf8String(common::file::SplitPath(path).name);
    // A new file always starts with the default category icon, whatever identifier the object held
    // before.
    m_iconIdent = kDefaultCategoryIcon;

    bool inserted = false;
    {
        Command insert(*this);
        inserted = insert.Create(kInsertOpt) &&
                   insert.Bind(std::string_view(m_iconName.c_str(), m_iconName.ByteLength()), 1) &&
                   insert.Bind(static_cast<std::int32_t>(m_iconIdent), 2) &&
                   insert.Bind(m_visible ? 1 : 0, 3) && insert.Bind(m_audible ? 1 : 0, 4) &&
                   insert.Bind(m_range, 5) && insert.Bind(static_cast<std::int32_t>(m_voice), 6) &&
                   insert.Bind(std::string_view(m_catName.c_str(), m_catName.ByteLength()), 7) &&
                   insert.Bind(kCategoryFileVersion, 8) && insert.Execute();
    }
    if (!inserted)
        ExecuteNonQuery("DROP TABLE if exists opt");
    // This runs even if opt was dropped, and its result is ignored.
    ExecuteNonQuery("update opt set icon=null where id = 1");
    // Known by the name that opening the file gives.
    m_catName = KnownName(m_catName.c_str());
    // The result is true only when the settings row was inserted and the version stamped.
    return inserted && _SetUserVersion();
}

bool FavCat::Close()
{
    // The cached statements are reset before the connection closes, so none outlives it.
    m_iconBlobStatement.reset();
    m_pointStatement.reset();
    m_insertStatement.reset();
    m_boxStatement.reset();
    m_boxSearchStatement.reset();
    return Connection::Close();
}

bool FavCat::SetName(const Utf8String& name)
{
    if (name.IsEmpty())
        return false;
    // A change only in letter case counts as the same name: nothing is stored and the result is
    // true.
    Utf8String oldLower(m_catName);
    oldLower.ToLower();
    Utf8String newLower(name);
    newLower.ToLower();
    if (oldLower == newLower)
        return true;
    if (HasPathSeparator(name))
    {
        LOG_ERROR(common::debug::channels::FavCat, "Category name '%s' holds a path separator") %
            name.c_str();
        return false;
    }
    if (m_kind == kCategoryHome || m_kind == kCategoryWork)
    {
        // Home and work are found by their fixed files ("home/home", "work/work"): they keep them, and
        // the new name is only the name shown.
        const Utf8String oldName = m_catName;
        // _StoreCatName sets m_catName before writing, so on failure the old name is restored
        // here.
        if (_StoreCatName(name))
            return true;
        LOG_ERROR(common::debug::channels::FavCat, "Failed to update name of category to '%s'") %
            name.c_str();
        m_catName = oldName;
        return false;
    }
    // The new file sits in the old file's folder under the search form of the name; a path without
    // '/' gives a bare file name.
    Utf8String fileName(name);
    fileName.NormalizeForSearch();
    const std::string oldPath(m_path.c_str());
    const size_t slash = oldPath.rfind('/');
    const std::string newPath =
        (slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1)) + fileName.c_str();
    // The target may equal the current path, for example when the search form matches the current
    // file name; then no existence check is made and no move happens.
    if (newPath != oldPath && common::file::Exists(newPath))
    {
        LOG_ERROR(common::debug::channels::FavCat, "Category '%s' not renamed: '%s' exists already") %
            m_catName.c_str() % newPath;
        return false;
    }

    const Utf8String oldName = m_catName;
    // A failed store is only logged, and the rename of the file still goes ahead.
    if (!_StoreCatName(name))
        LOG_ERROR(common::debug::channels::FavCat, "Failed to update name of category to '%s'") %
            name.c_str();
    // The connection is closed so that the file can be moved.
    if (!Close())
    {
        LOG_ERROR(common::debug::channels::FavCat, "Failed to close db '%s'") % oldPath;
        return false;
    }
    if (newPath != oldPath && !common::file::Move(newPath, oldPath))
    {
        LOG_ERROR(common::debug::channels::FavCat, "Failed to rename file '%s' to '%s'!") % oldPath % newPath;
        // The category stays what it was: open, under its old file and name.
        if (Connection::Open(false, oldPath))
            _StoreCatName(oldName);
        m_catName = oldName;
        return false;
    }
    // If the new file cannot be opened, the category stays closed, with m_path still old and
    // m_catName new.
    if (!Connection::Open(false, newPath))
    {
        LOG_ERROR(common::debug::channels::FavCat, "Failed to open db '%s'") % newPath;
        return false;
    }
    // m_path changes only after the file opened under its new path.
    m_path = newPath.c_str();
    return true;
}

bool FavCat::_StoreCatName(const Utf8String& name)
{
    // The member is set before the write, so callers that must undo a failure restore it
    // themselves.
    m_catName = name;
    Command update(*this);
    return update.Create("update opt set catName=? where id=1") &&
           update.Bind(std::string_view(name.c_str(), name.ByteLength()), 1) && update.Execute();
}

bool FavCat::_UpdateOpt(const char* sql, std::int32_t value)
{
    Command update(*this);
    return update.Create(sql) && update.Bind(value, 1) && update.Execute();
}

void FavCat::_TakeIcon(const FavIcon& icon)
{
    m_iconName = icon.imageName;
    m_iconWidth = icon.iconWidth;
    m_iconHeight = icon.iconHeight;
}

bool FavCat::SetIconIdent(std::uint32_t ident)
{
    // The identifier is stored in the member even when no icon is found and nothing is written.
    m_iconIdent = ident;
    const std::optional<FavIcon> known = Favorites::FindInstanceIcon(ident);
    // Only an icon known to the favourites gives its name and size; an identifier found only in
    // this file's list leaves them as they were.
    if (known)
        _TakeIcon(*known);
    std::int32_t rowId = 0;
    if (known || _FindIcon(ident, rowId))
        return _UpdateOpt("update opt set icon_ident=? where id=1", static_cast<std::int32_t>(ident));
    LOG_ERROR(common::debug::channels::FavCat, "Configured icon not found.");
    return false;
}

void FavCat::SetVisible(bool visible)
{
    // An unchanged value writes nothing. A failed write is not reported, and the member keeps the
    // new value.
    if (visible == m_visible)
        return;
    m_visible = visible;
    _UpdateOpt("update opt set visible=? where id=1", visible ? 1 : 0);
}

void FavCat::SetAudible(bool audible)
{
    if (audible == m_audible)
        return;
    m_audible = audible;
    _UpdateOpt("update opt set audible=? where id=1", audible ? 1 : 0);
}

void FavCat::SetVoice(std::uint32_t voice)
{
    if (voice == m_voice)
        return;
    m_voice = voice;
    _UpdateOpt("update opt set voice=? where id=1", static_cast<std::int32_t>(voice));
}

Utf8String FavCat::GetDisplayName() const
{
    // Both values are set only by Open for map POI file names, so all other categories skip this
    // branch.
    if (!m_supplierCode.empty() && m_areaCode != 0)
    {
        const char* areaKey = data::map::GetAreaNameKey(m_areaCode);
        // An area code without a name key is shown as the translation of "Unknown".
        const Utf8String area = Translated(Utf8String(areaKey != nullptr ? areaKey : "Unknown"));
        const Utf8String supplier = Translated(
            Utf8String(data::map::GetSupplierName(data::map::FindSupplierByCode(m_supplierCode)).c_str()));
        Utf8String text;
        // The result reads "<translated name> (<area>, <supplier>)", with all three parts
        // translated.
        text.Format("%s (%s, %s)", Translated(m_catName).c_str(), area.c_str(), supplier.c_str());
        return text;
    }
    // Only home, work and "My POI" are translated; every other name is shown as stored.
    if (m_kind == kCategoryHome || m_kind == kCategoryWork || m_catName == "My POI")
        return Translated(m_catName);
    return m_catName;
}

} // namespace velmarlib::favorites
