/*
 * Builds and walks the byte layout of parts and points. Appending goes through Reserve, which
 * either grows the owned block or refuses. StartPart writes a header and renumbers the
 * parts-remaining field of every part. AddPoint appends to the part at m_currentPart and updates
 * its count and, unless the box was preset, its box. NextPart and TotalSize read such bytes
 * without a buffer object.
 */
#include "libs/geomath/GeometryBuffer.h"

#include "libs/common/util/LittleEndian.h"
#include "libs/geomath/BoundingBox.h"

#include <cstring>
#include <limits>

namespace velmarlib::geomath
{

using common::util::LoadLe32;
using common::util::StoreLe32;

bool GeometryBuffer::Reserve(uint32_t n)
{
    // The sum is taken in 64 bits so that a length near the 32-bit limit cannot wrap and pass the
    // check.
    const uint64_t needed = static_cast<uint64_t>(m_length) + n;
    if (m_capacity >= needed)
        return true;
    if (m_growStep == 0)
        return false;
    // Round up to whole steps, with a little slack beyond the request.
    const uint64_t capacity = m_growStep * ((needed + m_growStep + 8) / m_growStep);
    if (capacity > std::numeric_limits<uint32_t>::max())
        return false;
    auto block = std::make_unique<uint8_t[]>(capacity);
    // The old bytes, owned or the caller's, are copied before m_owned is replaced, because that
    // replacement frees an owned old block.
    if (m_length != 0)
        std::memcpy(block.get(), m_data, m_length);
    m_owned = std::move(block);
    m_data = m_owned.get();
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

bool GeometryBuffer::StartPart(uint32_t minX, uint32_t minY, uint32_t maxX, uint32_t maxY)
{
    if (!Reserve(kPartHeaderSize))
        return false;
    ++m_partCount;
    m_currentPart = static_cast<int32_t>(m_length);
    m_currentPartPoints = 0;
    uint8_t* header = m_data + m_length;
    StoreLe32(header, 1);
    StoreLe32(header + 4, 0);
    StoreLe32(header + 8, minX);
    StoreLe32(header + 12, minY);
    StoreLe32(header + 16, maxX);
    StoreLe32(header + 20, maxY);
    m_length += kPartHeaderSize;

    // Renumber the parts-remaining fields: the first part holds the part count, the last 1.
    uint32_t offset = 0;
    // Each header's count is masked like a y value. The new part comes last with count 0, so the
    // walk ends on it; three parts get 3, 2 and 1.
    for (int32_t remaining = m_partCount; remaining > 0; --remaining)
    {
        StoreLe32(m_data + offset, static_cast<uint32_t>(remaining));
        const uint32_t count = LoadLe32(m_data + offset + 4) & kLatitudeMask;
        offset += kPartHeaderSize + count * kPointSize;
    }
    return true;
}

bool GeometryBuffer::BeginPart()
{
    if (!StartPart(0, 0, 0, 0))
        return false;
    m_presetBox = false;
    return true;
}

bool GeometryBuffer::BeginPartAt(GeoPoint p, GeoPoint q)
{
    if (!StartPart(static_cast<uint32_t>(q.x), q.y & kLatitudeMask, static_cast<uint32_t>(p.x),
                   p.y & kLatitudeMask))
        return false;
    m_presetBox = true;
    return true;
}

bool GeometryBuffer::AddPoint(GeoPoint p)
{
    if (m_partCount == 0 || !Reserve(kPointSize))
        return false;
    StoreLe32(m_data + m_length, static_cast<uint32_t>(p.x));
    StoreLe32(m_data + m_length + 4, p.y);
    m_length += kPointSize;

    uint8_t* header = m_data + m_currentPart;
    // A preset box describes the part as its map stored it; its points stay inside it or not.
    if (!m_presetBox)
    {
        // A box begun by BeginPart is all zero and so empty. The first point sets both corners,
        // later points only widen it, and Extend compares latitudes without flag bits.
        BoundingBox box{
            static_cast<int32_t>(LoadLe32(header + 8)), static_cast<int32_t>(LoadLe32(header + 12)),
            static_cast<int32_t>(LoadLe32(header + 16)), static_cast<int32_t>(LoadLe32(header + 20))};
        box.Extend(p);
        StoreLe32(header + 8, static_cast<uint32_t>(box.minX));
        StoreLe32(header + 12, static_cast<uint32_t>(box.minY));
        StoreLe32(header + 16, static_cast<uint32_t>(box.maxX));
        StoreLe32(header + 20, static_cast<uint32_t>(box.maxY));
    }

    ++m_pointCount;
    ++m_currentPartPoints;
    // The header count is rewritten after every point, so the bytes can be walked between calls.
    StoreLe32(header + 4, static_cast<uint32_t>(m_currentPartPoints));
    return true;
}

void GeometryBuffer::Attach(uint8_t* storage, uint32_t capacity)
{
    Free();
    m_data = storage;
    m_capacity = capacity;
    // With a step of 0, Reserve refuses any growth past the capacity. Free keeps the step, so this
    // assignment is what stops growth.
    m_growStep = 0;
}

void GeometryBuffer::Free()
{
    m_owned.reset();
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    m_partCount = 0;
    m_pointCount = 0;
    m_currentPart = 0;
    m_currentPartPoints = 0;
    m_presetBox = false;
}

bool GeometryBuffer::NextPart(const uint8_t* bytes, uint32_t& offset)
{
    // A parts-remaining value of 1 marks the last part; 0 is treated alike so a damaged header
    // cannot send a walk past the bytes forever.
    if (LoadLe32(bytes + offset) <= 1)
        return false;
    offset += kPartHeaderSize + (LoadLe32(bytes + offset + 4) & kLatitudeMask) * kPointSize;
    return true;
}

uint32_t GeometryBuffer::TotalSize(const uint8_t* bytes)
{
    if (bytes == nullptr)
        return 0;
    uint32_t offset = 0;
    while (NextPart(bytes, offset))
    {
    }
    // The loop stops on the last header, so that part's own size is added here: parts of 3 and 2
    // points give 48 + 24 + 16 = 88.
    return offset + kPartHeaderSize + (LoadLe32(bytes + offset + 4) & kLatitudeMask) * kPointSize;
}

} // namespace velmarlib::geomath
