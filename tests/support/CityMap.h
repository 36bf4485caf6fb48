/*
 * MakeCity draws every random choice from one mt19937 seeded by the caller, so the same version,
 * count and seed give the same city. Each element spec goes into the MapContent through
 * AddElement, while the name it must decode to is kept at the same index in City::elements. Name
 * words and address names are registered in the content's NameStore as they are drawn. CityTypes
 * and CityWords supply the types and the vocabulary, and Utf16 turns drawn UTF-8 text into the
 * UTF-16 that AddName takes.
 */
#pragma once

// A small written city for the element, name and tile tests: elements of every kind with random
// polylines, flags, attribute bits, extra records and names, in the newer or an older element format,
// plus what each element must decode to.
#include "tools/map_writer/MapContent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace test_support
{

using tools::map_writer::ElementSpec;
using tools::map_writer::MapContent;
using tools::map_writer::MapParams;
using tools::map_writer::NameStore;
using tools::map_writer::PartSpec;
using velmarlib::geomath::GeoPoint;

// The words names are made of; several carry diacritics.
inline const std::vector<std::string>& CityWords()
{
    static const std::vector<std::string> words = {
        "Haupt", "straße", "Łódź",   "Ærø",     "Müller", "gasse", "Sankt", "Görlitzer", "Weg",    "Platz",
        "Ufer",  "Brücke", "Čáslav", "Øresund", "allé",   "Ring",  "Nord",  "Süd",       "Śląska", "Ölberg"};
    return words;
}

// The UTF-16 text of UTF-8 text (the city's names stay in the Basic Multilingual Plane).
inline std::u16string Utf16(const std::string& utf8)
{
    // The lead byte sets the length: 0xE0 and above reads two continuation bytes, 0xC0 and above
    // reads one, and anything else is taken as it is. For example, "ß" (C3 9F) gives (0x03 << 6) |
    // 0x1F = 0xDF.
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        int extra = 0;
        if (c >= 0xE0)
            cp = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            cp = c & 0x1F, extra = 1;
        ++i;
        // A sequence cut short by the end of the text is decoded from the bytes that are present.
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

struct CityElement
{
    ElementSpec spec;
    std::string name; // what ElementData::GetName must give
};

struct City
{
    MapParams params;
    std::unique_ptr<MapContent> content;
    std::vector<CityElement> elements; // indexed like the content's elements
};

// The types a city holds: 1 to 13, and 16 and 17 in the older format.
inline std::vector<std::uint8_t> CityTypes(std::uint32_t version)
{
    // The newer format holds 13 types and version 8 or older holds 15, so perKind 2 gives 26 or 30
    // elements.
    std::vector<std::uint8_t> types;
    for (std::uint8_t t = 1; t <= 13; ++t)
        types.push_back(t);
    if (version <= 8)
    {
        types.push_back(16);
        types.push_back(17);
    }
    return types;
}

inline City MakeCity(std::uint32_t version, int perKind, std::uint32_t seed = 1)
{
    City city;
    MapParams& params = city.params;
    params.format.version = version;
    // Widths and the address tree version depend only on whether the version is above 8.
    params.format.roadIdWidth = version > 8 ? 24 : 20;
    params.format.referenceWidth = 20;
    params.format.houseReferenceWidth = 18;
    params.format.referenceCountWidth = 5;
    params.format.classValue7 = 0x305;
    params.format.classValue13 = 0x20A;
    params.addressTreeVersion = version > 8 ? 8 : 7;
    params.area = "DEU";
    params.name = "city";
    params.bounds = {21757500, 16031250, 21757500 + 6000, 16031250 + 6000};
    params.roadAttributeFlag = true;
    params.categorySetWidth = 2;
    city.content = std::make_unique<MapContent>(params);
    NameStore& names = city.content->Names();
    std::mt19937 random(seed);
    // pick yields 0 to n-1; every call here passes a nonzero n.
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const std::vector<std::string>& words = CityWords();

    std::uint32_t roadId = 0;
    for (std::uint8_t type : CityTypes(version))
    {
        for (int i = 0; i < perKind; ++i)
        {
            CityElement element;
            ElementSpec& spec = element.spec;
            spec.type = type;
            // The class byte is shaped per type: type 16 loses its low nibble and type 17 always
            // has bit 0 set.
            spec.classByte = static_cast<std::uint8_t>(pick(256));
            if (type == 16)
                spec.classByte &= 0xF0;
            if (type == 17)
                spec.classByte |= 0x01;
            if (type == ElementData::kTypeRoad)
                spec.classByte &= 0x0F; // roads of class up to 15
            spec.levelNibble = static_cast<std::uint8_t>(pick(16));
            spec.flags = static_cast<std::uint8_t>(pick(256));
            // Flags of 2 force an older type 13 element into the address-reference branch below.
            if (type == 13 && version <= 8)
                spec.flags = 2;
            for (std::uint8_t& b : spec.extraBytes)
                b = static_cast<std::uint8_t>(pick(256));
            spec.widthByte = static_cast<std::uint8_t>(pick(256));
            spec.widthTimesFour = static_cast<std::uint8_t>(pick(256));
            // One draw in four gives 250 to 269 attribute bytes; the rest give 8 to 44 in steps of
            // 4.
            const std::uint32_t attributeCount = pick(4) == 0 ? 250 + pick(20) : 8 + 4 * pick(10);
            spec.attributes.resize(attributeCount);
            for (std::uint8_t& b : spec.attributes)
                b = static_cast<std::uint8_t>(pick(256));
            // An older road's attribute bits replace the run, which never holds more of them.
            spec.attributeRun.resize(std::min(pick(30), attributeCount));
            for (std::uint8_t& b : spec.attributeRun)
                b = static_cast<std::uint8_t>(pick(256));
            spec.extraRecords.resize(pick(6));
            for (std::uint32_t& r : spec.extraRecords)
                r = pick(1u << 24);
            // Road ids count up from 1 across every kind that gets one, so they never repeat
            // within a city.
            if (type == ElementData::kTypeRoad || (type == 12 && version < 8))
                spec.roadId = ++roadId;
            spec.text = words[pick(static_cast<std::uint32_t>(words.size()))] + " " + std::to_string(i);
            spec.number = pick(100000);

            // Names: word names in the newer format, address references in the older one.
            if (version > 8)
            {
                // The low two flag bits choose the form: 0 has no name, 1 a number, 2 one
                // single-word entry, and 3 one to three entries of one to three words each.
                const int form = spec.flags & 3;
                if (form == 1)
                {
                    spec.names.number = pick(5000);
                    // A drawn number of 0 means the element must decode to an empty name.
                    element.name = spec.names.number != 0 ? std::to_string(spec.names.number) : "";
                }
                else if (form >= 2)
                {
                    const int entries = form == 2 ? 1 : 1 + static_cast<int>(pick(3));
                    for (int e = 0; e < entries; ++e)
                    {
                        ElementNameEntry entry;
                        // The last entry is always primary, so each form-3 element has a primary
                        // entry. The expected name is the first primary entry's words joined with
                        // no space.
                        entry.primary = form == 2 || e == entries - 1 || pick(3) == 0;
                        entry.kind = static_cast<std::uint8_t>(pick(16));
                        const int count = form == 2 ? 1 : 1 + static_cast<int>(pick(3));
                        std::string text;
                        for (int w = 0; w < count; ++w)
                        {
                            const std::string& word = words[pick(static_cast<std::uint32_t>(words.size()))];
                            const std::uint32_t start = names.AddWord(word);
                            // Any byte of a word names it.
                            entry.words.push_back(start + pick(static_cast<std::uint32_t>(word.size())));
                            text += word;
                        }
                        if (entry.primary && element.name.empty())
                            element.name = text;
                        spec.names.entries.push_back(std::move(entry));
                    }
                }
            }
            else if ((spec.flags & 2) != 0)
            {
                // A house element is type 7 or 13 with bit 0 of the class byte set.
                const bool house = (type == 7 || type == 13) && (spec.classByte & 1) != 0;
                const std::string& word = words[pick(static_cast<std::uint32_t>(words.size()))];
                if (house)
                {
                    // The house reference is the number itself (read back with bit 31 set).
                    const std::uint32_t number = 1 + pick(200);
                    spec.addressRefs = {number};
                    element.name = type == 13 ? std::to_string(number) : "";
                }
                else
                {
                    // Version 7 and above get one to three references; earlier versions get
                    // exactly one.
                    const std::size_t count = version >= 7 ? 1 + pick(3) : 1;
                    for (std::size_t r = 0; r < count; ++r)
                    {
                        const std::string text = word + " " + std::to_string(pick(30));
                        const NameStore::Tree tree =
                            type == 11 ? NameStore::Tree::Municipalities : NameStore::Tree::Streets;
                        spec.addressRefs.push_back(names.AddName(tree, Utf16(text)));
                        if (r == 0)
                            element.name = type == 13 ? "" : text;
                    }
                    // The first reference is replaced by a house-number name, which also becomes
                    // the expected name, so the street name drawn above is not expected for type
                    // 13.
                    if (type == 13)
                    {
                        // a type 13 reference is read as a house number: an "AIHN" offset
                        const std::string text = std::to_string(pick(90) + 1);
                        spec.addressRefs[0] = names.AddName(NameStore::Tree::HouseNumbers, Utf16(text));
                        element.name = text;
                    }
                }
            }

            // Geometry: one to three parts, the later ones sometimes with a preset box.
            const int parts = 1 + static_cast<int>(pick(3));
            for (int p = 0; p < parts; ++p)
            {
                PartSpec part;
                // Each part starts at a random point inside the 6000 by 6000 bounds.
                GeoPoint at{params.bounds.minX + static_cast<std::int32_t>(pick(6000)),
                            static_cast<std::uint32_t>(params.bounds.minY) + pick(6000)};
                const int points = 2 + static_cast<int>(pick(12));
                std::uint32_t flags = 0;
                for (int k = 0; k < points; ++k)
                {
                    // In one step out of eight, a new flag value is drawn; it is ORed into y for
                    // that point and every later one until the next change.
                    if (pick(8) == 0)
                        flags = std::array<std::uint32_t, 3>{0, 0xC0000000u, 0x80000000u}[pick(3)];
                    part.points.push_back(GeoPoint{at.x, at.y | flags});
                    // Mostly short steps, sometimes a long one (wider deltas).
                    const std::int32_t range = pick(10) == 0 ? 3000 : 60;
                    at.x = std::clamp(at.x + static_cast<std::int32_t>(pick(2 * range + 1)) - range,
                                      params.bounds.minX, params.bounds.maxX);
                    // y is widened to 64 bits so that a step below zero is clamped instead of
                    // wrapping the unsigned value.
                    at.y = static_cast<std::uint32_t>(
                        std::clamp<std::int64_t>(static_cast<std::int64_t>(at.y) +
                                                     static_cast<std::int32_t>(pick(2 * range + 1)) - range,
                                                 params.bounds.minY, params.bounds.maxY));
                }
                // Only the second and later parts can get a preset box, one time in three. The box
                // is grown by 5 on minX and maxY, so it is wider than the points alone.
                if (p > 0 && pick(3) == 0)
                {
                    velmarlib::geomath::BoundingBox box;
                    for (const GeoPoint& q : part.points)
                        box.Extend(q);
                    box.minX -= 5;
                    box.maxY += 5;
                    part.box = box;
                }
                spec.parts.push_back(std::move(part));
            }
            // The spec is added and the element pushed in the same order, which keeps both at the
            // same index.
            city.content->AddElement(spec);
            city.elements.push_back(std::move(element));
        }
    }
    return city;
}

} // namespace test_support
