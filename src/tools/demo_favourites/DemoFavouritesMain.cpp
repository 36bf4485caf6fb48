#include "tools/demo_favourites/DemoFavourites.h"

#include <cstdio>

// Writes the demo's favourites categories into each folder named on the command line.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i)
    {
        if (!tools::demo_favourites::WriteCategories(argv[i], tools::demo_favourites::DemoCategories()))
        {
            std::fprintf(stderr, "cannot write the favourites into %s\n", argv[i]);
            return 1;
        }
        std::printf("Favourites: %zu categories in %s\n", tools::demo_favourites::DemoCategories().size(),
                    argv[i]);
    }
    return 0;
}
