#include "tools/device_simulator/AttributeTable.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tools::device_simulator
{

AttributeTable::AttributeTable(std::string root) : m_file(std::move(root) + "/.tarvessa_attributes") {}

std::uint32_t AttributeTable::Get(const std::string& relative) const
{
    const auto table = Load();
    const auto it = table.find(relative);
    return it == table.end() ? 0 : it->second;
}

bool AttributeTable::Set(const std::string& relative, std::uint32_t attributes)
{
    auto table = Load();
    attributes &= kStoredMask;
    if (attributes == 0)
    {
        if (table.erase(relative) == 0)
        {
            return true;
        }
    }
    else
    {
        table[relative] = attributes;
    }
    const std::string temporary = m_file + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& [path, value] : table)
        {
            out << std::hex << value << ' ' << path << '\n';
        }
        if (!out.flush())
        {
            return false;
        }
    }
    return std::rename(temporary.c_str(), m_file.c_str()) == 0;
}

std::map<std::string, std::uint32_t> AttributeTable::Load() const
{
    std::map<std::string, std::uint32_t> table;
    std::ifstream in(m_file, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0 || blank + 1 == line.size())
        {
            continue;
        }
        std::uint32_t value = 0;
        std::istringstream number(line.substr(0, blank));
        if (number >> std::hex >> value)
        {
            table[line.substr(blank + 1)] = value & kStoredMask;
        }
    }
    return table;
}

} // namespace tools::device_simulator
