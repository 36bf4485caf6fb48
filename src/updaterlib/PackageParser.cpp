/*
 * Turns a downloaded catalogue XML into Package and Group records through the callbacks of
 * XmlParserBase. ParseFile first counts package start tags to size the list, then hands the file
 * to the base parser. OnStartElement opens a package, file or group from its attributes, and
 * OnEndElement fills it from element text. At the closing tag, OnEndElement moves the record into
 * m_packages, the package's files or m_groups. One package, one file and one group pointer are
 * held at a time, so inner elements apply to whichever is open. A package failing HasSafeFilePaths
 * is left out and its name logged once.
 */
#include "updaterlib/PackageParser.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/File.h"
#include "libs/data/map/Suppliers.h"
#include "updaterlib/CataloguePath.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageState.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace updaterlib
{

using common::debug::channels::PackageDb;

namespace
{

enum Element : int32_t
{
    kUnknown = 0,
    kUpdates = 1,
    kPackages = 2,
    kGroups = 3,
    kPackage = 4,
    kSize = 5,
    kBaseUrl = 6,
    kFile = 7,
    kPath = 8,
    kChecksum = 9,
    kUrl = 10,
    kDisplayName = 11,
    kDescription = 12,
    kType = 13,
    kScreenSize = 14,
    kVoice = 15,
    kMap = 16,
    kInGroup = 17,
    kPlatform = 18,
    kGroup = 20,
    kBrand = 21,
    kIcon = 22,
    kCountry = 23,
    kError = 24,
};

struct Keyword
{
    std::string_view name;
    Element element;
};

// The elements of every file and package first: a catalogue is mostly made of them.
constexpr Keyword kKeywords[] = {
    {"file", kFile},         {"path", kPath},           {"checksum", kChecksum},         {"url", kUrl},
    {"package", kPackage},   {"size", kSize},           {"display-name", kDisplayName},  {"description", kDescription},
    {"in-group", kInGroup},  {"map", kMap},             {"country", kCountry},           {"type", kType},
    {"screensize", kScreenSize}, {"voice", kVoice},     {"baseurl", kBaseUrl},           {"brand", kBrand},
    {"icon", kIcon},         {"platform", kPlatform},   {"group", kGroup},               {"updates", kUpdates},
    {"packages", kPackages}, {"groups", kGroups},       {"error", kError}};

// Only the four white-space characters XML defines count.
bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsXmlSpace(text[begin]))
        ++begin;
    while (end > begin && IsXmlSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Returns -1 for anything that is not a digit below base. The initial 99 exceeds any base used, so
// a non-hex character is refused too; for example, 'a' in base 10 gives 10, which is not below 10.
int DigitValue(char c, int base)
{
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The start tags of packages in a file: "<package" followed by white space, '/' or '>'. Tags inside
// comments count too; the figure only sizes the list. 0 when the file cannot be read.
std::size_t CountPackageTags(common::string::BasicStringRef path)
{
    constexpr std::string_view kTag = "<package";
    common::file::File file(path);
    if (!file.privOpen(common::file::File::kModeRead))
        return 0;
    // One MiB of fresh data after the bytes carried over from the last piece.
    std::vector<char> buffer(kTag.size() + (std::size_t{1} << 20));
    std::size_t kept = 0; // bytes carried over from the previous piece: a tag may straddle two
    std::size_t count = 0;
    for (;;)
    {
        std::uint64_t got = 0;
        if (!file.Read(buffer.data() + kept, buffer.size() - kept, &got) || got == 0)
            break;
        const std::string_view text(buffer.data(), kept + static_cast<std::size_t>(got));
        std::size_t at = 0;
        // A match needs one more character after it to be judged. A tag ending exactly at the end
        // of the piece is left uncounted here; it is carried over and found again at the start of
        // the next piece, so it is never counted twice.
        while ((at = text.find(kTag, at)) != std::string_view::npos && at + kTag.size() < text.size())
        {
            const char next = text[at + kTag.size()];
            count += IsXmlSpace(next) || next == '/' || next == '>' ? 1 : 0;
            at += kTag.size();
        }
        // The last eight bytes are carried over, or fewer if the text is shorter, so a tag cut
        // between two reads is joined again.
        kept = std::min(kTag.size(), text.size());
        std::copy(text.end() - static_cast<std::ptrdiff_t>(kept), text.end(), buffer.begin());
    }
    file.Close();
    return count;
}

} // namespace

PackageParser::PackageParser() = default;

PackageParser::~PackageParser() = default;

bool PackageParser::ParseFile(common::string::BasicStringRef path)
{
    // The file comes from the network and may claim any number of packages: the room made is bounded,
    // and a reservation that fails only leaves the list to grow as it fills.
    constexpr std::size_t kMostReserved = 1000000;
    try
    {
        // The reservation is capped at one million packages, however many tags are counted.
        m_packages.reserve(std::min(CountPackageTags(path), kMostReserved));
    }
    catch (const std::bad_alloc&)
    {
        LOG_WARNING(PackageDb, "No room made ahead for the packages of '%s'") % path.to_string();
    }
    return XmlParserBase::ParseFile(path);
}

int32_t PackageParser::_FindKeyword(std::string_view name) const
{
    // Called twice for every element; the length and the first letter rule out most names.
    for (const Keyword& keyword : kKeywords)
    {
        // The size test comes first, so name[0] is read only when name is as long as a non-empty
        // keyword; an empty name matches nothing.
        if (keyword.name.size() == name.size() && keyword.name[0] == name[0] && keyword.name == name)
            return keyword.element;
    }
    return kUnknown;
}

// Matching is exact and case sensitive; a null or unlisted word gives kPackageTypeUnknown.
int32_t PackageParser::TypeFromWord(const char* word)
{
    if (!word)
        return kPackageTypeUnknown;
    static const struct
    {
        const char* word;
        int32_t type;
    } kWords[] = {{"app", kPackageTypeApplication}, {"application", kPackageTypeApplication},
                  {"skin", kPackageTypeSkin},       {"map", kPackageTypeMap},
                  {"voice", kPackageTypeVoice},     {"font", kPackageTypeFont},
                  {"app-data", kPackageTypeAppData}, {"l10n", kPackageTypeTranslation},
                  {"l18n", kPackageTypeTranslation}};
    for (const auto& entry : kWords)
    {
        if (std::strcmp(word, entry.word) == 0)
            return entry.type;
    }
    return kPackageTypeUnknown;
}

// Skips leading white space and, in base 16, one 0x or 0X prefix, then reads digits until the
// first non-digit. Text with no digits gives 0.
uint64_t PackageParser::ParseUnsigned(std::string_view text, int base, uint64_t max)
{
    std::size_t i = 0;
    while (i < text.size() && IsXmlSpace(text[i]))
        ++i;
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            break;
        // The test is made before multiplying so the value cannot overflow; from then on it
        // saturates at max. With base 10 and max 4294967295, reading "4294967296" gives 429496729
        // > (4294967295 - 6) / 10 = 429496728, so the result is max.
        if (value > (max - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
            value = max;
        else
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

bool PackageParser::IsCatalogue() const
{
    // Only these two root elements mark the file as a catalogue; any other root is parsed but not
    // taken as one.
    return m_rootName == "updates" || m_rootName == "error";
}

void PackageParser::OnStartElement(const char* name, const char** attributes)
{
    // The path is empty only for the root element, because the base call that records it comes at
    // the end of this method.
    if (GetPath().empty() && m_rootName.empty())
        m_rootName = name;
    switch (_FindKeyword(name))
    {
    case kPackage:
        // Every parsed package starts available, with no operation pending.
        m_package = std::make_unique<Package>(GetAttribute(attributes, "name"), GetAttribute(attributes, "version"),
                                              TypeFromWord(FindAttribute(attributes, "type")),
                                              ToBool(FindAttribute(attributes, "required")));
        m_package->status = kPackageStatusAvailable;
        m_package->operation = kPackageOperationNone;
        m_package->recommended = ToBool(FindAttribute(attributes, "recommended"));
        break;
    case kFile:
        m_file = std::make_unique<PackageFile>();
        break;
    case kPath:
        // A dstdir is kept only while a file element is open.
        if (const char* dstdir = FindAttribute(attributes, "dstdir"); dstdir && m_file)
            m_file->targetDir = Trimmed(dstdir);
        break;
    case kMap:
        if (m_package)
        {
            constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
            if (const char* format = FindAttribute(attributes, "format"))
                m_package->mapFormat = static_cast<int32_t>(static_cast<uint32_t>(ParseUnsigned(format, 16, kMax32)));
            if (const char* provider = FindAttribute(attributes, "provider"))
                m_package->mapProvider = data::map::FindSupplierByCode(provider);
            if (const char* release = FindAttribute(attributes, "release"))
                m_package->mapRelease = static_cast<int32_t>(static_cast<uint32_t>(ParseUnsigned(release, 10, kMax32)));
        }
        break;
    case kGroup:
    {
        m_group = std::make_unique<Group>(GetAttribute(attributes, "name"));
        m_group->type = TypeFromWord(FindAttribute(attributes, "type"));
        const char* required = FindAttribute(attributes, "required");
        // Only the exact value "one" sets required; anything else, or no attribute, gives 0.
        m_group->required = required && std::strcmp(required, "one") == 0 ? 1 : 0;
        break;
    }
    default:
        break;
    }
    XmlParserBase::OnStartElement(name, attributes);
}

void PackageParser::_EndPackage()
{
    // Filled by HasSafeFilePaths with the reason a package is refused.
    std::string reason;
    if (HasSafeFilePaths(*m_package, reason))
        m_packages.push_back(std::move(*m_package));
    else if (m_refusedNames.insert(m_package->name).second)
    {
        // The user misses the package in the list: the log says which one and why, once.
        m_refused.push_back(m_package->name);
        LOG_WARNING(PackageDb, "Catalogue package '%s' version '%s' left out: %s") % m_package->name %
            m_package->version % reason;
    }
    // The pointer is cleared on both paths, so elements after the package no longer touch it.
    m_package.reset();
}

void PackageParser::OnEndElement(const char* name)
{
    // The text of the element now closing, read before the base callback runs.
    const std::string& text = GetText();
    switch (_FindKeyword(name))
    {
    case kPackage:
        if (m_package)
            _EndPackage();
        break;
    case kSize:
        // Stored in a signed 64-bit column, so the largest size kept is that column's largest value.
        if (m_package)
            m_package->size = ParseUnsigned(text, 10, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
        break;
    case kBaseUrl:
        if (m_package)
            m_package->baseUrl = text;
        break;
    case kFile:
        if (m_package && m_file)
        {
            // A finished file joins the open package only; the moved-from object is then dropped.
            m_package->files.push_back(std::move(*m_file));
            m_file.reset();
        }
        break;
    case kPath:
        if (m_file)
            m_file->filePath = Trimmed(text);
        break;
    case kChecksum:
        if (m_file)
            HexToMd5(Trimmed(text), *m_file);
        break;
    case kUrl:
        if (m_file)
            m_file->sourcePath = Trimmed(text);
        break;
    case kDisplayName:
        // A display name belongs to the open package if there is one, and otherwise to the open
        // group.
        if (m_package)
            m_package->SetTranslation(text);
        else if (m_group)
            m_group->translation = text;
        break;
    case kDescription:
        if (m_package)
            m_package->SetDescription(text);
        else if (m_group)
            m_group->description = text;
        break;
    case kInGroup:
        if (m_package)
            m_package->groups.push_back(text);
        else if (m_group)
            m_group->parentName = text;
        break;
    case kGroup:
        if (m_group)
        {
            m_groups.push_back(std::move(*m_group));
            m_group.reset();
        }
        break;
    case kBrand:
        if (m_package)
            m_package->brand = text;
        break;
    case kCountry:
        if (m_package)
            m_package->SetCountryCode(text);
        break;
    case kError:
        // An error catalogue carries its message as the text of this element.
        m_errorMessage = text;
        break;
    default:
        break;
    }
    // The base callback runs last, after this element's text has been used.
    XmlParserBase::OnEndElement(name);
}

} // namespace updaterlib
