/*
 * Builds a folder-to-folder graph from the quoted includes of a source tree and reports its cycles
 * and upward includes as readable lines. Read walks the tree and maps each file and each existing
 * include target to a folder with FolderOf. For each folder pair it keeps the first include seen
 * in sorted file order. Cycles finds strongly connected components with Tarjan's algorithm and
 * prints one shortest loop per component through CycleThrough. IncludesOfHigherFloors compares the
 * floors at the two ends of each edge. Both print steps with Step, which needs the edge to be in
 * m_edges.
 */
#include "layout/IncludeGraph.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <queue>
#include <regex>
#include <sstream>

namespace tv::layout
{
namespace fs = std::filesystem;

namespace
{

// Bottom to top; a folder may include its own floor and the floors below it.
int FloorOf(const std::string& folder)
{
    // A folder outside these four gets -1. An include from such a folder to any known floor counts
    // as upward, and an include into one never does.
    static const std::vector<std::string> floors = {"libs", "velmarlib", "updaterlib", "tools"};
    // With no '/', find gives npos and substr keeps the whole string.
    const std::string top = folder.substr(0, folder.find('/'));
    const auto it = std::find(floors.begin(), floors.end(), top);
    return it == floors.end() ? -1 : static_cast<int>(it - floors.begin());
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string IncludeGraph::FolderOf(const std::string& path)
{
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');)
        parts.push_back(part);
    // E.g. libs/data/map/MapArchive.h (four parts) is deep and gives libs/data/map, while
    // libs/graphics/Bitmap.h (three parts) is not and gives libs/graphics.
    const bool deep = parts.size() > 3 && parts[0] == "libs" &&
                      (parts[1] == "gui" || parts[1] == "data" || parts[1] == "graphics");
    // min keeps a short path from reading past its parts, so a one-part path is its own folder.
    const size_t depth = std::min(parts.size(), deep ? size_t{3} : size_t{2});
    std::string folder;
    for (size_t i = 0; i < depth; ++i)
        folder += (i ? "/" : "") + parts[i];
    return folder;
}

IncludeGraph IncludeGraph::Read(const fs::path& root)
{
    // Matches quoted includes with a single space after #include anywhere in the text, comments
    // included; angle-bracket includes are not matched.
    static const std::regex include(R"re(#include "([^"]+)")re");
    IncludeGraph graph;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".hpp"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end()); // the same example include on every run
    for (const auto& file : files)
    {
        // The path relative to the root, with '/' separators, is what FolderOf and the printed
        // steps use.
        const std::string path = file.lexically_relative(root).generic_string();
        const std::string text = ReadAll(file);
        for (std::sregex_iterator m(text.begin(), text.end(), include), end; m != end; ++m)
        {
            const std::string target = (*m)[1];
            // Targets are looked up only relative to the root. A target not found there, or one in
            // the file's own folder, adds no edge.
            if (!fs::exists(root / target) || FolderOf(target) == FolderOf(path))
                continue;
            // emplace leaves an existing entry alone, so each folder pair keeps the first include
            // in sorted file order.
            graph.m_edges[FolderOf(path)].emplace(FolderOf(target), Edge{path, target});
        }
    }
    return graph;
}

std::string IncludeGraph::Step(const std::string& from, const std::string& to) const
{
    // at throws when the pair has no edge; callers pass only pairs taken from m_edges.
    const Edge& e = m_edges.at(from).at(to);
    return " -> " + to + " (" + e.file + " includes " + e.include + ")";
}

std::vector<std::string> IncludeGraph::CycleThrough(const std::set<std::string>& component) const
{
    // The shortest way back to the component's first folder, staying inside the component.
    const std::string start = *component.begin();
    // cameFrom records the folder each one was reached from. start gets an entry only when an edge
    // leads back into it, and that ends the search.
    std::map<std::string, std::string> cameFrom;
    std::queue<std::string> open;
    open.push(start);
    // Precondition: a way back to start exists inside the component, as it does in a strongly
    // connected component of two or more folders.
    while (!cameFrom.count(start))
    {
        const std::string at = open.front();
        open.pop();
        // Every folder reached here lies on a cycle, so it has outgoing edges and at succeeds.
        for (const auto& [to, edge] : m_edges.at(at))
        {
            if (component.count(to) && !cameFrom.count(to))
            {
                cameFrom[to] = at;
                open.push(to);
            }
        }
    }
    // Following cameFrom from start yields the loop backwards. E.g. for a->b->c->a it gives a, c,
    // b, a, and reversing the inner part gives a, b, c, a.
    std::vector<std::string> path{start};
    for (std::string at = cameFrom.at(start); at != start; at = cameFrom.at(at))
        path.push_back(at);
    path.push_back(start);
    std::reverse(path.begin() + 1, path.end() - 1);
    return path;
}

std::vector<std::string> IncludeGraph::Cycles() const
{
    // Tarjan's strongly connected components; every component of more than one folder holds a cycle.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::string> cycles;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        // index is the visit order; low is the smallest index reachable through the subtree and
        // through edges to folders still on the stack.
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        // Folders that are only included have no entry in m_edges and so no outgoing edges.
        if (const auto out = m_edges.find(v); out != m_edges.end())
        {
            for (const auto& [w, edge] : out->second)
            {
                if (!index.count(w))
                {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                }
                else if (onStack.count(w))
                {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        // Only the root of a component, whose low equals its index, pops the component off the
        // stack.
        if (low[v] != index[v])
            return;
        std::set<std::string> component;
        std::string w;
        do
        {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.insert(w);
        } while (w != v);
        // A single folder is no cycle, since Read never records an edge from a folder to itself.
        if (component.size() < 2)
            return;
        const auto path = CycleThrough(component);
        std::string line = path.front();
        for (size_t i = 1; i < path.size(); ++i)
            line += Step(path[i - 1], path[i]);
        cycles.push_back(line);
    };
    // Starts only from folders with outgoing edges; a folder with none cannot lie on a cycle.
    for (const auto& [v, out] : m_edges)
    {
        if (!index.count(v))
            visit(v);
    }
    return cycles;
}

std::vector<std::string> IncludeGraph::IncludesOfHigherFloors() const
{
    std::vector<std::string> found;
    for (const auto& [from, out] : m_edges)
    {
        for (const auto& [to, edge] : out)
        {
            // Compares whole folders' floors, e.g. libs/gui/widget (0) to velmarlib/ui (1) is
            // reported; includes within one floor are not.
            if (FloorOf(to) > FloorOf(from))
                found.push_back(from + Step(from, to));
        }
    }
    return found;
}

} // namespace tv::layout
