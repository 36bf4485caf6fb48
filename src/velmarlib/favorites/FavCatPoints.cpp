/*
 * Reads and writes the points of a category's fav table. Statements used often are prepared once
 * by _Prepare and cached in the category's slots, while others are created per call. _BindPoint
 * fills the parameters shared by insert and update, storing a search form of the name in sname and
 * a masked latitude. The box queries bind the same masked latitudes and an sname LIKE pattern from
 * SearchPattern. GetPointsInBox runs the box query, again one turn round when the box crosses the
 * antimeridian, then orders the results by approximate distance from a centre.
 */
#include "velmarlib/favorites/FavCat.h"

#include "libs/geomath/Distance.h"

#include <algorithm>
#include <string_view>

namespace velmarlib::favorites
{

using common::string::Utf8String;
using data::sqlite::Command;
using velmarlib::geomath::kFullTurn;
using velmarlib::geomath::kLatitudeMask;

namespace
{

// GetPoint reads these columns by position 0 to 7, so their order must stay.
constexpr const char kSelectPoint[] =
    "select name, lat, lon, comments, address,\nphone, mail, web from fav where id = ?";
// Its named parameters are filled by _BindPoint, and type is 0 on every insert.
constexpr const char kInsertPoint[] =
    "insert into fav(sname, name, comments, lat, lon, address,phone, mail, web, type) "
    "values(:sname, :name, :comments,:lat, :lon, :address, :phone, :mail, :web, 0)";
constexpr const char kUpdatePoint[] =
    "update fav set sname=:sname, name=:name, comments=:comments, lat=:lat, "
    "lon=:lon, address=:address,\n  phone=:phone, mail=:mail, web=:web where id=:id";
// Parameters 1 and 2 are the latitude bounds, 3 and 4 the longitude bounds, then the row limit.
// The search variant puts the LIKE pattern at 5 and the limit at 6, and orders by name.
constexpr const char kBoxQuery[] =
    "select id, lat, lon from fav where lat>=? and lat<=? and\n lon>=? and lon<=? limit 0, ?";
constexpr const char kBoxSearchQuery[] =
    "SELECT id, lat, lon FROM fav WHERE lat>=? and lat<=? and\nlon>=? and "
    "lon<=? and (sname LIKE ?) ORDER BY name\nLIMIT 0, ?";

std::string_view View(const Utf8String& text)
{
    return std::string_view(text.c_str(), text.ByteLength());
}

// "%text%" in search form: the LIKE pattern that finds the text anywhere in a search name.
Utf8String SearchPattern(const Utf8String& text)
{
    Utf8String pattern("%");
    pattern = pattern + text + Utf8String("%");
    // The pattern is normalised like sname in _BindPoint, so pattern and stored names compare in
    // the same form.
    pattern.NormalizeForSearch();
    return pattern;
}

} // namespace

// The statement is prepared on first use and reused afterwards, and a slot already filled answers
// by IsPrepared. A failed Create empties the slot, so the next call tries again.
bool FavCat::_Prepare(std::unique_ptr<Command>& slot, const char* sql)
{
    if (slot)
        return slot->IsPrepared();
    slot = std::make_unique<Command>(*this);
    if (slot->Create(sql))
        return true;
    slot.reset();
    return false;
}

// Returns false when no row has the id. With a non-empty highlight, the first place the normalised
// highlight occurs in the normalised name is wrapped in the character with code 1 on each side.
bool FavCat::GetPoint(FavPoint& point, std::int32_t id, const Utf8String* highlight)
{
    if (!_Prepare(m_pointStatement, kSelectPoint))
        return false;
    Command& select = *m_pointStatement;
    select.Bind(id, 1);
    if (!select.GetRow())
        return false;
    point.id = id;
    point.name = select.GetText(0).c_str();
    point.position.y = static_cast<std::uint32_t>(select.GetInt(1));
    point.position.x = select.GetInt(2);
    point.comments = select.GetText(3).c_str();
    point.address = select.GetText(4).c_str();
    point.phone = select.GetText(5).c_str();
    point.mail = select.GetText(6).c_str();
    point.web = select.GetText(7).c_str();
    point.category = this;
    // The reset lets the next call bind the cached statement again.
    select.Reset();

    if (highlight != nullptr && !highlight->IsEmpty())
    {
        Utf8String needle(*highlight);
        needle.NormalizeForSearch();
        Utf8String haystack(point.name);
        haystack.NormalizeForSearch();
        const int at = haystack.Find(0, needle.c_str());
        if (at >= 0)
        {
            // The end marker goes in first so that `at` still points at the same place; for
            // example, with at 3 and length 4 the inserts are at 7, then at 3.
            point.name.InsertChar(at + needle.Length(), 1);
            point.name.InsertChar(at, 1);
        }
    }
    return true;
}

// Reads the point with the lowest id, and the selecting command is destroyed before GetPoint runs.
bool FavCat::GetFirstPoint(FavPoint& point)
{
    std::int32_t id = 0;
    {
        Command select(*this);
        if (!select.Create("select MIN(id) from fav") || !select.GetRow())
            return false;
        id = select.GetInt(0);
    }
    return GetPoint(point, id);
}

int FavCat::CountMatching(const Utf8String& text)
{
    Command count(*this);
    if (!count.Create("select count(*) from fav\nwhere sname like ?"))
        return 0;
    const Utf8String pattern = SearchPattern(text);
    count.Bind(View(pattern), 1);
    // Returns 0 both when nothing matches and when the statement gives no row.
    return count.GetRow() ? count.GetInt(0) : 0;
}

// Binds every named parameter except :id, which only the update has.
void FavCat::_BindPoint(Command& command, const FavPoint& point)
{
    Utf8String sname(point.name);
    sname.NormalizeForSearch();
    command.Bind(View(sname), ":sname");
    command.Bind(View(point.name), ":name");
    command.Bind(View(point.comments), ":comments");
    // _QueryRange masks its latitude bounds with the same mask, so stored and queried values
    // compare alike.
    command.Bind(static_cast<std::int32_t>(point.position.y & kLatitudeMask), ":lat");
    command.Bind(point.position.x, ":lon");
    command.Bind(View(point.address), ":address");
    command.Bind(View(point.phone), ":phone");
    command.Bind(View(point.mail), ":mail");
    command.Bind(View(point.web), ":web");
}

bool FavCat::InsertPoint(const FavPoint& point)
{
    // A point with a negative x is refused before anything is bound.
    if (point.position.x < 0 || !_Prepare(m_insertStatement, kInsertPoint))
        return false;
    _BindPoint(*m_insertStatement, point);
    return m_insertStatement->Execute();
}

// Inserts the point, then reads last_insert_rowid into its id and sets its category. The return
// value tells whether the insert succeeded.
bool FavCat::GetLastInsertId(FavPoint& point)
{
    const bool inserted = InsertPoint(point);
    Command select(*this);
    if (!select.Create("SELECT last_insert_rowid()"))
        return false;
    if (select.GetRow())
    {
        point.id = select.GetInt(0);
        point.category = this;
    }
    return inserted;
}

bool FavCat::UpdatePoint(std::int32_t id, const FavPoint& point)
{
    // Negative longitudes are refused on update as on insert: no stored point has one.
    if (point.position.x < 0)
        return false;
    // Unlike insert, a fresh statement is created for each call.
    Command update(*this);
    if (!update.Create(kUpdatePoint))
        return false;
    update.Bind(id, ":id");
    _BindPoint(update, point);
    return update.Execute();
}

bool FavCat::DeletePoint(std::int32_t id)
{
    Command remove(*this);
    return remove.Create("delete from fav where id = ?") && remove.Bind(id, 1) && remove.Execute();
}

// Appends the points in the box, with longitudes from minX to maxX as given, and returns how many
// it appended. With `seen`, the uid made of category index and id keeps a point from being added
// twice. An empty pattern picks the plain cached query and any other pattern picks the search
// query.
int FavCat::_QueryRange(std::set<std::uint32_t>* seen, const Utf8String& pattern,
                        const velmarlib::geomath::BoundingBox& box, std::int32_t minX, std::int32_t maxX,
                        std::vector<NearbyPoint>& results, int limit)
{
    const bool search = !pattern.IsEmpty();
    std::unique_ptr<Command>& slot = search ? m_boxSearchStatement : m_boxStatement;
    if (!_Prepare(slot, search ? kBoxSearchQuery : kBoxQuery))
        return 0;
    Command& query = *slot;
    query.Bind(static_cast<std::int32_t>(static_cast<std::uint32_t>(box.minY) & kLatitudeMask), 1);
    query.Bind(static_cast<std::int32_t>(static_cast<std::uint32_t>(box.maxY) & kLatitudeMask), 2);
    query.Bind(minX, 3);
    query.Bind(maxX, 4);
    if (search)
    {
        query.Bind(View(pattern), 5);
        query.Bind(limit, 6);
    }
    else
    {
        query.Bind(limit, 5);
    }
    int added = 0;
    while (query.GetRow())
    {
        const std::int32_t id = query.GetInt(0);
        // Rows already seen are skipped, but they were read: they count against the limit.
        if (seen != nullptr && !seen->insert(MakeUid(m_index, id)).second)
            continue;
        NearbyPoint point;
        point.id = id;
        point.category = this;
        point.position.x = query.GetInt(2);
        point.position.y = static_cast<std::uint32_t>(query.GetInt(1));
        results.push_back(point);
        ++added;
    }
    return added;
}

int FavCat::_QueryBox(std::set<std::uint32_t>* seen, const Utf8String& search,
                      const velmarlib::geomath::BoundingBox& box, std::vector<NearbyPoint>& results,
                      int limit)
{
    // An empty search stays empty, so the plain query is used.
    const Utf8String pattern = search.IsEmpty() ? Utf8String() : SearchPattern(search);
    int added = _QueryRange(seen, pattern, box, box.minX, box.maxX, results, limit);
    // A box that reaches past the antimeridian holds the points one turn round as well.
    if (box.maxX >= kFullTurn && added < limit)
        added += _QueryRange(seen, pattern, box, box.minX - kFullTurn, box.maxX - kFullTurn, results,
                             limit - added);
    return added;
}

// Every entry of results, including any there before the call, gets its approximate distance from
// centre, and the whole vector is sorted nearest first. The return value counts only the points
// this call added.
int FavCat::GetPointsInBox(std::set<std::uint32_t>* seen, const Utf8String& search,
                           velmarlib::geomath::GeoPoint centre, const velmarlib::geomath::BoundingBox& box,
                           std::vector<NearbyPoint>& results, int limit)
{
    const int added = _QueryBox(seen, search, box, results, limit);
    for (NearbyPoint& point : results)
        point.distance =
            static_cast<std::uint32_t>(velmarlib::geomath::ApproxDistance(centre, point.position));
    std::sort(results.begin(), results.end(),
              [](const NearbyPoint& a, const NearbyPoint& b) { return a.distance < b.distance; });
    return added;
}

} // namespace velmarlib::favorites
