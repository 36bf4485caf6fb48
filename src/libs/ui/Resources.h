#pragma once

#include <cstddef>
#include <span>
#include <string_view>

class wxBitmap;

namespace platform::ui
{

// A file embedded into the program at build time (tv_embed_resources).
struct EmbeddedResource
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Makes a table of embedded files findable by name; a name registered again is replaced.
void RegisterResources(const EmbeddedResource* table, std::size_t count);

// The bytes of an embedded file; empty when no such file is registered.
std::span<const unsigned char> FindResource(std::string_view name);

// An embedded PNG as a bitmap; an invalid bitmap (logged) when it is missing or does not decode.
wxBitmap LoadBitmapResource(std::string_view name);

} // namespace platform::ui
