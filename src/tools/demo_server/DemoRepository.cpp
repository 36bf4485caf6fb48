/*
 * Builds a demo update repository on disk: a catalogue of groups and packages, fixed contents for
 * each package file, and an XML catalogue that lists them. WriteRepository walks the packages in
 * order. For each file it makes the bytes with MakeFileContent, writes them under RepositoryPath
 * through WriteWhole, and collects the MD5 digests in a table that parallels the packages and
 * their files. Catalogue then turns the same catalogue and that table into updates.xml, with URLs
 * built from the given base URL and RepositoryPath, and that file is written last.
 * MakeDemoCatalogue supplies the fixed demo offer, and any other catalogue can be passed in its
 * place.
 */
#include "tools/demo_server/DemoRepository.h"

#include "libs/system/Md5.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tools::demo_server
{

namespace
{

constexpr uint64_t kKiB = 1024;

// Sizes are given in KiB and stored in bytes, so 1536 becomes 1536 * 1024 = 1572864.
DemoFile File(const char* targetDir, const char* path, uint64_t kib)
{
    return DemoFile{targetDir, path, kib * kKiB};
}

// Builds a map package from its short name: "germany" gives the package "map-germany" with the
// files maps/germany.map and maps/germany.poi, sized mapKib and poiKib. Every map gets the same
// format and provider words; only the release differs.
DemoPackage Map(const char* name, const char* version, const char* displayName, const char* country,
                const char* release, const char* group, uint64_t mapKib, uint64_t poiKib)
{
    DemoPackage package;
    package.name = std::string("map-") + name;
    package.version = version;
    package.type = "map";
    package.displayName = displayName;
    package.description = std::string("Roads and points of interest: ") + displayName;
    package.groups = {group};
    package.country = country;
    package.mapFormat = "1A";
    package.mapProvider = "CV";
    package.mapRelease = release;
    package.files = {File("maps", (std::string(name) + ".map").c_str(), mapKib),
                     File("maps", (std::string(name) + ".poi").c_str(), poiKib)};
    return package;
}

// Replaces the four characters that would break XML text or a double-quoted attribute; every other
// byte, UTF-8 included, passes through unchanged.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Appends one indented element on its own line: indent "  ", name "size" and text "42" give "
// <size>42</size>" and a newline. The text is escaped, the name is not.
void Element(std::string& xml, const char* indent, const char* name, const std::string& text)
{
    xml += indent;
    xml += '<';
    xml += name;
    xml += '>';
    xml += Escaped(text);
    xml += "</";
    xml += name;
    xml += ">\n";
}

// FNV-1a: a stable seed from a file's location.
uint64_t Seed(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text)
    {
        // The byte goes through unsigned char so that characters above 127 mix in the same way
        // whether char is signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Advances the state by a fixed step and scrambles the result into 64 output bits; the state
// carries the sequence from one call to the next, one call per 8 bytes of file content.
uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// digests must hold one entry per file of each package, in the catalogue's order, as
// WriteRepository builds it: digests[p][f] belongs to files[f] of packages[p], so the table must
// not be shorter than the catalogue.
std::string Catalogue(const DemoCatalogue& catalogue, const std::string& baseUrl,
                      const std::vector<std::vector<std::string>>& digests)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n  <groups>\n";
    for (const DemoGroup& group : catalogue.groups)
    {
        // required="one" is written only for a group with requiredOne set; description and
        // in-group appear only when not empty, so top-level groups get no in-group element.
        xml += "    <group name=\"" + Escaped(group.name) + "\" type=\"" + Escaped(group.type) + "\"";
        if (group.requiredOne)
            xml += " required=\"one\"";
        xml += ">\n";
        Element(xml, "      ", "display-name", group.displayName);
        if (!group.description.empty())
            Element(xml, "      ", "description", group.description);
        if (!group.parent.empty())
            Element(xml, "      ", "in-group", group.parent);
        xml += "    </group>\n";
    }
    xml += "  </groups>\n  <packages>\n";
    for (size_t p = 0; p < catalogue.packages.size(); ++p)
    {
        const DemoPackage& package = catalogue.packages[p];
        xml += "    <package name=\"" + Escaped(package.name) + "\" version=\"" + Escaped(package.version) +
               "\" type=\"" + Escaped(package.type) + "\"";
        if (package.required)
            xml += " required=\"true\"";
        if (package.recommended)
            xml += " recommended=\"true\"";
        xml += ">\n";
        // The package size is the sum of its files' bytes: germany has 3072 + 1024 KiB, which
        // gives 4194304.
        uint64_t size = 0;
        for (const DemoFile& file : package.files)
            size += file.size;
        Element(xml, "      ", "size", std::to_string(size));
        Element(xml, "      ", "baseurl", baseUrl + "/files/" + package.version + "/");
        Element(xml, "      ", "display-name", package.displayName);
        Element(xml, "      ", "description", package.description);
        for (const std::string& group : package.groups)
            Element(xml, "      ", "in-group", group);
        Element(xml, "      ", "brand", "52");
        Element(xml, "      ", "platform", "wince");
        if (!package.country.empty())
            Element(xml, "      ", "country", package.country);
        // Only maps set mapFormat, so only they get the map element.
        if (!package.mapFormat.empty())
        {
            xml += "      <map format=\"" + Escaped(package.mapFormat) + "\" provider=\"" +
                   Escaped(package.mapProvider) + "\" release=\"" + Escaped(package.mapRelease) + "\"/>\n";
        }
        for (size_t f = 0; f < package.files.size(); ++f)
        {
            const DemoFile& file = package.files[f];
            xml += "      <file>\n";
            xml += "        <path dstdir=\"" + Escaped(file.targetDir) + "\">" + Escaped(file.path) +
                   "</path>\n";
            Element(xml, "        ", "checksum", digests[p][f]);
            // The full address of the file: for the application's settings.dat it ends in
            // "/files/2.4.1/config/settings.dat".
            Element(xml, "        ", "url", baseUrl + "/" + RepositoryPath(package, file));
            xml += "      </file>\n";
        }
        xml += "    </package>\n";
    }
    xml += "  </packages>\n</updates>\n";
    return xml;
}

// Writes the bytes to a temporary name and renames it, so a reader never sees half a file.
std::string WriteWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code error;
    // The folder is created first because RepositoryPath puts files in nested version and target
    // folders that do not exist yet.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return "cannot create folder '" + path.parent_path().string() + "': " + error.message();
    // The temporary file sits beside the target, with ".part" appended, so the rename stays within
    // one folder.
    const std::filesystem::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check lets a failed flush of the last bytes show in the stream state.
        out.close();
        if (!out)
            return "cannot write '" + temporary.string() + "'";
    }
    // std::filesystem::rename replaces an existing file of that name, so a second run overwrites
    // the earlier repository file.
    std::filesystem::rename(temporary, path, error);
    if (error)
        return "cannot rename '" + temporary.string() + "': " + error.message();
    // An empty text means success, as WriteRepository and its callers expect.
    return {};
}

} // namespace

