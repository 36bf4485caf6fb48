#pragma once

#include "libs/graphics/Bitmap.h"

#include <memory>
#include <string>

namespace velmarlib::graphic
{

// A source of bitmaps that the GUI resource containers do not hold (the favourites' category icons).
class ExternalImageLoader
{
public:
    virtual ~ExternalImageLoader();
    // A new bitmap for the name, or null.
    virtual std::unique_ptr<graphics::Bitmap> LoadImage(const std::string& name) = 0;
};

} // namespace velmarlib::graphic
