#pragma once

#include "libs/graphics/text/Glyph.h"
#include "libs/graphics/text/GlyphRender.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstddef>
#include <memory>

namespace graphics
{

class FontSet;

// Rendered glyphs of a drawing target, least recently used first out. A hit costs one hash lookup
// and one relink; a miss renders the glyph with the font set's current face.
class GlyphCache
{
public:
    static constexpr size_t kCapacity = 512;

    // The library and stroker come with the drawing target and must outlive the cache.
    GlyphCache(FT_Library library, FT_Stroker stroker);
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The glyph of the current face at the pixel size, stroked when outlineWidth > 0; null when it
    // cannot be rendered. The pointer stays valid until the next call on this cache.
    const Glyph* GetGlyph(uint32_t glyphIndex, FontSet& fontSet, int pixelSize, int outlineWidth);

    size_t Size() const { return m_entries.size(); }
    // Whether the glyph is cached; does not count as a use.
    bool Contains(const GlyphKey& key) const;

    RenderContext& Context() { return m_context; }

    static size_t HashKey(const GlyphKey& key);

private:
    struct Entry
    {
        GlyphKey key;
        Glyph glyph;
        std::unique_ptr<uint8_t[]> bitmap;
    };
    struct KeyHash
    {
        size_t operator()(const GlyphKey& key) const { return HashKey(key); }
    };
    using Entries = boost::multi_index_container<
        Entry, boost::multi_index::indexed_by<
                   boost::multi_index::sequenced<>,
                   boost::multi_index::hashed_unique<boost::multi_index::member<Entry, GlyphKey, &Entry::key>,
                                                     KeyHash>>>;

    RenderContext m_context;
    // Front = most recently used.
    Entries m_entries;
};

} // namespace graphics
