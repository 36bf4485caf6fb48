/*
 * Keeps a name-to-bytes registry of embedded files in a function-local map and decodes PNGs from
 * it into bitmaps. The spans point at the registered tables' bytes, so those tables must stay
 * alive while names are looked up.
 */
#include "libs/ui/Resources.h"

#include "libs/common/debug/Log.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <map>
#include <string>

namespace platform::ui
{

namespace
{

// std::less<> lets find take a string_view without building a string.
std::map<std::string, std::span<const unsigned char>, std::less<>>& Registry()
{
    static std::map<std::string, std::span<const unsigned char>, std::less<>> registry;
    return registry;
}

} // namespace

void RegisterResources(const EmbeddedResource* table, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        Registry()[table[i].name] = std::span<const unsigned char>(table[i].data, table[i].size);
    }
}

std::span<const unsigned char> FindResource(std::string_view name)
{
    const auto it = Registry().find(name);
    return it == Registry().end() ? std::span<const unsigned char>() : it->second;
}

wxBitmap LoadBitmapResource(std::string_view name)
{
    const std::span<const unsigned char> bytes = FindResource(name);
    if (bytes.empty())
    {
        LOG_ERROR(common::debug::channels::Bitmap, "No embedded bitmap '%s'") % std::string(name);
        return wxBitmap();
    }
    // The PNG handler is added the first time it is needed, then reused for the rest of the
    // process.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
    {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG))
    {
        LOG_ERROR(common::debug::channels::Bitmap, "Embedded bitmap '%s' does not decode") %
            std::string(name);
        return wxBitmap();
    }
    return wxBitmap(image);
}

} // namespace platform::ui
