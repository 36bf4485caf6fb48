#pragma once

namespace velmarlib::favorites
{

// The user's favourites, one category file per category in a folder. Here only what other components
// ask of it: the process-wide instance, and Unload, which lets go of every category file so that a
// package transaction may replace or delete files under it.
//
// Each construction makes the new object the process-wide instance; its destruction clears the
// instance when it is still the current one. Reading the instance is safe from any thread; using it
// follows the owner's rules.
class Favorites
{
public:
    virtual ~Favorites();
    Favorites(const Favorites&) = delete;
    Favorites& operator=(const Favorites&) = delete;

    // Closes every open category; afterwards no category file is held open. Reports no failure.
    virtual void Unload() = 0;

    // The process-wide instance, or null while no favourites object lives.
    static Favorites* GetInstance();

protected:
    Favorites();
};

} // namespace velmarlib::favorites
