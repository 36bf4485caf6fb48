/*
 * Destructor lives here, where FavCat is complete, so the owned category deletes.
 */
#include "velmarlib/favorites/FavImportProgressEvent.h"

#include "velmarlib/favorites/FavCat.h"

namespace velmarlib::favorites
{

FavImportProgressEvent::~FavImportProgressEvent() = default;

} // namespace velmarlib::favorites
