// Feeds arbitrary bytes as a GPX file through the waypoint import into a category.
#include "../support/FuzzTempFile.h"
#include "FuzzFavouritesImport.h"

#include "libs/common/file/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_favourites_gpx");
    static tv::fuzz::FuzzCategory category;
    const std::string& path = input.Hold(data, size);

    common::file::File file{common::string::BasicStringRef(path)};
    bool complete = true;
    category.Done(velmarlib::favorites::FavCat::ImportGpx(category.Ready(), file, complete));
    return 0;
}
