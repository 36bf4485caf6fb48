/*
 * Maps normalized encoding names to Encoding values built from the code page tables, each pairing
 * the ASCII identity table for bytes 0x00-0x7F with a code page's table for the upper half. Global
 * fills one registry on first use, entering each table under its name and its alias. Find
 * normalizes its argument the same way before the lookup.
 */
#include "libs/common/xml/EncodingRegistry.h"

#include "libs/common/string/CaseTables.h"
#include "libs/common/xml/CodePageTables.h"

#include <algorithm>

namespace common::xml
{

namespace
{

// The bytes 0x00-0x7F of every registered code page: ASCII.
struct IdentityLow
{
    std::int32_t table[128];
    constexpr IdentityLow() : table()
    {
        for (std::int32_t i = 0; i < 128; ++i)
            table[i] = i;
    }
};

constexpr IdentityLow kIdentityLow;

} // namespace

const EncodingRegistry& EncodingRegistry::Global()
{
    static const EncodingRegistry registry = [] {
        EncodingRegistry filled;
        filled.RegisterCodePages();
        return filled;
    }();
    return registry;
}

std::string EncodingRegistry::NormalizeName(common::string::BasicStringRef name)
{
    std::string normalized = common::string::Utf8ToUpper(name);
    // Upper-casing and dropping hyphens let names match loosely: "iso-8859-1" and "ISO88591" both
    // become ISO88591.
    normalized.erase(std::remove(normalized.begin(), normalized.end(), '-'), normalized.end());
    return normalized;
}

void EncodingRegistry::RegisterCodePages()
{
    for (std::size_t i = 0; i < kCodePageTableCount; ++i)
    {
        const CodePageTable& table = kCodePageTables[i];
        const Encoding encoding{kIdentityLow.table, table.high};
        Register(table.name, encoding);
        if (table.alias)
            Register(table.alias, encoding);
    }
}

bool EncodingRegistry::Register(common::string::BasicStringRef name, const Encoding& encoding)
{
    // emplace keeps the first entry under a name and returns false for any later one.
    return m_encodings.emplace(NormalizeName(name), encoding).second;
}

const Encoding* EncodingRegistry::Find(common::string::BasicStringRef name) const
{
    const auto found = m_encodings.find(NormalizeName(name));
    return found == m_encodings.end() ? nullptr : &found->second;
}

} // namespace common::xml
