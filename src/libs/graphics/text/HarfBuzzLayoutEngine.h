#pragma once

#include "libs/graphics/text/LayoutEngine.h"

#include <hb.h>

namespace graphics::le
{

// The layout engine over HarfBuzz: one HarfBuzz font over the FreeType face that the font instance
// has current when the engine is made, and the script given by its ISO 15924 short name.
class HarfBuzzLayoutEngine final : public LayoutEngine
{
public:
    static std::unique_ptr<LayoutEngine> Create(const LEFontInstance* fontInstance, le_int32 scriptCode,
                                                le_int32 languageCode, LEErrorCode& success);
    ~HarfBuzzLayoutEngine() override;

private:
    HarfBuzzLayoutEngine(hb_font_t* font, hb_script_t script, hb_buffer_t* buffer);

    void Shape(const LEUnicode chars[], le_int32 offset, le_int32 count, le_int32 max, bool rightToLeft,
               float x, float y, LEErrorCode& success) override;

    hb_font_t* m_font;
    hb_script_t m_script;
    hb_buffer_t* m_buffer;
};

} // namespace graphics::le
