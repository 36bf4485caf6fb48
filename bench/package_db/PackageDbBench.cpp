// A generated catalogue of 5,000, 20,000 or 80,000 packages (three files each) into a package database,
// each way of ours beside a plain baseline, alternately run by run (the order swaps every round):
// - merge into an empty database beside a plain bulk insert of the same rows in one transaction;
// - parse the catalogue file and merge beside a plain parse (a bare Expat reader of just the fields
//   written, streaming the file through Expat in 1 MiB blocks) followed by the bulk insert (goal: at
//   most 1.5 times);
// - parse the same catalogue again and merge it, unchanged, into the database an earlier merge
//   wrote, beside the parse alone (goal: at most 0.1 s beyond the parse at 20,000 packages).
// After every round the two databases are compared row by row (groups, packages, files, memberships
// and the group closure, joined by name, ids left out); for the unchanged merge the database after it
// is compared with the one before it. The benchmark fails when they differ. Prints the minimum and
// median of each and their ratio. Choose a size with --benchmark_filter=/20000 (all three by default).
#include "../support/SameResult.h"
#include "libs/data/map/Suppliers.h"
#include "libs/data/sqlite/Command.h"
#include "libs/data/sqlite/Transaction.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageDatabase.h"
#include "updaterlib/PackageParser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// 10 top groups plus 10 × 19 sub-groups give 200 groups in every catalogue.
constexpr int kTopGroups = 10;
constexpr int kSubGroups = 19; // below each top group
constexpr int kFilesPerPackage = 3;

// A unique folder made by mkdtemp. The destructor removes it with everything inside and passes an
// error_code, so a failing removal never throws from the destructor.
class BenchFolder
{
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pkgdb-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// For example, (2, 5) gives "group-2-5".
std::string SubGroupName(int top, int sub)
{
    return "group-" + std::to_string(top) + "-" + std::to_string(sub);
}

// Each sub-group names its top group in in-group, so the hierarchy is exactly two levels deep.
void WriteCatalogue(const std::string& path, int packageCount)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n<groups>\n";
    for (int top = 0; top < kTopGroups; ++top)
    {
        out << "<group name=\"group-" << top << "\" type=\"map\"><display-name>Region " << top
            << "</display-name></group>\n";
        for (int sub = 0; sub < kSubGroups; ++sub)
            out << "<group name=\"" << SubGroupName(top, sub) << "\" type=\"map\"><display-name>Area " << top
                << "." << sub << "</display-name><in-group>group-" << top << "</in-group></group>\n";
    }
    out << "</groups>\n<packages>\n";
    for (int i = 0; i < packageCount; ++i)
    {
        // Version "2026." plus i % 12 + 1, so package 13 gets 2026.2. Package i joins sub-group (i
        // % 10, (i / 10) % 19): package 123 joins group-3-12.
        out << "<package name=\"map-" << i << "\" version=\"2026." << (i % 12 + 1) << "\" type=\"map\">"
            << "<size>" << (100000000ull + i) << "</size><display-name>Map " << i << "</display-name>"
            << "<description>Roads and places of area " << i << "</description><country>C" << (i % 100)
            << "</country>"
            << "<map format=\"1A\" provider=\"OS\" release=\"" << (i % 9) << "\"/>"
            << "<in-group>" << SubGroupName(i % kTopGroups, (i / kTopGroups) % kSubGroups) << "</in-group>";
        for (int f = 0; f < kFilesPerPackage; ++f)
        {
            char md5[33];
            // Four 8-digit hex fields make 32 characters, and the 33rd byte holds snprintf's
            // terminating zero.
            std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", i, f, i * 2654435761u, f * 40503u + 7);
            // Target folders cycle through maps/0 to maps/49.
            out << "<file><path dstdir=\"maps/" << i % 50 << "\">area-" << i << "." << f
                << ".dat</path><checksum>" << md5
                << "</checksum><url>https://updates.example/files/maps/area-" << i << "." << f
                << ".dat</url></file>";
        }
        out << "</package>\n";
    }
    out << "</packages>\n</updates>\n";
}

// One per catalogue size. Its folder holds the catalogue and both sides' database folders.
struct Fixture
{
    BenchFolder folder;
    std::string cataloguePath;
    std::vector<updaterlib::Group> groups;
    std::vector<updaterlib::Package> packages;
};

// Set by each benchmark before its runs. The helpers below read the catalogue and the parsed rows
// through it.
Fixture* g_fixture = nullptr;

