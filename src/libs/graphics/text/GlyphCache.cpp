/*
 * Keeps rendered glyphs in a container with two indexes, a sequence ordered by use and a hash on
 * the key. GetGlyph moves a hit to the front. On a miss it renders through RenderGlyph, copies the
 * shared coverage buffer into an array the entry owns, and evicts from the back above kCapacity.
 */
#include "libs/graphics/text/GlyphCache.h"

#include "libs/graphics/text/FontSet.h"

#include <boost/container_hash/hash.hpp>

#include <algorithm>

namespace graphics
{

GlyphCache::GlyphCache(FT_Library library, FT_Stroker stroker)
{
    m_context.library = library;
    m_context.stroker = stroker;
}

size_t GlyphCache::HashKey(const GlyphKey& key)
{
    size_t seed = 0;
    boost::hash_combine(seed, key.glyphIndex);
    boost::hash_combine(seed, key.faceId);
    boost::hash_combine(seed, key.pixelSize);
    boost::hash_combine(seed, key.outlineWidth);
    return seed;
}

bool GlyphCache::Contains(const GlyphKey& key) const
{
    const auto& byKey = m_entries.get<1>();
    return byKey.find(key) != byKey.end();
}

const Glyph* GlyphCache::GetGlyph(uint32_t glyphIndex, FontSet& fontSet, int pixelSize, int outlineWidth)
{
    if (fontSet.currentFace == nullptr)
        return nullptr;
    // The current face's id is part of the key, so the same glyph index in two faces gives two
    // entries.
    const GlyphKey key{glyphIndex, fontSet.currentFace->id, pixelSize, outlineWidth};
    auto& byKey = m_entries.get<1>();
    const auto hit = byKey.find(key);
    if (hit != byKey.end())
    {
        const auto position = m_entries.project<0>(hit);
        // relocate relinks the node without copying it, so the entry and its bitmap stay where
        // they are.
        if (position != m_entries.begin())
            m_entries.relocate(m_entries.begin(), position);
        return &m_entries.front().glyph;
    }

    // RenderGlyph places the bitmap using face.pixelSize, so the size is set on the font set
    // before rendering.
    fontSet.SetPixelSize(pixelSize);
    Entry entry{key, {}, nullptr};
    if (!RenderGlyph(m_context, *fontSet.currentFace, glyphIndex, outlineWidth, entry.glyph))
        return nullptr;
    entry.glyph.faceId = key.faceId;
    entry.glyph.pixelSize = pixelSize;
    entry.glyph.outlineWidth = outlineWidth;
    const size_t size = static_cast<size_t>(entry.glyph.width) * static_cast<size_t>(entry.glyph.rows);
    if (size != 0)
    {
        entry.bitmap = std::make_unique<uint8_t[]>(size);
        // The render context's buffer is overwritten by the next render, so the entry keeps its
        // own copy. Zero-sized glyphs keep a null coverage pointer.
        std::copy_n(m_context.coverage.begin(), size, entry.bitmap.get());
    }
    entry.glyph.coverage = entry.bitmap.get();
    m_entries.push_front(std::move(entry));

    while (m_entries.size() > kCapacity)
        m_entries.pop_back();
    return &m_entries.front().glyph;
}

} // namespace graphics
