/*
 * Keeps a category's icon pictures in the images table of its database. _LoadIconList reads the
 * names into m_icons and picks the category's own icon name. StoreIcon writes a picture, updating
 * the row of an existing name or inserting a new one, and adds it to m_icons. GetIconData reads a
 * picture back by ident and LoadIcon by name. An icon's ident is the CRC-32 of its name, so ident
 * lookups go through m_icons and need it loaded or filled by StoreIcon; _DecodeIcon picks the
 * decoder by the name's extension, and CheckMissingIcon falls back to the instance's icons and
 * then to a default ident.
 */
#include "velmarlib/favorites/FavCat.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/Astream.h"
#include "libs/graphics/Bitmap.h"
#include "velmarlib/favorites/DateTime.h"
#include "velmarlib/favorites/Favorites.h"

#include <string>
#include <vector>

namespace velmarlib::favorites
{

using common::string::Utf8String;
using data::sqlite::Command;

namespace
{

// Views the text's bytes by their byte length, so the bound value does not depend on a terminating
// NUL.
std::string_view View(const Utf8String& text)
{
    return std::string_view(text.c_str(), text.ByteLength());
}

} // namespace

// Clears m_icons first, so a reload replaces the list. Each ident is recomputed from icon_name by
// FavIcon's constructor rather than read from icon_ident. The row whose ident equals m_iconIdent
// gives m_iconName. Returns false only when the query cannot be created.
bool FavCat::_LoadIconList()
{
    Command select(*this);
    if (!select.Create("SELECT id,icon_name,icon_ident FROM images"))
        return false;
    m_icons.clear();
    while (select.GetRow())
    {
        FavIcon icon(Utf8String(select.GetText(1).c_str()));
        icon.rowId = select.GetInt(0);
        if (icon.ident == m_iconIdent)
            m_iconName = icon.imageName;
        m_icons.push_back(std::move(icon));
    }
    return true;
}

int FavCat::_LoadIconNames(std::map<std::string, FavCat*>& owners)
{
    Command select(*this);
    if (!select.Create("select icon_name,icon_ident from images"))
        return 0;
    int added = 0;
    while (select.GetRow())
    {
        // insert_or_assign overwrites a name another category already claimed in the shared map,
        // so the last category loaded wins; only names new to the map are counted.
        auto [entry, inserted] = owners.insert_or_assign(select.GetText(0), this);
        if (inserted)
            ++added;
    }
    return added;
}

// Linear search of the loaded list, where the first icon with the ident gives its row id. A stored
// icon missing from m_icons is not found.
bool FavCat::_FindIcon(std::uint32_t ident, std::int32_t& rowId) const
{
    for (const FavIcon& icon : m_icons)
    {
        if (icon.ident == ident)
        {
            rowId = icon.rowId;
            return true;
        }
    }
    return false;
}

bool FavCat::_FindIconIdByName(const Utf8String& name, std::int32_t& rowId)
{
    Command select(*this);
    // Unlike _FindIcon, this looks in the table itself, and the first matching row gives the id.
    // It is false when the statement fails or no row has the name.
    if (!select.Create("select id from images where icon_name=?") || !select.Bind(View(name), 1) ||
        !select.GetRow())
        return false;
    rowId = select.GetInt(0);
    return true;
}

bool FavCat::_ReadIconBlob(std::int32_t rowId, const void*& bytes, std::size_t& count)
{
    // The cached statement is reset before binding, so the previous read's state is dropped.
    if (!_Prepare(m_iconBlobStatement, "select icon from images where id = ?"))
        return false;
    Command& select = *m_iconBlobStatement;
    select.Reset();
    select.Bind(rowId, 1);
    if (!select.GetRow())
        return false;
    const data::sqlite::Blob blob = select.GetData(0);
    // A row with an empty blob still returns true but leaves bytes and count as the caller set
    // them.
    if (blob.size > 0)
    {
        bytes = blob.data;
        count = blob.size;
    }
    return true;
}

bool FavCat::GetIconData(std::uint32_t ident, const void*& bytes, std::size_t& count)
{
    std::int32_t rowId = 0;
    return _FindIcon(ident, rowId) && _ReadIconBlob(rowId, bytes, count);
}

// Returns the key the picture was stored under, or an empty string when bytes is null or the
// statement fails. An empty name gets a key made of the category name, the formatted date and the
// formatted time joined by underscores.
Utf8String FavCat::StoreIcon(const Utf8String& name, const void* bytes, std::size_t count)
{
    if (bytes == nullptr)
        return {};
    Utf8String key = name;
    if (key.IsEmpty())
    {
        // Date and time come from one buffer of the same object: each is copied before the next.
        DateTime now;
        now.Now();
        const std::string date = now.FormatDate();
        const std::string time = now.FormatDuration();
        key.Format("%s_%s_%s", m_catName.c_str(), date.c_str(), time.c_str());
    }
    // This is the same CRC-32 that FavIcon(key) computes, so the icon_ident column and the listed
    // icon agree.
    const std::uint32_t ident = IconIdentOf(key.c_str());
    const data::sqlite::Blob blob{bytes, count};
    std::int32_t rowId = 0;
    Command store(*this);
    bool stored = false;
    // An existing name keeps its row and id; only the picture is replaced.
    if (_FindIconIdByName(key, rowId))
    {
        stored = store.Create("update images set icon=? where id = ?") && store.Bind(blob, 1) &&
                 store.Bind(rowId, 2) && store.Execute();
    }
    else
    {
        stored = store.Create(
                     "insert into images(icon_name, icon_ident, icon_size, icon) \nvalues (?, ?, ?, ?)") &&
                 store.Bind(View(key), 1) && store.Bind(static_cast<std::int32_t>(ident), 2) &&
                 store.Bind(static_cast<std::int64_t>(count), 3) && store.Bind(blob, 4) && store.Execute();
        rowId = static_cast<std::int32_t>(GetLastInsertRowId());
    }
    if (!stored)
        return {};
    // The icon is appended on update as well as on insert, so GetIconData finds it at once.
    FavIcon icon(key);
    icon.rowId = rowId;
    m_icons.push_back(std::move(icon));
    return key;
}

// Returns true when the category's ident is found among its own icons or the instance's icons,
// after _TakeIcon takes it. Otherwise the ident is reset to the default for home, for work or for
// any other index, and false is returned.
bool FavCat::CheckMissingIcon()
{
    for (const FavIcon& icon : m_icons)
    {
        if (icon.ident == m_iconIdent)
        {
            _TakeIcon(icon);
            return true;
        }
    }
    if (const std::optional<FavIcon> known = Favorites::FindInstanceIcon(m_iconIdent))
    {
        _TakeIcon(*known);
        return true;
    }
    LOG_WARNING(common::debug::channels::FavCat, "Resetting icon of category %s to default icon.") %
        m_catName.c_str();
    SetIconIdent(m_index == kHomeIndex   ? kDefaultHomeIcon
                 : m_index == kWorkIndex ? kDefaultWorkIcon
                                         : kDefaultCategoryIcon);
    return false;
}

// Returns null when no row has the name or the picture does not decode. Column 1 holds the stored
// name, so the decoder is chosen from the name that was asked for.
std::unique_ptr<graphics::Bitmap> FavCat::LoadIcon(const Utf8String& imageName)
{
    Command select(*this);
    if (!select.Create("select id, icon_name, icon, icon_ident from images where icon_name=?") ||
        !select.Bind(View(imageName), 1) || !select.GetRow())
    {
        return nullptr;
    }
    const data::sqlite::Blob blob = select.GetData(2);
    auto bitmap = std::make_unique<graphics::Bitmap>();
    if (!_DecodeIcon(Utf8String(select.GetText(1).c_str()), blob.data, blob.size, *bitmap))
        return nullptr;
    return bitmap;
}

// The lower-cased name's extension picks the decoder: ".api" goes to LoadFromMemory and ".bmp" to
// LoadBmpFromMemory, and the extension must be found at position 2 or later. Any other name fails.
// On success nameKey is the ident of the name as written, not lower-cased.
bool FavCat::_DecodeIcon(const Utf8String& name, const void* bytes, std::size_t count,
                         graphics::Bitmap& bitmap)
{
    Utf8String lower(name);
    lower.ToLower();
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    bool decoded = false;
    if (lower.FindLast(".api") >= 2)
        decoded = bytes != nullptr && bitmap.LoadFromMemory(data, count);
    else if (lower.FindLast(".bmp") >= 2)
        decoded = bytes != nullptr && graphics::Bitmap::LoadBmpFromMemory(bitmap, data, count);
    // A picture that does not decode is no icon.
    if (!decoded)
        return false;
    bitmap.nameKey = IconIdentOf(name.c_str());
    bitmap.containerTag = 0;
    return true;
}

// Loads the BMP at path and saves it into an in-memory stream in the form Bitmap::Save writes.
// Those bytes are stored under path plus ".api", the extension _DecodeIcon hands to
// LoadFromMemory. The stream must give back exactly the bytes it counted, or nothing is stored.
bool FavCat::_StoreIconFile(const Utf8String& path, Utf8String& key)
{
    const std::unique_ptr<graphics::Bitmap> bitmap = graphics::Bitmap::LoadBmpFromFile(path.ToStringRef());
    if (!bitmap)
        return false;
    common::file::legacy::Astream stream;
    if (!graphics::Bitmap::Save(stream, *bitmap))
        return false;
    std::vector<std::uint8_t> bytes(stream.m_byteCount);
    std::uint64_t count = bytes.size();
    if (!stream.Read(bytes.data(), count) || count != bytes.size())
        return false;
    key = StoreIcon(path + Utf8String(".api"), bytes.data(), bytes.size());
    return !key.IsEmpty();
}

} // namespace velmarlib::favorites