// The catalogue of the given size, written and parsed once (outside any measured time).
Fixture& FixtureOf(int packageCount)
{
    // A static map keeps fixtures across the three benchmarks, so each size is written and parsed
    // only once. fixtures[packageCount] inserts an empty pointer on first use.
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& fixture = fixtures[packageCount];
    if (!fixture)
    {
        fixture = std::make_unique<Fixture>();
        fixture->cataloguePath = fixture->folder.Path() + "/updates.xml";
        WriteCatalogue(fixture->cataloguePath, packageCount);
        updaterlib::PackageParser parser;
        if (!parser.ParseFile(fixture->cataloguePath))
            throw std::runtime_error("the generated catalogue does not parse");
        // These parsed rows are the input both sides use in the merge-into-empty comparison.
        fixture->groups = parser.GetGroups();
        fixture->packages = parser.GetPackages();
    }
    return *fixture;
}

// A bare reader of the generated catalogue: just its elements and attributes, no encodings, checks
// or translations.
class PlainCatalogueReader
{
public:
    // Streams the file through Expat in large blocks read straight into the parser's own buffer.
    bool Read(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &PlainCatalogueReader::Start, &PlainCatalogueReader::End);
        XML_SetCharacterDataHandler(parser, &PlainCatalogueReader::Text);
        // 1 MiB per block, so the file streams through the parser in that many reads plus one that
        // returns 0.
        constexpr int kBlock = 1 << 20;
        bool ok = true;
        for (bool last = false; ok && !last;)
        {
            // XML_GetBuffer hands out the parser's own buffer, so read fills it with no extra
            // copy. A null buffer is treated as a failed read.
            void* buffer = XML_GetBuffer(parser, kBlock);
            const ssize_t got = buffer != nullptr ? ::read(fd, buffer, kBlock) : -1;
            // A read of 0 bytes is end of file. That last XML_ParseBuffer call tells Expat the
            // document is complete. A read of -1 ends the loop with ok false.
            last = got == 0;
            ok = got >= 0 && XML_ParseBuffer(parser, static_cast<int>(got), last) == XML_STATUS_OK;
        }
        XML_ParserFree(parser);
        ::close(fd);
        return ok;
    }

    // Filled in document order, one element per group or package start tag.
    std::vector<updaterlib::Group> groups;
    std::vector<updaterlib::Package> packages;

private:
    // attributes holds name and value pairs and ends with a null pointer. A missing attribute
    // yields an empty string, so callers can hand the result straight to strtoul, atoi or a string
    // constructor.
    static const char* Attribute(const XML_Char** attributes, const char* name)
    {
        for (int i = 0; attributes[i] != nullptr; i += 2)
            if (std::strcmp(attributes[i], name) == 0)
                return attributes[i + 1];
        return "";
    }

    static void Start(void* self, const XML_Char* element, const XML_Char** attributes)
    {
        auto* reader = static_cast<PlainCatalogueReader*>(self);
        const std::string_view name(element);
        // Text gathers between tags, so it is cleared at every start tag. Otherwise a parent's
        // leading text would join its child's.
        reader->m_text.clear();
        if (name == "group")
        {
            reader->groups.emplace_back(Attribute(attributes, "name"));
            // Fixed because every group the generator writes has type "map".
            reader->groups.back().type = 3; // every group written is of type "map"
            // From here on, display-name and in-group belong to the latest group.
            reader->m_inPackage = false;
        }
        else if (name == "package")
        {
            reader->packages.emplace_back(Attribute(attributes, "name"), Attribute(attributes, "version"), 3,
                                          false);
            reader->m_inPackage = true;
        }
        else if (name == "map")
        {
            updaterlib::Package& p = reader->packages.back();
            // The format is read as hex, so "1A" becomes 26.
            p.mapFormat = static_cast<int32_t>(std::strtoul(Attribute(attributes, "format"), nullptr, 16));
            p.mapProvider = data::map::FindSupplierByCode(Attribute(attributes, "provider"));
            p.mapRelease = std::atoi(Attribute(attributes, "release"));
        }
        else if (name == "file")
            reader->packages.back().files.emplace_back();
        else if (name == "path")
            reader->packages.back().files.back().targetDir = Attribute(attributes, "dstdir");
    }

    // Stores the gathered text by element name. Each target is the latest package, file or group,
    // which relies on the catalogue nesting file and path inside their package. Other end tags
    // only clear the text.
    static void End(void* self, const XML_Char* element)
    {
        auto* reader = static_cast<PlainCatalogueReader*>(self);
        const std::string_view name(element);
        std::string& text = reader->m_text;
        // The same element name goes to the latest package or the latest group, depending on which
        // one is open.
        if (name == "display-name")
            (reader->m_inPackage ? reader->packages.back().translation : reader->groups.back().translation) =
                text;
        else if (name == "in-group")
        {
            if (reader->m_inPackage)
                reader->packages.back().groups.push_back(text);
            else
                reader->groups.back().parentName = text;
        }
        else if (name == "size")
            reader->packages.back().size = std::strtoull(text.c_str(), nullptr, 10);
        else if (name == "description")
            reader->packages.back().description = text;
        else if (name == "country")
            reader->packages.back().countryCode = text;
        else if (name == "path")
            reader->packages.back().files.back().filePath = text;
        else if (name == "checksum")
            updaterlib::HexToMd5(text, reader->packages.back().files.back());
        else if (name == "url")
            reader->packages.back().files.back().sourcePath = text;
        text.clear();
    }

    // Expat may split one run of text over several calls, so the pieces are appended.
    static void Text(void* self, const XML_Char* text, int length)
    {
        static_cast<PlainCatalogueReader*>(self)->m_text.append(text, static_cast<size_t>(length));
    }

    std::string m_text;
    bool m_inPackage = false;
};