DemoCatalogue MakeDemoCatalogue()
{
    DemoCatalogue catalogue;
    // Groups nest through their last field: maps-europe-west and maps-europe-central sit in
    // maps-europe, which sits in maps. Only the application group is marked required-one.
    catalogue.groups = {
        {"application", "app", true, "Navigation", "The navigation application and its data", ""},
        {"maps", "map", false, "Maps", "Road maps with points of interest", ""},
        {"maps-europe", "map", false, "Europe", "", "maps"},
        {"maps-europe-west", "map", false, "Western Europe", "", "maps-europe"},
        {"maps-europe-central", "map", false, "Central Europe", "", "maps-europe"},
        {"maps-north-america", "map", false, "North America", "", "maps"},
        {"voices", "voice", false, "Voices", "Spoken route guidance", ""},
        {"skins", "skin", false, "Skins", "", ""},
        {"fonts", "font", false, "Fonts", "", ""},
    };

    DemoPackage app;
    app.name = "tarvessa";
    app.version = "2.4.1";
    app.type = "application";
    app.required = true;
    app.displayName = "Tarvessa Navigation";
    app.description = "Navigation for motorbikes";
    app.groups = {"application"};
    // An empty targetDir puts a file straight into the install folder, and into files/<version>/
    // in the repository.
    app.files = {File("", "Tarvessa.exe", 1536), File("", "cvars.bin", 256),
                 File("config", "settings.dat", 300)};

    DemoPackage appData;
    appData.name = "app-data";
    appData.version = "2.4.1";
    appData.type = "app-data";
    appData.required = true;
    appData.displayName = "Application data";
    appData.description = "Icons and sounds of the application";
    appData.groups = {"application"};
    appData.files = {File("data", "poi-icons.dat", 512), File("data", "sounds.dat", 768)};

    DemoPackage germany = Map("germany", "2026.09", "Germany", "DE", "5", "maps-europe-west", 3072, 1024);
    // Germany is the one recommended package; the application and its data are the required ones.
    germany.recommended = true;

    DemoPackage anna;
    anna.name = "voice-de-anna";
    anna.version = "1.2";
    anna.type = "voice";
    anna.displayName = "Deutsch (Anna)";
    anna.description = "German voice";
    anna.groups = {"voices"};
    anna.files = {File("voices/de", "anna.voc", 1024), File("voices/de", "anna.idx", 256)};

    DemoPackage john;
    john.name = "voice-en-john";
    john.version = "1.0";
    john.type = "voice";
    john.displayName = "English (John)";
    john.description = "English voice";
    john.groups = {"voices"};
    john.files = {File("voices/en", "john.voc", 896), File("voices/en", "john.idx", 256)};

    DemoPackage skin;
    skin.name = "skin-night-800x480";
    skin.version = "3.1";
    skin.type = "skin";
    skin.displayName = "Night skin 800x480";
    skin.description = "Dark colours for riding at night";
    skin.groups = {"skins"};
    skin.files = {File("skins", "night.skin", 640), File("skins", "night-icons.dat", 384)};

    DemoPackage font;
    font.name = "font-sans";
    font.version = "2.37";
    font.type = "font";
    font.displayName = "Tarvessa Sans";
    font.description = "Regular and bold";
    font.groups = {"fonts"};
    font.files = {File("fonts", "TarvessaSans.ttf", 320), File("fonts", "TarvessaSans-Bold.ttf", 336)};

    // The order of this list is the order of the catalogue and of the digest table.
    catalogue.packages = {
        app,
        appData,
        germany,
        Map("france", "2026.09", "France", "FR", "7", "maps-europe-west", 2560, 768),
        Map("czechia", "2026.06",
            "\xC4\x8C"
            "esko",
            "CZ", "3", "maps-europe-central", 1536, 384),
        Map("austria", "2026.06",
            "\xC3\x96"
            "sterreich",
            "AT", "3", "maps-europe-central", 1280, 320),
        Map("usa-west", "2026.03", "USA West", "US", "2", "maps-north-america", 2048, 640),
        anna,
        john,
        skin,
        font,
    };
    return catalogue;
}

