/*
 * Shortens a text to fit a pixel width by dropping whole UTF-8 characters from its end and
 * appending "...". Every width is checked through the caller's measure function.
 */
#include "tools/rovenna_wizard/grid/model/TextFit.h"

namespace
{

// The start of the UTF-8 character that ends at `end`.
size_t PreviousCharacter(const std::string& text, size_t end)
{
    size_t at = end;
    while (at > 0)
    {
        --at;
        // Continuation bytes have the top bits 10, so stepping back past them lands on a lead
        // byte; from 0 it returns 0.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            break;
    }
    return at;
}

// The byte length of the first UTF-8 character.
size_t FirstCharacterLength(const std::string& text)
{
    size_t length = text.empty() ? 0 : 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

} // namespace

std::string FitText(const std::string& text, int32_t width, int32_t margin,
                    const std::function<int32_t(std::string_view)>& measure)
{
    // A text fits only when its width plus margin is strictly less than width.
    if (text.empty() || measure(text) + margin < width)
        return text;
    const int32_t dots = measure("...");
    const size_t minimum = FirstCharacterLength(text);
    // The first try drops one character. minimum keeps the first character even when it and the
    // dots still overflow.
    size_t end = PreviousCharacter(text, text.size());
    if (end < minimum)
        end = minimum;
    while (end > minimum && measure(std::string_view(text).substr(0, end)) + margin + dots >= width)
        end = PreviousCharacter(text, end);
    return text.substr(0, end) + "...";
}