// A fresh database file with the current schema, in the folder of one side.
std::unique_ptr<updaterlib::PackageDatabase> FreshDatabase(const char* side)
{
    // Each side gets its own folder, "ours" or "baseline". Removing it first makes every run start
    // from an empty database.
    const std::string dbFolder = g_fixture->folder.Path() + "/" + side;
    std::filesystem::remove_all(dbFolder);
    std::filesystem::create_directories(dbFolder);
    auto db = std::make_unique<updaterlib::PackageDatabase>(nullptr);
    if (db->Init(nullptr, dbFolder) != updaterlib::kDbOk)
        throw std::runtime_error("cannot create the database");
    return db;
}

// Every row the merge stores, one text per row, groups and packages named instead of numbered, so
// that two databases written in different ways compare equal when they hold the same.
std::vector<std::string> Dump(updaterlib::PackageDatabase& db)
{
    // One text per row: the columns quoted and joined by '|'.
    static const char* const kQueries[] = {
        "SELECT 'group|' || quote(g.name) || '|' || quote(g.translation) || '|' || quote(g.type) || '|' || "
        "quote(p.name) || '|' || quote(g.description) || '|' || quote(g.required) FROM rov_groups AS g "
        "LEFT JOIN rov_groups AS p ON p.id=g.parent ORDER BY g.name",
        "SELECT 'package|' || quote(name) || '|' || quote(version) || '|' || quote(type) || '|' || "
        "quote(mandatory) || '|' || quote(translation) || '|' || quote(description) || '|' || quote(status) || "
        "'|' || quote(operation) || '|' || quote(size) || '|' || quote(skin_width) || '|' || quote(skin_height) "
        "|| '|' || quote(skin_density) || '|' || quote(voice_speaker) || '|' || quote(voice_lang) || '|' || "
        "quote(outdated) || '|' || quote(country_code) || '|' || quote(map_format) || '|' || "
        "quote(map_provider) || '|' || quote(map_release) || '|' || quote(recommended) FROM rov_packages "
        "ORDER BY name, version, type",
        "SELECT 'file|' || quote(p.name) || '|' || quote(p.version) || '|' || quote(f.file_path) || '|' || "
        "quote(f.md5) || '|' || quote(f.target_dir) || '|' || quote(f.source_path) || '|' || quote(f.mode) "
        "FROM rov_package_files AS f LEFT JOIN rov_packages AS p ON p.id=f.pkgid "
        "ORDER BY p.name, p.version, f.target_dir, f.file_path",
        "SELECT 'member|' || quote(p.name) || '|' || quote(p.version) || '|' || quote(g.name) "
        "FROM rov_grouped_packages AS m LEFT JOIN rov_packages AS p ON p.id=m.pkgid "
        "LEFT JOIN rov_groups AS g ON g.id=m.gid ORDER BY p.name, p.version, g.name",
        "SELECT 'closure|' || quote(a.name) || '|' || quote(b.name) FROM rov_recursive_groups AS r "
        "LEFT JOIN rov_groups AS a ON a.id=r.gid LEFT JOIN rov_groups AS b ON b.id=r.contains "
        "ORDER BY a.name, b.name",
    };
    std::vector<std::string> rows;
    // The queries run in a fixed order, and each sorts by names, not ids, so insertion order and
    // id values do not matter. quote() keeps NULL, text and numbers distinct in the joined text.
    for (const char* sql : kQueries)
    {
        data::sqlite::Command select(db);
        if (!select.Create(sql))
            throw std::runtime_error(std::string("cannot read the database: ") + sql);
        // Each query yields a single column, the joined row.
        while (select.GetRow())
            rows.push_back(select.GetText(0));
    }
    return rows;
}

