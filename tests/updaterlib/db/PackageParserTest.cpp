/*
 * Exercises PackageParser on catalogue XML: the test catalogue file, a server error document, and
 * small generated documents that each probe one element rule or conversion. It also covers type
 * words, refusal of packages whose file paths leave their folder, broken documents and root-name
 * checks. Most tests write a document into a TempFolder, run ParseFile on a fresh parser and read
 * back groups, packages, refused names, status and error text. Refusals are also checked through a
 * CaptureSink on the PackageDb channel, created before the parser so its warnings are caught.
 */
#include "PackageDbTestSupport.h"

#include "updaterlib/CataloguePath.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace updaterlib::test
{
namespace
{

using common::debug::LevelWarning;

// TV_TEST_DATA_DIR is a build-time macro naming the test data folder; the catalogue files are read
// from its updaterlib subfolder.
const std::string kDataDir = std::string(TV_TEST_DATA_DIR) + "/updaterlib/";

// Linear search returning the first package with this name. The pointer points into the parser's
// vector and stays valid only while that vector is unchanged.
const Package* FindPackage(const std::vector<Package>& packages, const std::string& name)
{
    for (const Package& package : packages)
    {
        if (package.name == name)
            return &package;
    }
    return nullptr;
}

TEST(PackageParserTest, RealCatalogueGivesItsRecords)
{
    PackageParser parser;
    ASSERT_TRUE(parser.ParseFile(kDataDir + "updates.xml"));
    EXPECT_TRUE(parser.IsOk());
    EXPECT_TRUE(parser.GetErrorMessage().empty());

    const std::vector<Group>& groups = parser.GetGroups();
    // Groups come back in document order; the indexes below rely on that order.
    ASSERT_EQ(groups.size(), 8u);
    EXPECT_EQ(groups[0].name, "application");
    EXPECT_EQ(groups[0].type, kPackageTypeApplication);
    EXPECT_EQ(groups[0].required, 1);
    EXPECT_EQ(groups[0].description, "The navigation application and its data");
    EXPECT_EQ(groups[2].name, "maps-europe-west");
    EXPECT_EQ(groups[2].parentName, "maps-europe");
    EXPECT_EQ(groups[2].translation, "Western Europe");
    // A top-level group has an empty parentName.
    EXPECT_EQ(groups[1].parentName, "");

    const std::vector<Package>& packages = parser.GetPackages();
    ASSERT_EQ(packages.size(), 9u);
    const Package& app = packages[0];
    EXPECT_EQ(app.name, "tarvessa");
    EXPECT_EQ(app.version, "2.4.1");
    EXPECT_EQ(app.type, kPackageTypeApplication);
    EXPECT_TRUE(app.mandatory);
    EXPECT_FALSE(app.recommended);
    EXPECT_EQ(app.status, 1);
    EXPECT_EQ(app.operation, 1);
    EXPECT_EQ(app.size, 7340032u);
    EXPECT_EQ(app.baseUrl, "https://updates.tarvessa.example/files/2.4.1/");
    EXPECT_EQ(app.brand, "corvanta");
    EXPECT_EQ(app.translation, "Tarvessa Navigation");
    EXPECT_EQ(app.groups, std::vector<std::string>{"application"});
    ASSERT_EQ(app.files.size(), 3u);
    EXPECT_EQ(app.files[2].filePath, "defaults.ini");
    EXPECT_EQ(app.files[2].targetDir, "config");
    EXPECT_EQ(Md5ToHex(app.files[2]), "285ee1e2bb09e57e5a42221895371952");
    // sourcePath is the package's baseUrl followed by targetDir, a slash and filePath.
    EXPECT_EQ(app.files[2].sourcePath, "https://updates.tarvessa.example/files/2.4.1/config/defaults.ini");
    EXPECT_EQ(app.files[2].mode, kFileModeNotPresent);
    // A file with no dstdir gets an empty targetDir.
    EXPECT_EQ(app.files[0].targetDir, "");

    const Package* germany = FindPackage(packages, "map-germany");
    ASSERT_NE(germany, nullptr);
    EXPECT_EQ(germany->type, kPackageTypeMap);
    EXPECT_TRUE(germany->recommended);
    EXPECT_EQ(germany->countryCode, "DE");
    // Written in hex because the format attribute is read as hexadecimal, as the '1A' case below
    // shows.
    EXPECT_EQ(germany->mapFormat, 0x1A);
    EXPECT_EQ(germany->mapProvider, 4);
    EXPECT_EQ(germany->mapRelease, 5);
    EXPECT_EQ(germany->files.size(), 3u);
    // A map package without skin data keeps -1 for the skin width.
    EXPECT_EQ(germany->skinWidth, -1);

    const Package* france = FindPackage(packages, "map-france");
    ASSERT_NE(france, nullptr);
    EXPECT_EQ(france->size, 6442450944u); // beyond 32 bits

    const Package* czechia = FindPackage(packages, "map-czechia");
    ASSERT_NE(czechia, nullptr);
    EXPECT_EQ(czechia->translation, "\xC4\x8C"
                                    "esko");
    EXPECT_EQ(czechia->mapProvider, 17);
}

TEST(PackageParserTest, ErrorCatalogueGivesOnlyTheMessage)
{
    PackageParser parser;
    // ParseFile succeeds because the error document is well-formed; the parser keeps only its
    // message and no records.
    ASSERT_TRUE(parser.ParseFile(kDataDir + "updates-error.xml"));
    EXPECT_TRUE(parser.GetPackages().empty());
    EXPECT_TRUE(parser.GetGroups().empty());
    EXPECT_EQ(parser.GetErrorMessage(),
              "Your installer is too old. Please download the new version from the web site.");
}

TEST(PackageParserTest, ElementRulesAndConversions)
{
    struct Case
    {
        const char* name;
        const char* body; // inside <updates><packages>...
        std::function<void(const PackageParser&)> check;
    };
    const Case cases[] = {
        {"numbers stop at the first non-digit",
         "<package name='a' version='1'><size>12ab</size></package><package name='b'><size>abc</size></package>"
         "<package name='c'><size> 42</size></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 3u);
             // '12ab' gives 12 and 'abc' gives 0; the leading space of ' 42' is skipped, giving
             // 42.
             EXPECT_EQ(p.GetPackages()[0].size, 12u);
             EXPECT_EQ(p.GetPackages()[1].size, 0u);
             // Package b has no version attribute, so its version is empty.
             EXPECT_EQ(p.GetPackages()[1].version, "");
             EXPECT_EQ(p.GetPackages()[2].size, 42u);
         }},
        {"huge size saturates",
         "<package name='a'><size>99999999999999999999999</size></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 1u);
             // 23 digits exceed int64_t, and the value is clamped to its maximum instead of
             // wrapping.
             EXPECT_EQ(p.GetPackages()[0].size, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
         }},
        {"map attributes",
         "<package name='a' type='map'><map format='1A' provider='XX' release='7'/></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 1u);
             // format is read as hex, so '1A' is 1×16 + 10 = 26; the non-numeric provider 'XX'
             // gives 0.
             EXPECT_EQ(p.GetPackages()[0].mapFormat, 26);
             EXPECT_EQ(p.GetPackages()[0].mapProvider, 0);
             EXPECT_EQ(p.GetPackages()[0].mapRelease, 7);
         }},
        {"required and recommended words",
         "<package name='a' type='application' required='TRUE' recommended='yes'/>"
         "<package name='b' type='Application' required='true '/>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 2u);
             // 'TRUE' is accepted in any case for required, but 'yes' does not make a package
             // recommended.
             EXPECT_TRUE(p.GetPackages()[0].mandatory);
             EXPECT_FALSE(p.GetPackages()[0].recommended);
             EXPECT_EQ(p.GetPackages()[0].type, 1);
             // 'true ' with a trailing space is not accepted, and type words are case-sensitive,
             // so 'Application' gives 0.
             EXPECT_FALSE(p.GetPackages()[1].mandatory);
             EXPECT_EQ(p.GetPackages()[1].type, 0);
         }},
        {"group required only for exactly one, in-group names the parent",
         "</packages><groups><group name='g' required='One' type='voice'><in-group>top</in-group>"
         "<display-name>G</display-name></group><group name='h' required='one'/></groups><packages>",
         [](const PackageParser& p) {
             // The body closes packages and reopens it so that groups stands directly in updates.
             // Group required is case-sensitive, unlike package required: 'One' gives 0 and 'one'
             // gives 1.
             ASSERT_EQ(p.GetGroups().size(), 2u);
             EXPECT_EQ(p.GetGroups()[0].required, 0);
             EXPECT_EQ(p.GetGroups()[0].type, 4);
             EXPECT_EQ(p.GetGroups()[0].parentName, "top");
             EXPECT_EQ(p.GetGroups()[0].translation, "G");
             EXPECT_EQ(p.GetGroups()[1].required, 1);
         }},
        {"defaults of a file without path or dstdir",
         "<package name='a'><file><url>u</url></file><file><path>x.dat</path></file></package>",
         [](const PackageParser& p) {
             // The first file has a url but no path, so the whole package is dropped even though
             // its second file has a path.
             ASSERT_EQ(p.GetPackages().size(), 0u); // a file without a path has nowhere to go
         }},
        {"path without dstdir keeps the default folder",
         "<package name='a'><file><path>x.dat</path></file></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 1u);
             // Without a checksum element, md5 stays empty.
             EXPECT_EQ(p.GetPackages()[0].files[0].targetDir, "");
             EXPECT_TRUE(p.GetPackages()[0].files[0].md5.empty());
         }},
        {"later display-name wins, unknown element is ignored",
         "<package name='a'><display-name>One</display-name><note><size>9</size></note>"
         "<display-name>Two</display-name><in-group>x</in-group><in-group>y</in-group></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 1u);
             // Each display-name overwrites the last. The size inside the unknown note element
             // still sets the package size, so only the note tag itself is skipped. in-group
             // entries accumulate in order.
             EXPECT_EQ(p.GetPackages()[0].translation, "Two");
             EXPECT_EQ(p.GetPackages()[0].size, 9u);
             EXPECT_EQ(p.GetPackages()[0].groups, (std::vector<std::string>{"x", "y"}));
         }},
        {"white space around checksum, url and path is dropped",
         "<package name='a'><file><path dstdir='maps'>\n  a b.map \n</path><checksum>\n 000102030405060708090a0b0c0d0e0f\n"
         "</checksum><url> http://h/a </url></file><description> kept </description></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 1u);
             const PackageFile& file = p.GetPackages()[0].files[0];
             // Path, checksum and url lose surrounding spaces and newlines, while the description
             // keeps its spaces unchanged.
             EXPECT_EQ(file.filePath, "a b.map");
             EXPECT_EQ(Md5ToHex(file), "000102030405060708090a0b0c0d0e0f");
             EXPECT_EQ(file.sourcePath, "http://h/a");
             EXPECT_EQ(p.GetPackages()[0].description, " kept ");
         }},
        {"end tags without an open record change nothing",
         "<size>5</size><url>x</url><file><path>p</path></file><package name='a'><size>3</size></package>",
         [](const PackageParser& p) {
             ASSERT_EQ(p.GetPackages().size(), 1u);
             // Elements met before any package are dropped, including a whole file element, so
             // package a gets only its own size and no files.
             EXPECT_EQ(p.GetPackages()[0].size, 3u);
             EXPECT_TRUE(p.GetPackages()[0].files.empty());
         }},
    };
    TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same case.xml and wraps its body in updates and packages.
        const std::string path =
            folder.Write("case.xml", std::string("<updates><packages>") + c.body + "</packages></updates>");
        PackageParser parser;
        ASSERT_TRUE(parser.ParseFile(path));
        c.check(parser);
    }
}