// Example: anna.voc of version 1.2 lies at "files/1.2/voices/de/anna.voc"; a file without a
// targetDir skips that folder.
std::string RepositoryPath(const DemoPackage& package, const DemoFile& file)
{
    std::string path = "files/" + package.version + "/";
    if (!file.targetDir.empty())
        path += file.targetDir + "/";
    return path + file.path;
}

std::string MakeFileContent(const DemoFile& file)
{
    // The buffer starts zeroed at the file's full size; the header and then the pseudo-random
    // bytes overwrite it from the front.
    std::string bytes(file.size, '\0');
    // The location leaves out the version, so a file with the same target folder and path gets the
    // same bytes in any package version.
    const std::string location = (file.targetDir.empty() ? "" : file.targetDir + "/") + file.path;
    const std::string header =
        "Tarvessa demo file " + location + ", " + std::to_string(file.size) + " bytes\n";
    // A file smaller than its header gets only the first size bytes of the header and no random
    // part.
    const size_t headerSize = std::min<size_t>(header.size(), bytes.size());
    header.copy(bytes.data(), headerSize);
    uint64_t state = Seed(location);
    // Each SplitMix value fills up to 8 bytes, lowest byte first, and the inner loop stops partway
    // through a value at the end. A 10-byte random tail uses one whole value and two bytes of the
    // next.
    for (size_t i = headerSize; i < bytes.size();)
    {
        uint64_t value = SplitMix(state);
        for (int b = 0; b < 8 && i < bytes.size(); ++b, ++i, value >>= 8)
            bytes[i] = static_cast<char>(value & 0xff);
    }
    return bytes;
}

std::string Md5Hex(const std::string& bytes)
{
    // The context goes through init, an update over all the bytes, and final before MD5DigestToHex
    // reads it.
    velmarlib::core::Md5Context context;
    velmarlib::core::MD5Init(context);
    velmarlib::core::MD5Update(context, bytes.data(), bytes.size());
    velmarlib::core::MD5Final(context);
    return velmarlib::core::MD5DigestToHex(context);
}

std::string WriteDemoRepository(const std::string& folder, const std::string& baseUrl)
{
    // Uses the fixed demo catalogue.
    return WriteRepository(folder, baseUrl, MakeDemoCatalogue());
}

std::string WriteRepository(const std::string& folder, const std::string& baseUrl,
                            const DemoCatalogue& catalogue)
{
    // digests gets one inner vector per package, in the order of catalogue.packages, which matches
    // how Catalogue indexes it.
    std::vector<std::vector<std::string>> digests;
    for (const DemoPackage& package : catalogue.packages)
    {
        std::vector<std::string>& packageDigests = digests.emplace_back();
        for (const DemoFile& file : package.files)
        {
            const std::string bytes = MakeFileContent(file);
            const std::string failure =
                WriteWhole(std::filesystem::path(folder) / RepositoryPath(package, file), bytes);
            // The first file that cannot be written stops the run and its message is returned. The
            // catalogue is then not written, and the files already written stay.
            if (!failure.empty())
                return failure;
            packageDigests.push_back(Md5Hex(bytes));
        }
    }
    // The catalogue comes last, so updates.xml appears only once every file it lists has been
    // written.
    return WriteWhole(std::filesystem::path(folder) / "updates.xml", Catalogue(catalogue, baseUrl, digests));
}

} // namespace tools::demo_server