// Finds the first differing row within the common length. If ours has 5 rows and the baseline 6
// with the first 5 equal, at is 5 and the message shows '' for ours and the baseline's sixth row.
void ExpectSameRows(const std::vector<std::string>& ours, const std::vector<std::string>& baseline,
                    const std::string& what)
{
    const size_t n = std::min(ours.size(), baseline.size());
    const auto differ = std::mismatch(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(n), baseline.begin());
    const size_t at = static_cast<size_t>(differ.first - ours.begin());
    tv::bench::ExpectSame(at == n && ours.size() == baseline.size(),
                          what + ": row " + std::to_string(at) + " is '" + (at < ours.size() ? ours[at] : "") +
                              "' in ours, '" + (at < baseline.size() ? baseline[at] : "") + "' in the baseline (" +
                              std::to_string(ours.size()) + " rows against " + std::to_string(baseline.size()) +
                              ")");
}

// The same rows the merge writes, in one transaction, with statements prepared once.
void BulkInsert(updaterlib::PackageDatabase& db, const std::vector<updaterlib::Group>& groups,
                const std::vector<updaterlib::Package>& packages)
{
    using data::sqlite::Command;
    // Every insert below lands in this one transaction, which is committed at the end.
    data::sqlite::Transaction transaction(db);
    Command group(db);
    Command closure(db);
    Command package(db);
    Command file(db);
    Command member(db);
    // Each statement is prepared once and reused for every row. status, operation, the skin and
    // voice columns and mode are written as constants.
    if (!group.Create("INSERT INTO rov_groups (id, name, translation, type, parent, description, required) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)") ||
        !closure.Create("INSERT INTO rov_recursive_groups (gid, contains) VALUES (?, ?)") ||
        !package.Create(
            "INSERT INTO rov_packages (id, name, mandatory, translation, description, version, type, "
            "status, operation, size, skin_width, skin_height, skin_density, voice_speaker, voice_lang, "
            "country_code, map_format, map_provider, map_release, recommended) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, -1, -1, -1, '', '', ?, ?, ?, ?, ?)") ||
        !file.Create("INSERT INTO rov_package_files (pkgid, file_path, md5, target_dir, source_path, mode) "
                     "VALUES (?, ?, ?, ?, ?, 1)") ||
        !member.Create("INSERT INTO rov_grouped_packages (pkgid, gid) VALUES (?, ?)"))
        throw std::runtime_error("prepare failed");

    // Groups are numbered from 1 in catalogue order, so the third group gets id 3. The map lets
    // parent and membership names find their ids.
    std::map<std::string, int32_t> ids;
    for (std::size_t i = 0; i < groups.size(); ++i)
        ids[groups[i].name] = static_cast<int32_t>(i + 1);
    for (const updaterlib::Group& g : groups)
    {
        const int32_t id = ids[g.name];
        group.Bind(id, 1);
        group.Bind(std::string_view(g.name), 2);
        group.Bind(std::string_view(g.translation), 3);
        group.Bind(g.type, 4);
        // A top group gets a NULL parent, which Dump's LEFT JOIN turns into a NULL parent name.
        if (g.parentName.empty())
            group.BindNull(5);
        else
            group.Bind(ids[g.parentName], 5);
        group.Bind(std::string_view(g.description), 6);
        group.Bind(g.required, 7);
        group.Execute();
        // Every group contains itself. Adding one row from the direct parent completes the closure
        // here, because the catalogue has only two levels.
        closure.Bind(id, 1);
        closure.Bind(id, 2);
        closure.Execute();
        if (!g.parentName.empty())
        {
            closure.Bind(ids[g.parentName], 1);
            closure.Bind(id, 2);
            closure.Execute();
        }
    }
    // Packages are numbered from 1 in catalogue order, and their files and memberships reuse that
    // id.
    int32_t packageId = 0;
    for (const updaterlib::Package& p : packages)
    {
        ++packageId;
        package.Bind(packageId, 1);
        package.Bind(std::string_view(p.name), 2);
        package.Bind(int32_t{p.mandatory}, 3);
        package.Bind(std::string_view(p.translation), 4);
        package.Bind(std::string_view(p.description), 5);
        package.Bind(std::string_view(p.version), 6);
        package.Bind(p.type, 7);
        package.Bind(p.size, 8);
        package.Bind(std::string_view(p.countryCode), 9);
        package.Bind(p.mapFormat, 10);
        package.Bind(p.mapProvider, 11);
        package.Bind(p.mapRelease, 12);
        package.Bind(int32_t{p.recommended}, 13);
        package.Execute();
        for (const updaterlib::PackageFile& f : p.files)
        {
            file.Bind(packageId, 1);
            file.Bind(std::string_view(f.filePath), 2);
            // The MD5 is stored as hex text, converted back from the parsed binary form.
            file.Bind(std::string_view(updaterlib::Md5ToHex(f)), 3);
            file.Bind(std::string_view(f.targetDir), 4);
            file.Bind(std::string_view(f.sourcePath), 5);
            file.Execute();
        }
        for (const std::string& name : p.groups)
        {
            member.Bind(packageId, 1);
            member.Bind(ids[name], 2);
            member.Execute();
        }
    }
    // All five statements are released before the commit below.
    group.Finalize();
    closure.Finalize();
    package.Finalize();
    file.Finalize();
    member.Finalize();
    // A commit that fails throws, so the round never counts a half-written database.
    if (!transaction.Commit())
        throw std::runtime_error("commit failed");
}

