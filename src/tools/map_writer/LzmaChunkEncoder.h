#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tools::map_writer
{

// Compresses one chunk for a map archive: the five LZMA property bytes followed by the raw LZMA
// stream. Without an end marker the reader relies on the chunk's known length (the usual form); with
// one the stream also ends itself. The dictionary is no larger than the chunk. Empty on failure.
std::string EncodeLzmaChunk(std::string_view bytes, int preset = 6, bool endMarker = false);

} // namespace tools::map_writer
