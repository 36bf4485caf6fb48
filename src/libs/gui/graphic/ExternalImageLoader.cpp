/*
 * Defines the loader interface's virtual destructor out of line.
 */
#include "libs/gui/graphic/ExternalImageLoader.h"

namespace velmarlib::graphic
{

ExternalImageLoader::~ExternalImageLoader() = default;

} // namespace velmarlib::graphic
