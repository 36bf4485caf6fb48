#pragma once

#include <cstdint>

namespace data::map
{

// Decodes one compressed chunk of a map archive: the five LZMA property bytes followed by a raw LZMA
// stream that must decode to exactly `length` bytes (an end marker after them is allowed). A chunk
// that is shorter than its properties, has bad properties, decodes to fewer or more bytes or leaves
// input over is refused. The dictionary is never larger than the chunk, so a hostile property
// header cannot make the decoder allocate more than the chunk needs.
bool DecodeLzmaChunk(const std::uint8_t* packed, std::uint32_t packedLength, std::uint8_t* out,
                     std::uint32_t length);

} // namespace data::map
