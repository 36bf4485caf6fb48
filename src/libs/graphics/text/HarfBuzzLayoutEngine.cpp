#include "libs/graphics/text/HarfBuzzLayoutEngine.h"

#include <hb-ft.h>
#include <unicode/uscript.h>

namespace graphics::le
{

namespace
{
// HarfBuzz positions of a FreeType font are 26.6 fixed point.
constexpr float kUnitsPerPixel = 64.0f;
} // namespace

std::unique_ptr<LayoutEngine> HarfBuzzLayoutEngine::Create(const LEFontInstance* fontInstance,
                                                           le_int32 scriptCode, le_int32 /*languageCode*/,
                                                           LEErrorCode& success)
{
    if (LE_FAILURE(success))
        return nullptr;
    FT_Face face = fontInstance ? fontInstance->getFreeTypeFace() : nullptr;
    if (face == nullptr)
    {
        success = LE_ILLEGAL_ARGUMENT_ERROR;
        return nullptr;
    }
    const char* scriptName = uscript_getShortName(static_cast<UScriptCode>(scriptCode));
    const hb_script_t script = scriptName ? hb_script_from_string(scriptName, -1) : HB_SCRIPT_UNKNOWN;

    // The HarfBuzz font takes the face's size as it is now; a new engine is made for every attempt, so
    // a size or scale change of the face is always seen.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    if (font == hb_font_get_empty() || !hb_buffer_allocation_successful(buffer))
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        success = LE_MEMORY_ALLOCATION_ERROR;
        return nullptr;
    }
    return std::unique_ptr<LayoutEngine>(new HarfBuzzLayoutEngine(font, script, buffer));
}

HarfBuzzLayoutEngine::HarfBuzzLayoutEngine(hb_font_t* font, hb_script_t script, hb_buffer_t* buffer)
    : m_font(font), m_script(script), m_buffer(buffer)
{
}

HarfBuzzLayoutEngine::~HarfBuzzLayoutEngine()
{
    hb_buffer_destroy(m_buffer);
    hb_font_destroy(m_font);
}

void HarfBuzzLayoutEngine::Shape(const LEUnicode chars[], le_int32 offset, le_int32 count, le_int32 max,
                                 bool rightToLeft, float x, float y, LEErrorCode& success)
{
    hb_buffer_clear_contents(m_buffer);
    hb_buffer_set_direction(m_buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(m_buffer, m_script);
    // Every character keeps a cluster of its own unless shaping merges it, so character indices stay
    // as fine as the glyphs allow.
    hb_buffer_set_cluster_level(m_buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // The text around the run is the shaping context (joining forms across run ends).
    hb_buffer_add_utf16(m_buffer, reinterpret_cast<const uint16_t*>(chars), max,
                        static_cast<unsigned>(offset), count);
    hb_shape(m_font, m_buffer, nullptr, 0);
    if (!hb_buffer_allocation_successful(m_buffer))
    {
        success = LE_MEMORY_ALLOCATION_ERROR;
        return;
    }

    unsigned glyphCount = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(m_buffer, &glyphCount);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(m_buffer, nullptr);
    // The pen runs in 26.6 units so that rounding does not add up along the run.
    int64_t penX = 0;
    int64_t penY = 0;
    for (unsigned i = 0; i < glyphCount; ++i)
    {
        const hb_glyph_position_t& p = positions[i];
        StoreGlyph(infos[i].codepoint, static_cast<le_int32>(infos[i].cluster) - offset,
                   x + static_cast<float>(penX + p.x_offset) / kUnitsPerPixel,
                   y + static_cast<float>(penY - p.y_offset) / kUnitsPerPixel);
        penX += p.x_advance;
        penY -= p.y_advance;
    }
    StoreEnd(x + static_cast<float>(penX) / kUnitsPerPixel, y + static_cast<float>(penY) / kUnitsPerPixel);
}

} // namespace graphics::le
