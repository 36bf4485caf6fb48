#pragma once

#include "libs/common/xml/XmlParserBase.h"
#include "updaterlib/Group.h"
#include "updaterlib/Package.h"
#include "updaterlib/PackageFile.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace updaterlib
{

// Reads the update server's catalogue "updates.xml" into package, file and group records, streaming:
// each record is open from its start tag to its end tag, and the elements inside fill the open record
// of their kind; nesting is not checked. Instead of packages the server may send an "error" element
// whose text is its message to the user.
//
// The catalogue comes from the network: a package with a file whose path or target folder would leave
// its folder (absolute, "..", a drive, NUL, or an empty path) is left out with a warning that names it
// (once per package name and document), and the rest of the catalogue is kept. White space around a
// checksum, URL or path is dropped. A well-formed document whose root element is neither "updates" nor
// "error" (an HTML page, say) is no catalogue: IsCatalogue tells.
//
// One parser per document, on one thread: construct, ParseFile, then read the results.
class PackageParser : public common::xml::XmlParserBase
{
public:
    PackageParser();
    ~PackageParser() override;

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    // Parses the catalogue file as XmlParserBase::ParseFile does, with room made first for as many
    // packages as the file has package tags: a catalogue of a hundred thousand packages would
    // otherwise move every package it holds each time the list grows.
    bool ParseFile(common::string::BasicStringRef path);

    // Packages and groups in the order of their end tags.
    const std::vector<Package>& GetPackages() const noexcept { return m_packages; }
    const std::vector<Group>& GetGroups() const noexcept { return m_groups; }
    std::vector<Package>& GetPackages() noexcept { return m_packages; }
    std::vector<Group>& GetGroups() noexcept { return m_groups; }
    // The server's message; empty unless the document has an "error" element with text.
    const std::string& GetErrorMessage() const noexcept { return m_errorMessage; }
    // Whether the document's root element is "updates" or "error".
    bool IsCatalogue() const;
    // The name of the document's root element; empty before a start tag was seen.
    const std::string& GetRootName() const noexcept { return m_rootName; }
    // The names of the packages left out for unsafe paths, each once, in the order met.
    const std::vector<std::string>& GetRefusedPackages() const noexcept { return m_refused; }

    // The element code of a name; 0 when unknown.
    int32_t _FindKeyword(std::string_view name) const;

    // The type code of a catalogue type word (exact match); 0 for any other word or none.
    static int32_t TypeFromWord(const char* word);
    // Leading white space skipped, digits read until the first other character (an optional "0x"
    // first for hexadecimal), saturating at max; no digits give 0.
    static uint64_t ParseUnsigned(std::string_view text, int base, uint64_t max);

private:
    void _EndPackage();

    std::unique_ptr<Package> m_package;
    std::unique_ptr<PackageFile> m_file;
    std::unique_ptr<Group> m_group;
    std::vector<Package> m_packages;
    std::vector<Group> m_groups;
    std::string m_errorMessage;
    std::string m_rootName;
    std::vector<std::string> m_refused;
    std::set<std::string> m_refusedNames;
};

} // namespace updaterlib
