// Opens arbitrary bytes as a map archive and decodes what its tile tree and element index reach:
// every element of every node (within limits), its name, and its kept copy.
#include "libs/data/address/NameReader.h"
#include "libs/data/elements/ARelement.h"
#include "libs/data/elements/ElementReader.h"
#include "libs/data/elements/TileWalk.h"

#include "../support/FuzzMap.h"
#include "../support/FuzzTempFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

// Aborts when a decoded element breaks its kept limits, then builds a kept copy and a copy of
// that, and checks that the first part's points fit the geometry: 24 bytes plus 8 per point, so 10
// points need 104 bytes.
void Check(ElementData& element)
{
    if (element.attributeCount > ElementData::kMaxAttributes ||
        element.extraRecordCount > ElementData::kMaxExtraRecords ||
        element.geometry.Length() > ElementData::kGeometryCapacity)
        std::abort();
    element.GetName(0);
    const ARelement kept(element);
    const ARelement copy(kept);
    std::uint32_t count = 0;
    // The 8ull widens the product, so a huge point count cannot wrap around in 32 bits and pass
    // the size check.
    if (copy.FirstPartPoints(count) != nullptr && 24 + 8ull * count > copy.GetGeometrySize())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tv::fuzz::FuzzTempFile input("fuzz_map_elements");
    static auto* reader = new ElementReader;
    tv::fuzz::FuzzMap fuzzMap(input.Hold(data, size));
    if (!fuzzMap.IsOpen())
        return 0;
    MapArchive& map = fuzzMap.Map();
    velmarlib::address::NameReader names(16);
    // Installed for the element name lookups and cleared before `names` goes out of scope.
    velmarlib::address::SetNameReader(&names);

    TileWalk walk(&map);
    int nodes = 0;
    do
    {
        // Queue, node and element counts are each held to 64, so a hostile tree cannot make the
        // walk unbounded.
        for (const TileNode* child = walk.ChildrenBegin();
             child != walk.ChildrenEnd() && walk.Queue().size() < 64; ++child)
            walk.Queue().push_back(*child);
        int elements = 0;
        for (reader->_SetPosition(walk.Current()); reader->HasElement() && elements < 64;
             reader->Advance(), ++elements)
            Check(reader->GetElementData());
    } while (++nodes < 64 && walk.Next());
    for (std::size_t i = 0; i + 2 <= size && i < 16; i += 2)
    {
        // Looks up element ids built from byte pairs, low byte first, taken from the first 16
        // bytes of the input (at most 8 lookups).
        if (reader->FindElement(0, data[i] | data[i + 1] << 8))
            Check(reader->GetElementData());
    }
    reader->_SetPosition(TileNode());
    velmarlib::address::SetNameReader(nullptr);
    return 0;
}
