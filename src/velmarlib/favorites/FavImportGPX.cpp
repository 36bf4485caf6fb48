#include "velmarlib/favorites/FavImportGPX.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/SignalBase.h"
#include "libs/common/file/File.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velmarlib::favorites
{

namespace
{

enum ElementId
{
    kOther,
    kWaypoint,
    kName,
    kDescription,
    kComment,
};

ElementId ElementOf(const char* name)
{
    if (std::strcmp(name, "wpt") == 0)
        return kWaypoint;
    if (std::strcmp(name, "name") == 0)
        return kName;
    if (std::strcmp(name, "desc") == 0)
        return kDescription;
    if (std::strcmp(name, "cmt") == 0)
        return kComment;
    return kOther;
}

// The fixed-point value of a coordinate attribute, as GeoPoint stores it; none for a missing or
// unreadable value or one beyond a full turn.
std::optional<std::int32_t> FixedPoint(const char* text, double offset)
{
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    const double degrees = std::strtod(text, &end);
    if (end == text || !std::isfinite(degrees) || std::fabs(degrees) > 360.0)
        return std::nullopt;
    return static_cast<std::int32_t>(std::floor((degrees + offset) * 112500.0 + 0.5));
}

void PublishProgress(common::eventloop::SignalBase& signal, std::int64_t delta, std::int64_t total)
{
    signal.Publish(new FavImportProgressEvent(FavImportProgressEvent::kProgress, delta, total));
}

} // namespace

void FavImportGPX::OnStartElement(const char* name, const char** attributes)
{
    XmlParserBase::OnStartElement(name, attributes);
    if (ElementOf(name) != kWaypoint)
        return;
    // A waypoint inside a waypoint replaces it: the outer one is lost.
    m_waypoint.emplace();
    const std::optional<std::int32_t> x = FixedPoint(FindAttribute(attributes, "lon"), 180.0);
    const std::optional<std::int32_t> y = FixedPoint(FindAttribute(attributes, "lat"), 90.0);
    if (x && y)
    {
        m_waypoint->x = *x;
        m_waypoint->y = *y;
        m_waypoint->positioned = true;
    }
}

void FavImportGPX::OnCharacterData(const char* text, int length)
{
    // Only the texts a waypoint keeps are collected, and only up to their limit.
    if (!m_waypoint || GetPath().empty())
        return;
    const ElementId element = ElementOf(GetPath().back().c_str());
    if (element != kName && element != kDescription && element != kComment)
        return;
    const std::size_t room = kMaxTextBytes - std::min(kMaxTextBytes, GetText().size());
    XmlParserBase::OnCharacterData(text, static_cast<int>(std::min(room, static_cast<std::size_t>(length))));
}

void FavImportGPX::OnEndElement(const char* name)
{
    const ElementId element = ElementOf(name);
    if (m_waypoint)
    {
        if (element == kWaypoint)
        {
            _StoreWaypoint(*m_waypoint);
            m_waypoint.reset();
        }
        else if (element == kName)
        {
            m_waypoint->name = GetText();
        }
        else if (element == kDescription)
        {
            m_waypoint->description = GetText();
        }
        else if (element == kComment)
        {
            m_waypoint->comment = GetText();
        }
    }
    XmlParserBase::OnEndElement(name);
}

void FavImportGPX::_StoreWaypoint(const GpxWaypoint& waypoint)
{
    // A waypoint without a position has no place on the map: it is counted, never stored at 0/0.
    if (!waypoint.positioned)
    {
        ++m_skipped;
        return;
    }
    FavPoint point;
    point.category = m_target;
    point.name = waypoint.name.c_str();
    point.comments = (waypoint.comment + waypoint.description).c_str();
    point.position.x = waypoint.x;
    point.position.y = static_cast<std::uint32_t>(waypoint.y);
    if (m_target->InsertPoint(point))
        ++m_count;
}

int FavImportGPX::ImportFileWithProgress(FavCat& target, common::eventloop::SignalBase& progress,
                                         const std::atomic<bool>& importing, common::file::File& file)
{
    m_path = file.GetPath();
    m_target = &target;
    m_count = 0;
    m_skipped = 0;
    BeginDocument();
    if (!file.privOpen(common::file::File::kModeRead))
        return -1;
    const std::int64_t size = static_cast<std::int64_t>(file.GetSize());
    std::int64_t read = 0;
    bool ok = true;
    char chunk[kChunkSize + 1];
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
    if (size != read && ok && importing.load(std::memory_order_acquire))
        LOG_VARS(common::debug::channels::FavImportGPX, common::debug::LevelError,
                 "Total and readed count is not same!!", size, read);
    file.Close();
    if (!importing.load(std::memory_order_acquire))
        return -1;
    if (m_skipped > 0)
        LOG_WARNING(common::debug::channels::FavImportGPX, "%s: %i waypoints without lat and lon skipped") %
            m_path % m_skipped;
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