// The databases of the latest run of each side, kept for the check after the round.
std::unique_ptr<updaterlib::PackageDatabase> g_ours;
std::unique_ptr<updaterlib::PackageDatabase> g_baseline;
// Dumped outside the timed part and compared with the database after the timed merge.
std::vector<std::string> g_before; // the unchanged merge's database before it ran

// Runs `run` on the database that `prepare` gives and keeps the database in `kept`; the seconds of
// `run` alone.
template <typename Prepare, typename Run>
double Timed(std::unique_ptr<updaterlib::PackageDatabase>& kept, Prepare prepare, Run run)
{
    // The previous database is closed first, because prepare may remove and recreate its folder.
    kept.reset();
    kept = prepare();
    // Only run is timed. Creating the database, and for the unchanged merge the first merge, stays
    // outside the time.
    return tv::bench::Interleaved::Time([&] { run(*kept); });
}

std::unique_ptr<updaterlib::PackageDatabase> OursFresh()
{
    return FreshDatabase("ours");
}

std::unique_ptr<updaterlib::PackageDatabase> BaselineFresh()
{
    return FreshDatabase("baseline");
}

// Uses the rows parsed once in the fixture, so no parsing is timed.
void Merge(updaterlib::PackageDatabase& db)
{
    if (db.UpdateDatabase(g_fixture->groups, g_fixture->packages) != updaterlib::kDbOk)
        throw std::runtime_error("merge failed");
}

void ParseAndMerge(updaterlib::PackageDatabase& db)
{
    updaterlib::PackageParser parser;
    if (!parser.ParseFile(g_fixture->cataloguePath) ||
        db.UpdateDatabase(parser.GetGroups(), parser.GetPackages()) != updaterlib::kDbOk)
        throw std::runtime_error("parse and merge failed");
}

// Also checks the package count, so a parse that silently yielded fewer packages fails.
void Parse()
{
    updaterlib::PackageParser parser;
    if (!parser.ParseFile(g_fixture->cataloguePath) || parser.GetPackages().size() != g_fixture->packages.size())
        throw std::runtime_error("the parse failed");
}

// The baseline of the merge-into-empty comparison.
double TimedBulkInsert()
{
    return Timed(g_baseline, BaselineFresh,
                 [](updaterlib::PackageDatabase& db) { BulkInsert(db, g_fixture->groups, g_fixture->packages); });
}

void CheckSameDatabases(const char* what)
{
    ExpectSameRows(Dump(*g_ours), Dump(*g_baseline), what);
}

// The figures of every comparison run, in order, with what each compared and its goal (0: none).
struct Figures
{
    std::string what;
    // A ratio bound, or seconds beyond the baseline when beyondBaseline is set.
    double goal = 0;
    bool beyondBaseline = false; // the goal bounds the seconds beyond the baseline, not the ratio
    tv::bench::Interleaved times;
};
// Held through unique_ptr so that the references NewFigures returns stay valid as the vector
// grows.
std::vector<std::unique_ptr<Figures>> g_figures;

