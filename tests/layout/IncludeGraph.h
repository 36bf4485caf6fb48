#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tv::layout
{

// The folder-level graph of the #include "..." lines of a source tree. A file belongs to the folder
// libs/<x> (libs/<x>/<y> under data, graphics and gui), velmarlib/<x>, tools/<x> or updaterlib; an
// include counts when it names a file of the tree in another folder.
class IncludeGraph
{
public:
    static std::string FolderOf(const std::string& path);

    static IncludeGraph Read(const std::filesystem::path& root);

    // One line per cycle: "a -> b -> a", each step with one include that makes it.
    std::vector<std::string> Cycles() const;

    // One line per include from a lower floor (libs, velmarlib, updaterlib, tools) to a higher one.
    std::vector<std::string> IncludesOfHigherFloors() const;

private:
    struct Edge
    {
        std::string file;
        std::string include;
    };

    std::string Step(const std::string& from, const std::string& to) const;
    std::vector<std::string> CycleThrough(const std::set<std::string>& component) const;

    std::map<std::string, std::map<std::string, Edge>> m_edges;
};

} // namespace tv::layout
