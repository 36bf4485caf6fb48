#pragma once

#include <cstdint>
#include <streambuf>

namespace data::map
{

// Byte-level reads on a section's stream buffer at an absolute position; false when the position
// cannot be reached or the bytes are not all there.
bool ReadU8At(std::streambuf& stream, std::int64_t offset, std::uint8_t& out);
bool ReadU16At(std::streambuf& stream, std::int64_t offset, std::uint16_t& out);
// `count` bytes (1 to 4) at the offset as one little-endian value.
bool ReadLeAt(std::streambuf& stream, std::int64_t offset, int count, std::uint32_t& out);

// The same at the stream's current position, moving it on.
bool ReadU8(std::streambuf& stream, std::uint8_t& out);
bool ReadU16(std::streambuf& stream, std::uint16_t& out);
bool ReadU32(std::streambuf& stream, std::uint32_t& out);
bool ReadLe(std::streambuf& stream, int count, std::uint32_t& out);

} // namespace data::map