TEST(PackageParserTest, TypeWords)
{
    // Words match exactly and case-sensitively. Both 'l10n' and 'l18n' give 8, and an unknown
    // word, including the empty one, gives 0.
    const std::pair<const char*, int32_t> words[] = {
        {"app", 1},  {"application", 1}, {"skin", 2}, {"map", 3},  {"voice", 4},  {"font", 5},      {"app-data", 6},
        {"l10n", 8}, {"l18n", 8},        {"APP", 0},  {"maps", 0}, {"", 0},       {"Application", 0}};
    for (const auto& [word, type] : words)
        EXPECT_EQ(PackageParser::TypeFromWord(word), type) << word;
    // A null pointer is accepted and gives 0, like an unknown word.
    EXPECT_EQ(PackageParser::TypeFromWord(nullptr), 0);
}

TEST(PackageParserTest, PackagesWithEscapingPathsAreRefused)
{
    struct Case
    {
        const char* path;
        const char* dstdir;
        bool accepted;
    };
    // Refused paths are those that are empty, start with either slash, carry a drive letter, or
    // hold a '..' or '.' component with either separator. Dots inside a name, as in '..data' or
    // '...', are allowed. The database names are refused only in the work folder itself, whatever
    // their case.
    const Case cases[] = {
        {"germany.map", "maps", true},
        {"germany.map", "", true},
        {"sub/dir\\file.dat", "maps/europe", true},
        {"..data", "maps", true},
        {"", "maps", false},
        {"/etc/passwd", "", false},
        {"\\windows\\x.dll", "", false},
        {"../../x", "maps", false},
        {"a/../../x", "maps", false},
        {"a\\..\\x", "", false},
        {"x.dat", "..", false},
        {"x.dat", "/abs", false},
        {"x.dat", "maps/../..", false},
        // "." names the folder it stands in, never a file: the check would open the work folder.
        {".", "", false},
        {".", "maps", false},
        {"./x.dat", "maps", false},
        {"maps/./x.dat", "", false},
        {"x.dat", ".", false},
        {"x.dat", "maps\\.", false},
        {".hidden", ".config", true},
        {"x.", "maps", true},
        {"...", "", true},
        {"C:\\x.dat", "", false},
        {"x.dat", "c:", false},
        {"x.dat", "D:maps", false},
        // The package database and its companions in the work folder are never a catalogue's files.
        {"packages", "", false},
        {"packages", ".", false},
        {"./PACKAGES-journal", "", false},
        {"packages-wal", "", false},
        {"packages.new", "", false},
        {"packages", "maps", true},
        {"packages.txt", "", true},
    };
    TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " in " + c.dstdir);
        // A fresh sink per case, so each case's warning check sees only its own messages.
        CaptureSink log(common::debug::channels::PackageDb);
        // Each document puts the probed package 'bad' before a plain package 'good', so a refusal
        // drops only 'bad' and the last package is 'good' in every case.
        const std::string path = folder.Write(
            "case.xml", std::string("<updates><packages><package name='bad' version='1'><file><path dstdir='") +
                            c.dstdir + "'>" + c.path +
                            "</path></file></package><package name='good' version='1'><file><path>a.dat</path>"
                            "</file></package></packages></updates>");
        PackageParser parser;
        ASSERT_TRUE(parser.ParseFile(path));
        // Two packages when accepted, only 'good' when refused.
        ASSERT_EQ(parser.GetPackages().size(), c.accepted ? 2u : 1u);
        EXPECT_EQ(parser.GetPackages().back().name, "good");
        EXPECT_EQ(log.Contains(LevelWarning, "Catalogue package 'bad' version '1' left out"), !c.accepted);
        EXPECT_EQ(parser.GetRefusedPackages(),
                  c.accepted ? std::vector<std::string>{} : std::vector<std::string>{"bad"});
    }
    // A package met twice (or in two versions) is named once per document.
    const std::string twice = folder.Write(
        "twice.xml",
        "<updates><packages><package name='bad' version='1'><file><path>../x</path></file></package>"
        "<package name='bad' version='2'><file><path>/x</path></file></package>"
        "<package name='worse' version='1'><file><path>c:x</path></file></package></packages></updates>");
    // Runs twice with fresh parsers and sinks, and both runs expect the same names and messages.
    for (int synchronisation = 0; synchronisation < 2; ++synchronisation)
    {
        CaptureSink log(common::debug::channels::PackageDb);
        PackageParser parser;
        ASSERT_TRUE(parser.ParseFile(twice));
        EXPECT_TRUE(parser.GetPackages().empty());
        // 'bad' is listed once though refused in two versions, in document order before 'worse'.
        EXPECT_EQ(parser.GetRefusedPackages(), (std::vector<std::string>{"bad", "worse"}));
        // Exactly two warnings: only version 1 of 'bad' is logged, so the second refusal of that
        // name adds no message.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_TRUE(log.Contains(LevelWarning, "'bad' version '1' left out"));
        EXPECT_TRUE(log.Contains(LevelWarning, "'worse' version '1' left out"));
    }
    // Length 3 with an embedded NUL byte: the check sees the whole string_view and refuses it.
    EXPECT_FALSE(IsSafeCataloguePath(std::string_view("a\0b", 3), false));
    // With true as the second argument an empty string passes, whereas the empty path case above
    // is refused.
    EXPECT_TRUE(IsSafeCataloguePath("", true));
}

