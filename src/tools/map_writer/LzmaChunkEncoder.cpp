/*
 * Compresses one buffer with liblzma's raw LZMA1 encoder, writing the five property bytes in front
 * of the stream into one buffer sized by liblzma's bound.
 */
#include "tools/map_writer/LzmaChunkEncoder.h"

#include <lzma.h>

#include <algorithm>

namespace tools::map_writer
{

std::string EncodeLzmaChunk(std::string_view bytes, int preset, bool endMarker)
{
    lzma_options_lzma options;
    // A nonzero return means liblzma rejected the preset.
    if (lzma_lzma_preset(&options, static_cast<std::uint32_t>(preset)) != 0)
    {
        return {};
    }
    // The dictionary is shrunk toward the chunk size, but it stays between liblzma's minimum and
    // the preset's own size: a 1000-byte chunk gets the minimum.
    options.dict_size = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(bytes.size()),
                                                  LZMA_DICT_SIZE_MIN, options.dict_size);
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {};
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[0].options = &options;
    filters[1].id = LZMA_VLI_UNKNOWN;

    std::string packed(5 + lzma_stream_buffer_bound(bytes.size()), '\0');
    lzma_filter plain = filters[0];
    plain.id = LZMA_FILTER_LZMA1;
    // The property bytes come from a copy of the filter under the plain LZMA1 id; the stream is
    // then written from offset 5.
    if (lzma_properties_encode(&plain, reinterpret_cast<std::uint8_t*>(packed.data())) != LZMA_OK)
    {
        return {};
    }
    std::size_t written = 5;
    if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               bytes.size(), reinterpret_cast<std::uint8_t*>(packed.data()), &written,
                               packed.size()) != LZMA_OK)
    {
        return {};
    }
    packed.resize(written);
    return packed;
}

} // namespace tools::map_writer
