#pragma once

#include "libs/common/xml/XmlParserBase.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// One "wpt" element being read: its fixed-point position (when it has one) and its texts.
struct GpxWaypoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool positioned = false;
    std::string name;
    std::string comment;
    std::string description;
};

// Reads the waypoints ("wpt" with "lat" and "lon", and their "name", "cmt" and "desc") of a GPX file
// into a category; routes and tracks are not imported. Names are matched exactly as written, so
// prefixed elements ("gpx:wpt") are not recognised. One reader per file, on one thread.
class FavImportGPX : public common::xml::XmlParserBase
{
public:
    // A name, comment or description keeps at most this many bytes.
    static constexpr std::size_t kMaxTextBytes = 64 * 1024;

    FavImportGPX() = default;

    // Parses the file in 128-byte pieces while `importing` stays set, inserting each waypoint into
    // the target and publishing the bytes of each piece as progress on the signal. Returns the points
    // inserted, or -1 when the file cannot be read or is no well-formed XML (the points inserted
    // before the error stay inserted; IsComplete then says so).
    int ImportFileWithProgress(FavCat& target, common::eventloop::SignalBase& progress,
                               const std::atomic<bool>& importing, common::file::File& file);

    int GetCount() const { return m_count; }
    // Waypoints without a readable "lat" or "lon": not stored.
    int GetSkippedCount() const { return m_skipped; }

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    void OnCharacterData(const char* text, int length) override;

private:
    void _StoreWaypoint(const GpxWaypoint& waypoint);

    std::string m_path;
    std::optional<GpxWaypoint> m_waypoint;
    FavCat* m_target = nullptr;
    int m_count = 0;
    int m_skipped = 0;
};

} // namespace velmarlib::favorites