// The label gains the size, for example "merge into empty / bulk insert, 20000 packages".
tv::bench::Interleaved& NewFigures(const char* what, int packageCount, double goal = 0, bool beyondBaseline = false)
{
    g_figures.push_back(std::make_unique<Figures>(
        Figures{std::string(what) + ", " + std::to_string(packageCount) + " packages", goal, beyondBaseline, {}}));
    return g_figures.back()->times;
}

void BM_MergeIntoEmpty(benchmark::State& state)
{
    // Must be set before RunChecked, because every timed helper reads g_fixture.
    g_fixture = &FixtureOf(static_cast<int>(state.range(0)));
    tv::bench::RunChecked(
        state, NewFigures("merge into empty / bulk insert", static_cast<int>(state.range(0))),
        [] { return Timed(g_ours, OursFresh, Merge); }, TimedBulkInsert,
        [] { CheckSameDatabases("merge into empty against bulk insert"); });
}

void BM_ParseAndMerge(benchmark::State& state)
{
    g_fixture = &FixtureOf(static_cast<int>(state.range(0)));
    // Plain parse and bulk insert into a fresh baseline database. A wrong package count throws.
    const auto baseline = []
    {
        return Timed(g_baseline, BaselineFresh,
                     [](updaterlib::PackageDatabase& db)
                     {
                         PlainCatalogueReader reader;
                         if (!reader.Read(g_fixture->cataloguePath) ||
                             reader.packages.size() != g_fixture->packages.size())
                             throw std::runtime_error("the plain reader failed");
                         BulkInsert(db, reader.groups, reader.packages);
                     });
    };
    tv::bench::RunChecked(
        state,
        NewFigures("parse + merge / plain parse + bulk insert", static_cast<int>(state.range(0)), 1.5),
        [] { return Timed(g_ours, OursFresh, ParseAndMerge); }, baseline,
        [] { CheckSameDatabases("parse and merge against plain parse and bulk insert"); });
}

void BM_MergeUnchanged(benchmark::State& state)
{
    g_fixture = &FixtureOf(static_cast<int>(state.range(0)));
    // The preparing step merges once into a fresh database and dumps it before the timed second
    // merge of the same catalogue.
    const auto merged = []
    {
        std::unique_ptr<updaterlib::PackageDatabase> db = OursFresh();
        Merge(*db);
        g_before = Dump(*db);
        return db;
    };
    tv::bench::RunChecked(
        state,
        NewFigures("parse + merge again unchanged / parse alone", static_cast<int>(state.range(0)),
                   state.range(0) == 20000 ? 0.1 : 0, true),
        [merged] { return Timed(g_ours, merged, ParseAndMerge); },
        [] { return tv::bench::Interleaved::Time(Parse); },
        [] { ExpectSameRows(Dump(*g_ours), g_before, "the unchanged merge changed the database"); });
}

// Each benchmark runs at three sizes, 15 rounds apiece, timed by the sides themselves.
BENCHMARK(BM_MergeIntoEmpty)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMerge)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeUnchanged)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const bool ran = tv::bench::RunBenchmarks();
    benchmark::Shutdown();
    // Closes the last databases here, while their folders still exist. The fixtures that remove
    // those folders are destroyed at exit.
    g_ours.reset();
    g_baseline.reset();
    for (const auto& figures : g_figures)
    {
        // The goal is passed to Print only when it bounds the ratio. A goal in seconds beyond the
        // baseline is checked below.
        figures->times.Print(figures->what, "baseline", "ms", 1e3, figures->beyondBaseline ? 0 : figures->goal);
        if (!figures->beyondBaseline || figures->times.Ours().empty())
            continue;
        // For example, 350 ms minus 280 ms is 70 ms beyond the parse, which meets a 100 ms goal.
        const double beyond = tv::bench::Interleaved::Median(figures->times.Ours()) -
                              tv::bench::Interleaved::Median(figures->times.Baseline());
        std::printf("  beyond the parse: median %.1f ms", beyond * 1e3);
        if (figures->goal > 0)
            std::printf(" (goal <= %.0f ms: %s)", figures->goal * 1e3, beyond <= figures->goal ? "met" : "missed");
        std::printf("\n");
    }
    // ran is false when any benchmark failed, including a round whose databases differed.
    std::printf("databases compared row by row after every round: %s\n", ran ? "all equal" : "see the failure");
    return ran ? 0 : 1;
}
