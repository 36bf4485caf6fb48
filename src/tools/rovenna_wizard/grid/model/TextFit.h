#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The text as it fits into `width` pixels with `margin` pixels to spare: unchanged when it fits,
// otherwise cut at the end, whole characters at a time, and followed by "...", keeping at least one
// character. measure gives a text's width in pixels. Text is UTF-8.
std::string FitText(const std::string& text, int32_t width, int32_t margin,
                    const std::function<int32_t(std::string_view)>& measure);
