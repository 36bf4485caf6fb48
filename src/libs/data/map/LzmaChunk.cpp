/*
 * Decodes one chunk with liblzma's raw decoder. The leading property bytes become LZMA1EXT filter
 * options, which are then tightened to the chunk's size. A single buffer-to-buffer decode must
 * then consume all the input and fill exactly length bytes.
 */
#include "libs/data/map/LzmaChunk.h"

#include "libs/data/map/MapFormat.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>

namespace data::map
{

bool DecodeLzmaChunk(const std::uint8_t* packed, std::uint32_t packedLength, std::uint8_t* out,
                     std::uint32_t length)
{
    if (packed == nullptr || out == nullptr || packedLength < kLzmaPropertiesSize || length == 0)
    {
        return false;
    }
    // The second filter entry, LZMA_VLI_UNKNOWN, ends the filter chain.
    lzma_filter filters[2] = {};
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, packed, kLzmaPropertiesSize) != LZMA_OK)
    {
        return false;
    }
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // No match reaches further back than the chunk's own bytes.
    options->dict_size =
        std::min<std::uint32_t>(options->dict_size, std::max<std::uint32_t>(length, LZMA_DICT_SIZE_MIN));
    // The extended flag lets the stream end with an end marker, and the uncompressed size set next
    // makes the decoder stop at length bytes.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options, length);

    std::size_t inPosition = 0;
    std::size_t outPosition = 0;
    const std::size_t inSize = packedLength - kLzmaPropertiesSize;
    const lzma_ret result = lzma_raw_buffer_decode(filters, nullptr, packed + kLzmaPropertiesSize,
                                                   &inPosition, inSize, out, &outPosition, length);
    std::free(options); // allocated by liblzma with malloc, as no allocator was given
    return result == LZMA_OK && outPosition == length && inPosition == inSize;
}

} // namespace data::map
