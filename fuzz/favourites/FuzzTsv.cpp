// Feeds arbitrary bytes as a point file through the tab- and semicolon-separated import into a
// category, and every field of the first line through the coordinate reader.
#include "../support/FuzzTempFile.h"
#include "FuzzFavouritesImport.h"

#include "libs/common/file/File.h"
#include "velmarlib/favorites/FavImportTSV.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_favourites_tsv");
    static tv::fuzz::FuzzCategory category;
    const std::string& path = input.Hold(data, size);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double degrees = velmarlib::favorites::FavImportTSV::ParseCoordinate(text.substr(0, text.find('\n')));
    if (std::isinf(degrees))
        std::abort();

    common::file::File file{common::string::BasicStringRef(path)};
    category.Done(velmarlib::favorites::FavCat::ImportTsv(category.Ready(), file));
    return 0;
}
