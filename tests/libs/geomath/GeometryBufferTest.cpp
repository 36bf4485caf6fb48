/*
 * Tests GeometryBuffer's byte layout, growth and refusals. Each part is a 24-byte header of six
 * little-endian 32-bit fields, followed by 8 bytes per point. The header fields are the number of
 * parts from this one to the last, the point count and the minX, minY, maxX, maxY box. Points keep
 * their y flag bits, but the boxes do not. A growable buffer's capacity is always a whole multiple
 * of its step. A buffer over fixed storage refuses a write that would not fit and leaves the bytes
 * and counters unchanged. A default-constructed buffer has no storage and refuses to begin a part.
 */
#include "libs/geomath/BoundingBox.h"
#include "libs/geomath/GeometryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace velmarlib::geomath;

namespace
{

// Reads the little-endian 32-bit value at a byte offset, independent of the host's byte order.
uint32_t Field(const uint8_t* bytes, uint32_t offset)
{
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

} // namespace

TEST(GeometryBufferTest, PartsHoldCountsBoxesAndRemainingParts)
{
    GeometryBuffer buffer(64);
    ASSERT_TRUE(buffer.BeginPart());
    ASSERT_TRUE(buffer.AddPoint(GeoPoint{100, 0x80000000u | 200u}));
    ASSERT_TRUE(buffer.AddPoint(GeoPoint{50, 300}));
    ASSERT_TRUE(buffer.BeginPart());
    ASSERT_TRUE(buffer.AddPoint(GeoPoint{7, 8}));
    ASSERT_TRUE(buffer.BeginPartAt(GeoPoint{1000, 0xC0000000u | 2000u}, GeoPoint{10, 20}));
    ASSERT_TRUE(buffer.AddPoint(GeoPoint{5000, 500}));

    EXPECT_EQ(buffer.PartCount(), 3);
    EXPECT_EQ(buffer.PointCount(), 4u);
    EXPECT_EQ(buffer.CurrentPartPoints(), 1);
    // Three 24-byte headers plus four 8-byte points: 72 + 32 = 104 bytes.
    EXPECT_EQ(buffer.Length(), 3 * 24u + 4 * 8u);
    EXPECT_EQ(buffer.Capacity() % 64, 0u);

    const uint8_t* b = buffer.Data();
    // The first fields count down 3, 2, 1. The third part's box is the one BeginPartAt preset, and
    // the later point 5000,500 does not widen it.
    const uint32_t expected[] = {
        3, 2, 50, 200, 100, 300, 100, 0x80000000u | 200u, 50, 300,   // first part
        2, 1, 7, 8, 7, 8, 7, 8,                                     // second part
        1, 1, 10, 20, 1000, 2000, 5000, 500,                        // box preset and kept
    };
    for (uint32_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(Field(b, i * 4), expected[i]) << "field " << i;

    // TotalSize finds the length from the bytes alone; null gives 0.
    EXPECT_EQ(GeometryBuffer::TotalSize(b), buffer.Length());
    EXPECT_EQ(GeometryBuffer::TotalSize(nullptr), 0u);

    BoundingBox box;
    // The box merges the stored part boxes, so 5000,500 stays outside it. A second pass changes
    // nothing and returns false, and so does null.
    EXPECT_TRUE(box.ExtendByParts(b));
    EXPECT_EQ(box, (BoundingBox{7, 8, 1000, 2000}));
    EXPECT_FALSE(box.ExtendByParts(b));
    EXPECT_FALSE(box.ExtendByParts(nullptr));
}

TEST(GeometryBufferTest, GrowthKeepsBytesAndCapacityIsWholeSteps)
{
    GeometryBuffer buffer(16);
    ASSERT_TRUE(buffer.BeginPart());
    // With a 16-byte step, 100 points force many reallocations; each must keep the bytes already
    // written.
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(buffer.AddPoint(GeoPoint{i, static_cast<uint32_t>(2 * i)}));
    EXPECT_EQ(buffer.Capacity() % 16, 0u);
    EXPECT_GE(buffer.Capacity(), buffer.Length());
    for (uint32_t i = 0; i < 100; ++i)
    {
        // Point i starts after the 24-byte header, at 24 + 8 * i, with y 4 bytes later.
        EXPECT_EQ(Field(buffer.Data(), 24 + 8 * i), i);
        EXPECT_EQ(Field(buffer.Data(), 28 + 8 * i), 2 * i);
    }
    // The second header field holds the point count.
    EXPECT_EQ(Field(buffer.Data(), 4), 100u);
    // Free returns the buffer to empty, and BeginPart works on it again afterwards.
    buffer.Free();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(buffer.PartCount(), 0);
    EXPECT_EQ(buffer.PointCount(), 0u);
    EXPECT_TRUE(buffer.BeginPart()); // usable again after Free
}

TEST(GeometryBufferTest, FixedStorageRefusesWhenFullAndChangesNothing)
{
    // Exactly one header and one point fit. The 0xEE fill makes any stray write visible in the
    // comparison below.
    std::vector<uint8_t> storage(24 + 8, 0xEE);
    GeometryBuffer buffer(storage.data(), static_cast<uint32_t>(storage.size()));
    ASSERT_TRUE(buffer.BeginPart());
    ASSERT_TRUE(buffer.AddPoint(GeoPoint{1, 2}));
    const std::vector<uint8_t> before = storage;

    // Both refused calls must leave the storage bytes, the data pointer and every counter as they
    // were.
    EXPECT_FALSE(buffer.AddPoint(GeoPoint{3, 4}));
    EXPECT_FALSE(buffer.BeginPart());
    EXPECT_EQ(storage, before);
    EXPECT_EQ(buffer.Data(), storage.data());
    EXPECT_EQ(buffer.Length(), 32u);
    EXPECT_EQ(buffer.PointCount(), 1u);
    EXPECT_EQ(buffer.PartCount(), 1);
    EXPECT_EQ(buffer.CurrentPartPoints(), 1);
}

TEST(GeometryBufferTest, PointWithoutPartIsRefused)
{
    GeometryBuffer buffer(64);
    // A point needs an open part first.
    EXPECT_FALSE(buffer.AddPoint(GeoPoint{1, 2}));
    EXPECT_EQ(buffer.PointCount(), 0u);
    GeometryBuffer never;
    EXPECT_FALSE(never.BeginPart());
    EXPECT_EQ(never.Data(), nullptr);
}
