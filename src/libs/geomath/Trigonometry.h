#pragma once

#include "libs/geomath/GeoPoint.h"

#include <cstdint>

namespace velmarlib::geomath
{

// Integer trigonometry used by snapping and routing in place of floating point. Angles of the
// heading are in 1/256 degree (92160 = 360 degrees); sines and cosines in units of 2^-24.

constexpr int32_t kSineOne = 1 << 24;
constexpr int32_t kHeadingQuarter = 23040;
constexpr int32_t kHeadingFullTurn = 92160;

// Sine of whole degrees; degrees outside 0..360 are taken modulo 360.
int32_t SinDegrees(int32_t degrees);
int32_t CosDegrees(int32_t degrees);
// Cosine of the point's latitude, interpolated between whole degrees.
uint32_t CosLatitude(GeoPoint p);
// Heading of an offset, 0 north, clockwise, 0..92159 in 1/256 degree; (0, 0) gives 0.
int32_t Heading(int32_t east, int32_t north);
// Integer square roots, rounded up once the remainder exceeds half the root; -1 for negatives. The
// root of a 64-bit value reaches 3037000500, beyond a signed 32-bit value: it comes back in 64 bits.
int32_t ISqrt(int32_t n);
int64_t ISqrt64(int64_t n);

// The tables behind the functions: sin(i/16 degree) * 2^24 for i = 0..1440 and
// atan(i/1024) in 1/256 degree for i = 0..1024, truncated toward zero.
constexpr int kSineTableSize = 1441;
constexpr int kArctanTableSize = 1025;
const int32_t* SineTable();
const int32_t* ArctanTable();

} // namespace velmarlib::geomath
