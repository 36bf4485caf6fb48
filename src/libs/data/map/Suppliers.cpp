/*
 * Holds the fixed table of map-data suppliers and looks rows up by index or by two-letter code,
 * with row 0 as the fallback for both.
 */
#include "libs/data/map/Suppliers.h"

namespace data::map
{

const Supplier kSuppliers[kSupplierCount] = {
    {"Unknown", "??", 'Q', 0},
    {"TomTom", "TA", 'Q', 1},
    {"Navteq", "NQ", 'Q', 2},
    {"Emapa", "EM", 'Q', 3},
    {"OpenStreetMap", "OS", 'Q', 0},
    {"CEDA", "CD", 'Q', 3},
    {"Navigo", "NA", 'Q', 3},
    {"SatNav", "SN", 'Q', 3},
    {"MapGeoSystem", "MG", 'Q', 3},
    {"AutoGuide", "AG", 'Q', 3},
    {"CyprusGisCenter", "CG", 'Q', 3},
    {"Navturk", "NT", 'Q', 3},
    {"World Ocean Map", "WO", 'Q', 0},
    {"Test Common Format Map", "CM", 'Q', 0},
    {"TR112", "TR", 'Q', 3},
    {"NavCities", "NC", 'Q', 3},
    {"SofiMap", "SM", 'Q', 3},
    {"Corvanta", "CV", 'Q', 3},
    {"Eranav", "EN", 'Q', 3},
};

std::string GetSupplierName(int index)
{
    if (index < 0 || index >= kSupplierCount)
        index = 0;
    return kSuppliers[index].name;
}

int FindSupplierByCode(std::string_view code)
{
    for (int i = 0; i < kSupplierCount; ++i)
    {
        // A code matching no row yields 0 just like a match of row 0, so callers cannot tell the
        // two apart by the result.
        if (code == kSuppliers[i].code)
            return i;
    }
    return 0;
}

} // namespace data::map
