#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace updaterlib
{

// One group of the catalogue.
struct Group
{
    explicit Group(std::string name_) : name(std::move(name_)) {}

    std::string name; // unique
    std::string translation;
    std::string parentName; // empty for a top-level group
    std::string description;
    int32_t type = 0;     // stored unchanged
    int32_t id = -1;      // row id in the package database
    int32_t required = 0; // 1 when one of the group's packages is required

    const char* GetTranslation() const { return translation.c_str(); }
};

} // namespace updaterlib
