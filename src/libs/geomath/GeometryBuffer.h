#pragma once

#include "libs/geomath/GeoPoint.h"

#include <cstdint>
#include <memory>

namespace velmarlib::geomath
{

// The polyline bytes of one element: a sequence of parts, each a 24-byte header (parts remaining
// counting this one, point count, bounding box) followed by its points of 8 bytes (x, y with flag
// bits). All fields are little-endian 32-bit. A buffer either owns heap storage that grows in steps
// of growStep bytes, or works over storage of its caller and never grows.
class GeometryBuffer
{
public:
    static constexpr uint32_t kPartHeaderSize = 24;
    static constexpr uint32_t kPointSize = 8;

    // An owning buffer that grows in steps of growStep bytes (0: never grows, holds nothing).
    explicit GeometryBuffer(uint32_t growStep = 0) : m_growStep(growStep) {}
    // A buffer over the caller's storage; it never grows and never frees the storage.
    GeometryBuffer(uint8_t* storage, uint32_t capacity) : m_data(storage), m_capacity(capacity) {}
    ~GeometryBuffer() { Free(); }
    GeometryBuffer(const GeometryBuffer&) = delete;
    GeometryBuffer& operator=(const GeometryBuffer&) = delete;

    // Makes room for n more bytes; false (nothing changed) when the buffer cannot grow enough.
    bool Reserve(uint32_t n);
    // Starts a new part with an empty box.
    bool BeginPart();
    // Starts a new part whose box has the minimum corner q and the maximum corner p. The box stays
    // exactly that: the part's points do not extend it.
    bool BeginPartAt(GeoPoint p, GeoPoint q);
    // Appends a point to the current part (flag bits kept) and extends the part's box, unless the part
    // was begun with a preset box; false when there is no room or no part has been begun.
    bool AddPoint(GeoPoint p);
    // Drops the bytes (freeing them when owned) and clears every count.
    void Free();
    // Drops what the buffer holds and starts empty over the caller's storage (it never grows).
    void Attach(uint8_t* storage, uint32_t capacity);

    // Bytes up to the end of the last part of a buffer's bytes; 0 for null.
    static uint32_t TotalSize(const uint8_t* bytes);
    // Moves offset from a part header to the next one; false when the part at offset is the last.
    static bool NextPart(const uint8_t* bytes, uint32_t& offset);

    const uint8_t* Data() const { return m_data; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t Length() const { return m_length; }
    uint32_t GrowStep() const { return m_growStep; }
    int32_t PartCount() const { return m_partCount; }
    uint32_t PointCount() const { return m_pointCount; }
    int32_t CurrentPart() const { return m_currentPart; }
    int32_t CurrentPartPoints() const { return m_currentPartPoints; }

private:
    bool StartPart(uint32_t minX, uint32_t minY, uint32_t maxX, uint32_t maxY);

    std::unique_ptr<uint8_t[]> m_owned;
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_growStep = 0;
    int32_t m_partCount = 0;
    uint32_t m_pointCount = 0;
    int32_t m_currentPart = 0;
    int32_t m_currentPartPoints = 0;
    // The current part was begun with a preset box.
    bool m_presetBox = false;
};

} // namespace velmarlib::geomath
