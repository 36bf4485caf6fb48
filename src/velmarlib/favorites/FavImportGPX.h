#pragma once

#include "libs/common/xml/XmlParserBase.h"
#include "velmarlib/favorites/DateTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace common::eventloop
{
class SignalBase;
}
namespace common::file
{
class File;
}

namespace velmarlib::favorites
{

class FavCat;
class SkippedPoints;

// A "link" element: its "href"; its text and type are not read.
struct GpxLink
{
    std::string href;
    std::string text;
    std::string type;
};

// One "wpt" element being read: its fixed-point position, or why it has none; the time it was read (the
// file's time is not read); its texts and links. Only the position, the name, the comment and the
// description are stored.
struct GpxWaypoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string positionProblem;
    DateTime time;
    std::string name;
    std::string comment;
    std::string description;
    std::vector<GpxLink> links;
    std::string symbol;
};

// The "metadata" element being read: nothing of it is read from the file or stored.
struct GpxMetadata
{
    std::string name;
    std::string description;
    std::string author;
    std::string copyright;
    std::vector<GpxLink> links;
    DateTime time;
    std::string keywords;
    std::int32_t bounds[4] = {};
};

// Reads the waypoints ("wpt" with "lat" and "lon", and their "name", "cmt" and "desc") of a GPX file
// into a category; routes and tracks are known by name but not imported. Names are matched exactly as
// written, so prefixed elements ("gpx:wpt") are not recognised. A waypoint without a place on the earth
// (a missing, unreadable or out-of-range "lat" or "lon") is skipped and logged. One reader per file, on
// one thread.
class FavImportGPX : public common::xml::XmlParserBase
{
public:
    // A name, comment or description keeps at most this many bytes.
    static constexpr std::size_t kMaxTextBytes = 64 * 1024;
    // The ids of the elements that have an effect.
    static constexpr std::int32_t kMetadata = 2;
    static constexpr std::int32_t kWaypoint = 3;
    static constexpr std::int32_t kName = 7;
    static constexpr std::int32_t kDescription = 8;
    static constexpr std::int32_t kLink = 11;
    static constexpr std::int32_t kComment = 19;

    FavImportGPX();
    ~FavImportGPX() override;

    // Parses the file in 128-byte pieces while `importing` stays set, inserting each waypoint into
    // the target and publishing the bytes of each piece as progress on the signal. Returns the points
    // inserted, or -1 when the file cannot be read or is no well-formed XML (the points inserted
    // before the error stay inserted; GetCount tells how many).
    int ImportFileWithProgress(FavCat& target, common::eventloop::SignalBase& progress,
                               const std::atomic<bool>& importing, common::file::File& file);

    int GetCount() const { return m_count; }
    // Waypoints skipped for their position.
    int GetSkippedCount() const { return m_skippedCount; }

    // The id of a GPX element name (1 "gpx" to 33 "trkpt"); 0 for any other name.
    std::int32_t _ElementId(std::string_view name) const;
    // The waypoint and the metadata element open now, or null.
    const GpxWaypoint* GetWaypoint() const { return m_waypoint.get(); }
    const GpxMetadata* GetMetadata() const { return m_metadata.get(); }

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    void OnCharacterData(const char* text, int length) override;

private:
    void _InitElementNames();
    void _StoreWaypoint(const GpxWaypoint& waypoint);
    // The element's text, without a character its limit cut.
    std::string _Text() const;

    std::map<std::string, std::int32_t, std::less<>> m_elementIds;
    std::string m_path;
    std::unique_ptr<GpxWaypoint> m_waypoint;
    std::unique_ptr<GpxMetadata> m_metadata;
    FavCat* m_target = nullptr;
    std::unique_ptr<SkippedPoints> m_skipped;
    int m_count = 0;
    int m_skippedCount = 0;
    // The open element's text ran on beyond its limit.
    bool m_textCut = false;
};

} // namespace velmarlib::favorites
