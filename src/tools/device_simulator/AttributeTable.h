#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tools::device_simulator
{

// The device's file attributes (read-only, hidden, system, archive), kept by the simulator in a
// hidden file in the device's root folder, ".tarvessa_attributes": one line per entry,
// "<attributes in hex> <path below the root with '/'>". Host permissions play no part, so a
// read-only file stays read-only for a process running as root. The table is read at each query
// and written whole (through a temporary file and a rename) at each change; the caller serialises
// access within the process.
class AttributeTable
{
public:
    explicit AttributeTable(std::string root);

    // The stored attributes of an entry; 0 when none are stored.
    std::uint32_t Get(const std::string& relative) const;

    // Stores the attributes an entry may carry (the others are dropped; 0 removes the entry).
    // False when the table cannot be written.
    bool Set(const std::string& relative, std::uint32_t attributes);

    // The attributes the device keeps; everything else (directory, normal) is derived.
    static constexpr std::uint32_t kStoredMask = 0x1u | 0x2u | 0x4u | 0x20u;

private:
    std::map<std::string, std::uint32_t> Load() const;

    std::string m_file;
};

} // namespace tools::device_simulator
