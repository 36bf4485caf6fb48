#pragma once

#include "libs/common/string/BasicStringRef.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace common::xml
{

// A single-byte encoding: the Unicode code points of the bytes 0x00-0x7F (null means identity) and of
// the bytes 0x80-0xFF, 128 entries each.
struct Encoding
{
    const std::int32_t* low = nullptr;
    const std::int32_t* high = nullptr;
};

// The single-byte encodings that XML documents may name beyond those the parser knows itself, by
// normalised name: upper-cased, every '-' removed, so "iso-8859-2", "ISO-8859-2" and "ISO88592" are one
// name. The global registry is filled with the code pages on first use and only read afterwards.
class EncodingRegistry
{
public:
    // The registry of all the code pages of CodePageTables.
    static const EncodingRegistry& Global();

    // Registers the code-page tables, each under its names.
    void RegisterCodePages();
    // Adds the encoding under the normalised name; false, keeping the first, when the name is taken.
    bool Register(common::string::BasicStringRef name, const Encoding& encoding);
    // The encoding of the name (normalised first); null when there is none.
    const Encoding* Find(common::string::BasicStringRef name) const;
    std::size_t Size() const noexcept { return m_encodings.size(); }
    void Clear() noexcept { m_encodings.clear(); }

    static std::string NormalizeName(common::string::BasicStringRef name);

private:
    std::map<std::string, Encoding> m_encodings;
};

} // namespace common::xml