TEST(PackageParserTest, BrokenDocumentsFail)
{
    TempFolder folder;
    PackageParser truncated;
    // The start tag on the second line is never closed, so the input ends inside the document.
    EXPECT_FALSE(truncated.ParseFile(folder.Write("cut.xml", "<updates><packages>\n<package name='a'>")));
    EXPECT_EQ(truncated.GetStatus(), common::xml::XmlParserBase::kStatusNotWellFormed);
    EXPECT_EQ(truncated.DescribeError(), "line 2, column 18: no element found");
    PackageParser missing;
    // The file is never written, so reading fails before any parsing.
    EXPECT_FALSE(missing.ParseFile(folder.File("missing.xml")));
    EXPECT_EQ(missing.GetStatus(), common::xml::XmlParserBase::kStatusNotReadable);
    EXPECT_EQ(missing.DescribeError(), "the file cannot be read");
}

// Only a document rooted in "updates" (or the server's bare "error") is a catalogue; a page of a
// server or a proxy that happens to be well-formed is none, however empty.
TEST(PackageParserTest, OnlyCatalogueRootsMakeACatalogue)
{
    const struct
    {
        const char* document;
        bool catalogue;
        const char* root;
    } cases[] = {
        {"<updates/>", true, "updates"},
        {"<?xml version='1.0'?><updates><packages/></updates>", true, "updates"},
        {"<error>Down for maintenance</error>", true, "error"},
        {"<html><head><title>Welcome</title></head><body><p>It works</p></body></html>", false, "html"},
        {"<packages><package name='a' version='1'/></packages>", false, "packages"},
        {"<Updates/>", false, "Updates"},
    };
    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.document);
        PackageParser parser;
        // Every document here is well-formed, so ParseFile succeeds with no error text; only
        // IsCatalogue tells the catalogues apart.
        ASSERT_TRUE(parser.ParseFile(folder.Write("doc.xml", c.document)));
        EXPECT_TRUE(parser.DescribeError().empty());
        EXPECT_EQ(parser.IsCatalogue(), c.catalogue);
        // The root name is reported even for a document that is no catalogue; the match is
        // case-sensitive, so 'Updates' fails.
        EXPECT_EQ(parser.GetRootName(), c.root);
    }
}

} // namespace
} // namespace updaterlib::test
