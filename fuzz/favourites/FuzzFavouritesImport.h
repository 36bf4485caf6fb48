#pragma once

#include "velmarlib/favorites/FavCat.h"

#include <cstdlib>

namespace tv::fuzz
{

// One category in memory that every input is imported into, emptied after each; nobody listens to its
// progress.
class FuzzCategory
{
public:
    FuzzCategory()
    {
        category.SetPath(":memory:");
        if (!category._CreateTables())
            std::abort();
    }

    // The category as an import finds it: its importing flag set.
    velmarlib::favorites::FavCat& Ready()
    {
        category.SetImporting(true);
        return category;
    }

    // Checks what the import stored and empties the category for the next input.
    void Done(int result)
    {
        if (result > 0 && category.CountMatching("") != result)
            std::abort();
        if (!category.ExecuteNonQuery("delete from fav"))
            std::abort();
    }

    velmarlib::favorites::FavCat category;
};

} // namespace tv::fuzz
