/*
 * Turns GPX parse callbacks into stored points, with ImportFileWithProgress feeding the file to
 * the parser piece by piece. OnStartElement opens a waypoint and reads its position.
 * OnCharacterData collects the text of its name, cmt and desc up to a byte limit. OnEndElement
 * files those texts and, at the waypoint's end, passes it to _StoreWaypoint for insertion into the
 * target category. The callbacks share the open waypoint and metadata, and element names map to
 * ids through m_elementIds, which the constructor fills.
 */
#include "velmarlib/favorites/FavImportGPX.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/SignalBase.h"
#include "libs/common/file/File.h"
#include "libs/common/string/Utf8String.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"
#include "velmarlib/favorites/ImportedCoordinate.h"
#include "libs/geomath/GeoPoint.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace velmarlib::favorites
{

namespace
{

// The degrees of a coordinate attribute, or why they are no place on the earth.
std::string ReadCoordinate(const char* text, CoordinateAxis axis, double& degrees)
{
    // A missing attribute gets its own message. An unreadable number becomes NaN, which
    // CoordinateProblem then receives together with the text.
    if (text == nullptr)
        return axis == CoordinateAxis::Longitude ? "it has no \"lon\"" : "it has no \"lat\"";
    degrees = ReadDecimal(text).value_or(std::numeric_limits<double>::quiet_NaN());
    return CoordinateProblem(axis, text, degrees);
}

void PublishProgress(common::eventloop::SignalBase& signal, std::int64_t delta, std::int64_t total)
{
    signal.Publish(new FavImportProgressEvent(FavImportProgressEvent::kProgress, delta, total));
}

} // namespace

FavImportGPX::FavImportGPX()
{
    _InitElementNames();
}

FavImportGPX::~FavImportGPX() = default;

void FavImportGPX::_InitElementNames()
{
    // These ids must match the header's constants (2 metadata, 3 wpt, 7 name, 8 desc, 11 link, 19
    // cmt); 28 is unused.
    static constexpr std::pair<const char*, std::int32_t> kIds[] = {
        {"gpx", 1},        {"metadata", 2}, {"wpt", 3},          {"rte", 4},       {"trk", 5},
        {"extensions", 6}, {"name", 7},     {"desc", 8},         {"author", 9},    {"copyright", 10},
        {"link", 11},      {"text", 12},    {"time", 13},        {"keywords", 14}, {"bounds", 15},
        {"ele", 16},       {"magvar", 17},  {"geoidheight", 18}, {"cmt", 19},      {"src", 20},
        {"sym", 21},       {"type", 22},    {"fix", 23},         {"sat", 24},      {"hdop", 25},
        {"vdop", 26},      {"pdop", 27},    {"dgpsid", 29},      {"number", 30},   {"rtept", 31},
        {"trkseg", 32},    {"trkpt", 33},
    };
    for (const auto& [name, id] : kIds)
        m_elementIds.emplace(name, id);
}

std::int32_t FavImportGPX::_ElementId(std::string_view name) const
{
    // The transparent comparator lets a string_view be looked up without building a string;
    // unknown names give 0.
    const auto found = m_elementIds.find(name);
    return found != m_elementIds.end() ? found->second : 0;
}

void FavImportGPX::OnStartElement(const char* name, const char** attributes)
{
    XmlParserBase::OnStartElement(name, attributes);
    // The cut flag belongs to the element now opening, so it starts clear.
    m_textCut = false;
    switch (_ElementId(name))
    {
    case kMetadata:
        m_metadata = std::make_unique<GpxMetadata>();
        m_metadata->time.Now();
        break;
    case kWaypoint:
    {
        // A waypoint inside a waypoint replaces it: the outer one is lost.
        m_waypoint = std::make_unique<GpxWaypoint>();
        m_waypoint->time.Now();
        double longitude = 0;
        double latitude = 0;
        // Longitude is checked first and latitude only when it is fine, so the problem names the
        // first bad attribute. Only a waypoint without a problem gets a position, converted to
        // fixed point through GeoPoint.
        m_waypoint->positionProblem =
            ReadCoordinate(FindAttribute(attributes, "lon"), CoordinateAxis::Longitude, longitude);
        if (m_waypoint->positionProblem.empty())
            m_waypoint->positionProblem =
                ReadCoordinate(FindAttribute(attributes, "lat"), CoordinateAxis::Latitude, latitude);
        if (m_waypoint->positionProblem.empty())
        {
            velmarlib::geomath::GeoPoint position;
            position.SetLongitude(longitude);
            position.SetLatitude(latitude);
            m_waypoint->x = position.x;
            m_waypoint->y = static_cast<std::int32_t>(position.y);
        }
        break;
    }
    case kLink:
        // Links outside a waypoint are ignored.
        if (m_waypoint)
            m_waypoint->links.push_back(GpxLink{GetAttribute(attributes, "href"), {}, {}});
        break;
    default:
        break;
    }
}

void FavImportGPX::OnCharacterData(const char* text, int length)
{
    // Only the texts a waypoint keeps are collected, and only up to their limit.
    if (!m_waypoint || GetPath().empty())
        return;
    // The innermost open element is the last entry of the path.
    const std::int32_t element = _ElementId(GetPath().back());
    if (element != kName && element != kDescription && element != kComment)
        return;
    // For example, 65530 bytes gathered and 10 more arriving leave room for 6; those 6 are passed
    // on and the cut flag is set.
    const std::size_t room = kMaxTextBytes - std::min(kMaxTextBytes, GetText().size());
    if (static_cast<std::size_t>(length) > room)
        m_textCut = true;
    XmlParserBase::OnCharacterData(text, static_cast<int>(std::min(room, static_cast<std::size_t>(length))));
}

std::string FavImportGPX::_Text() const
{
    const std::string& text = GetText();
    // Utf8CutLength gives the length to keep, so a character split at the limit is dropped.
    return m_textCut ? text.substr(0, common::string::Utf8CutLength(text.data(), text.size())) : text;
}

void FavImportGPX::OnEndElement(const char* name)
{
    const std::int32_t element = _ElementId(name);
    if (element == kMetadata)
    {
        m_metadata.reset();
    }
    else if (m_waypoint)
    {
        if (element == kWaypoint)
        {
            _StoreWaypoint(*m_waypoint);
            m_waypoint.reset();
        }
        else if (element == kName)
        {
            m_waypoint->name = _Text();
        }
        else if (element == kDescription)
        {
            m_waypoint->description = _Text();
        }
        else if (element == kComment)
        {
            m_waypoint->comment = _Text();
        }
    }
    // The base learns of the end only after _Text has read this element's text.
    XmlParserBase::OnEndElement(name);
}

void FavImportGPX::_StoreWaypoint(const GpxWaypoint& waypoint)
{
    // A waypoint without a place on the earth is skipped, never stored at a wrong place.
    if (!waypoint.positionProblem.empty())
    {
        ++m_skippedCount;
        if (m_skipped)
            m_skipped->Skip(waypoint.name, waypoint.positionProblem);
        return;
    }
    FavPoint point;
    point.category = m_target;
    point.name = waypoint.name.c_str();
    // Comment and description are joined with nothing between them.
    point.comments = (waypoint.comment + waypoint.description).c_str();
    point.position.x = waypoint.x;
    point.position.y = static_cast<std::uint32_t>(waypoint.y);
    // A point that InsertPoint refuses, such as one with a negative x, is not counted.
    if (m_target->InsertPoint(point))
        ++m_count;
}

int FavImportGPX::ImportFileWithProgress(FavCat& target, common::eventloop::SignalBase& progress,
                                         const std::atomic<bool>& importing, common::file::File& file)
{
    // Counters restart on each call, and the log of skipped points is replaced.
    m_path = file.GetPath();
    m_target = &target;
    m_count = 0;
    m_skippedCount = 0;
    // Told in the log when the reader goes.
    m_skipped = std::make_unique<SkippedPoints>(common::debug::channels::FavImportGPX, m_path);
    BeginDocument();
    if (!file.privOpen(common::file::File::kModeRead))
        return -1;
    const std::int64_t size = static_cast<std::int64_t>(file.GetSize());
    std::int64_t read = 0;
    bool ok = true;
    // The buffer is one byte longer than a piece, so a piece that failed to parse can be ended
    // with a NUL for the log.
    char chunk[kChunkSize + 1];
    // The loop stops on cancel, a failed or empty read, or a parse error. Each piece's size is
    // published as progress whether it parsed or not.
    while (importing.load(std::memory_order_acquire) && ok)
    {
        std::uint64_t count = 0;
        if (!file.Read(chunk, kChunkSize, &count) || count == 0)
            break;
        ok = ParseChunk(chunk, count, false);
        read += static_cast<std::int64_t>(count);
        PublishProgress(progress, static_cast<std::int64_t>(count), size);
        if (!ok)
            chunk[count] = '\0';
    }
    // A size mismatch is only logged, and only after a normal end.
    if (size != read && ok && importing.load(std::memory_order_acquire))
        LOG_VARS(common::debug::channels::FavImportGPX, common::debug::LevelError,
                 "Total and readed count is not same!!", size, read);
    file.Close();
    // A cancel returns -1 before the document is finished.
    if (!importing.load(std::memory_order_acquire))
        return -1;
    // The final call without data closes the document, and only then is the count returned as a
    // success.
    if (ok && ParseChunk(nullptr, 0, true))
        return m_count;
    if (ok)
        chunk[0] = '\0';
    LOG_ERROR(common::debug::channels::FavImportGPX,
              "Importing of %s failed with error: %s, failed on offset %u, data: %s") %
        m_path % GetErrorText() % read % chunk;
    // The rest of the file is never read: its bytes count as done.
    if (size > read)
        PublishProgress(progress, size - read, size);
    return -1;
}

} // namespace velmarlib::favorites
