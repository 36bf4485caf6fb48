/*
 * Defines the loader's defaulted destructor out of line.
 */
#include "velmarlib/graphic/ExternalImageLoader.h"

namespace velmarlib::graphic
{

ExternalImageLoader::~ExternalImageLoader() = default;

} // namespace velmarlib::graphic
