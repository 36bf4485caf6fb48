/*
 * Checks the folder layering of the real tree under TV_SOURCE_DIR/src, and the exact text
 * IncludeGraph prints on small planted trees. The first two tests read the real tree and print
 * every reported cycle or upward include on failure. FolderOf is checked against a table of paths.
 * PlantedTree tests write files under a root named per process and per test, which is cleared
 * before and after each test. They compare Cycles or IncludesOfHigherFloors with whole expected
 * lines.
 */
#include "layout/IncludeGraph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tv::layout
{
namespace
{
namespace fs = std::filesystem;

// Joins the reported lines with a newline after each one, for failure messages; an empty list
// gives an empty string.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(FolderLayers, SourceFoldersIncludeEachOtherWithoutCycles)
{
    const auto graph = IncludeGraph::Read(fs::path(TV_SOURCE_DIR) / "src");
    const auto cycles = graph.Cycles();
    EXPECT_TRUE(cycles.empty()) << "cycles between folders of src/:\n" << Lines(cycles);
}

TEST(FolderLayers, SourceFoldersIncludeOnlyTheirOwnFloorAndTheOnesBelow)
{
    const auto graph = IncludeGraph::Read(fs::path(TV_SOURCE_DIR) / "src");
    const auto upward = graph.IncludesOfHigherFloors();
    EXPECT_TRUE(upward.empty()) << "includes of a higher floor:\n" << Lines(upward);
}

TEST(FolderLayers, FilesBelongToTheFolderOfTheirLibrary)
{
    // Paths of four or more parts under libs/gui, libs/data and libs/graphics keep three parts,
    // and other paths keep two. So libs/graphics/Bitmap.h, with three parts, gives libs/graphics,
    // and the two-part updaterlib/PackageDatabase.h stays whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"libs/common/string/Utf8String.h", "libs/common"},
        {"libs/platform/FileIo.h", "libs/platform"},
        {"libs/gui/widget/ListBox.h", "libs/gui/widget"},
        {"libs/data/map/MapArchive.h", "libs/data/map"},
        {"libs/graphics/Bitmap.h", "libs/graphics"},
        {"libs/graphics/canvas/Canvas.h", "libs/graphics/canvas"},
        {"velmarlib/routing/OverlayGraph.h", "velmarlib/routing"},
        {"updaterlib/PackageDatabase.h", "updaterlib/PackageDatabase.h"},
        {"tools/rovenna_wizard/pages/TabInstall.h", "tools/rovenna_wizard"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(IncludeGraph::FolderOf(path), folder) << path;
}

class PlantedTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep each test's root apart from other tests and runs;
        // remove_all clears anything left there by an earlier run.
        m_root = fs::temp_directory_path() / ("tv_layers_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories((m_root / path).parent_path());
        // Parent folders are created first; the temporary stream is flushed and closed at the end
        // of the statement.
        std::ofstream(m_root / path) << text;
    }

    fs::path m_root;
};

TEST_F(PlantedTree, ACycleIsFoundAndPrintedWithTheIncludesThatMakeIt)
{
    // The angle-bracket include does not match the quoted-include pattern and adds no edge;
    // FileIo.h including Tick.h stays inside libs/platform and adds none either.
    Write("libs/common/file/File.h", "#include \"libs/platform/FileIo.h\"\n#include <vector>\n");
    Write("libs/platform/FileIo.h", "#include \"libs/platform/Tick.h\"\n");
    Write("libs/platform/Tick.h", "");
    Write("libs/platform/ui/Dialog.cpp", "#include \"libs/common/file/File.h\"\n");
    // geomath includes common but nothing includes geomath, and libs/missing/Gone.h names no file
    // of the tree, so neither takes part in a cycle.
    Write("libs/geomath/GeoPoint.h", "#include \"libs/common/file/File.h\"\n#include \"libs/missing/Gone.h\"\n");

    const auto cycles = IncludeGraph::Read(m_root).Cycles();

    ASSERT_EQ(cycles.size(), 1u) << Lines(cycles);
    // The line starts at the component's smallest folder name, libs/common, and each step names
    // the first include met in sorted file order.
    EXPECT_EQ(cycles[0], "libs/common"
                         " -> libs/platform (libs/common/file/File.h includes libs/platform/FileIo.h)"
                         " -> libs/common (libs/platform/ui/Dialog.cpp includes libs/common/file/File.h)");
}

TEST_F(PlantedTree, ALongerCycleIsPrintedAllTheWayRound)
{
    Write("libs/data/map/MapArchive.h", "#include \"libs/geomath/BoundingBox.h\"\n");
    Write("libs/geomath/BoundingBox.h", "#include \"libs/data/address/Node.h\"\n");
    Write("libs/data/address/Node.h", "#include \"libs/data/map/MapArchive.h\"\n");

    const auto cycles = IncludeGraph::Read(m_root).Cycles();

    ASSERT_EQ(cycles.size(), 1u) << Lines(cycles);
    // Starts at libs/data/address, the smallest of the three names, and walks the includes round
    // back to it.
    EXPECT_EQ(cycles[0], "libs/data/address"
                         " -> libs/data/map (libs/data/address/Node.h includes libs/data/map/MapArchive.h)"
                         " -> libs/geomath (libs/data/map/MapArchive.h includes libs/geomath/BoundingBox.h)"
                         " -> libs/data/address (libs/geomath/BoundingBox.h includes libs/data/address/Node.h)");
}

TEST_F(PlantedTree, AnIncludeOfAHigherFloorIsNamed)
{
    Write("libs/gui/widget/MapScale.cpp", "#include \"velmarlib/ui/Map.h\"\n");
    Write("velmarlib/ui/Map.h", "#include \"libs/common/string/Utf8String.h\"\n");
    Write("libs/common/string/Utf8String.h", "");
    // tools/wizard (floor 3) including velmarlib/ui (floor 1) is downward, so it is not named.
    Write("tools/wizard/App.cpp", "#include \"velmarlib/ui/Map.h\"\n");

    const auto graph = IncludeGraph::Read(m_root);

    EXPECT_TRUE(graph.Cycles().empty());
    // libs/gui/widget (floor 0) including velmarlib/ui (floor 1) is the one upward include.
    EXPECT_EQ(graph.IncludesOfHigherFloors(),
              std::vector<std::string>{
                  "libs/gui/widget -> velmarlib/ui (libs/gui/widget/MapScale.cpp includes velmarlib/ui/Map.h)"});
}

} // namespace
} // namespace tv::layout
