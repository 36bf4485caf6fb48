#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal that a process keeps on the target, beside the package database, of the changes it is
// about to make there, so that whatever ends the process (a failure, a stop, a kill, a target that goes
// away) the next start can tell the wizard's own files from the user's and finish the work.
//
// Every name a process makes on the target is built from the token of its run: a file is copied under
// "<name>.<token>~part" and renamed when it is whole, and a file that must make room (the old version's,
// or a file no package owns at a package's place) is kept aside as "<name>.<token>~old". The token is
// random, so these names meet neither a user's file nor a catalogue's; the journal is on the target
// before the first of them is made. A run records the packages it installs, with the places that were
// free before it (what lies there later came from the run), and the old versions it replaces; the
// package database names their files.
//
// The text has one line per record, fields separated by tabs ('\', tab and line breaks escaped with
// '\'): "T" and a token opens a run, "I" (row id, name, version) an install, followed by "E" lines
// (target folder, file path) for its free places, "R" (row id, name, version) an old version kept
// aside; "Z" and the number of lines before it ends the journal, so that a journal cut off anywhere is
// known as such. A journal of an earlier wizard ("P" lines of old versions followed by their "F" file
// lines, kept aside under "<name>~old") is read as one run without token, which is written as "T" with
// an empty token and "R" lines followed by their "F" lines. The file comes from the target: Parse
// takes only whole, well-formed journals whose places stay inside the install folder.
namespace TargetJournal
{

// "packages-aside": a name that no catalogue file may take (it begins like the database's own files).
inline constexpr const char* kFileName = "packages-aside";
// A longer file is not read.
inline constexpr std::uint64_t kMaxBytes = 4u << 20;
inline constexpr std::size_t kTokenLength = 16;

struct Place
{
    std::string folder; // the target folder below the install folder
    std::string path;   // the file path in it

    bool operator==(const Place&) const = default;
};

struct Package
{
    std::int32_t id = -1;
    std::string name;
    std::string version;
    // An install: its places that were free when the run began. An old version of a run without token:
    // its files that were kept aside.
    std::vector<Place> places;

    bool operator==(const Package&) const = default;
};

struct Run
{
    // Empty for a journal of an earlier wizard.
    std::string token;
    std::vector<Package> installs;
    std::vector<Package> replaced;

    bool operator==(const Run&) const = default;
};

// A new random token: kTokenLength lower-case hexadecimal digits.
std::string NewToken();
bool IsToken(std::string_view text);

// The names a run makes beside the file at `path` (any path: the last component gets the suffix).
// Without token, the name an earlier wizard kept a file aside under ("<path>~old").
std::string PartialName(const std::string& path, const std::string& token);
std::string AsideName(const std::string& path, const std::string& token);

// A file name made by PartialName or AsideName with a token: the name it was made from, the token and
// which of the two it is.
struct MadeName
{
    std::string original;
    std::string token;
    bool aside = false;
};
std::optional<MadeName> ParseMadeName(std::string_view fileName);

std::string Write(const std::vector<Run>& runs);
// Nothing when the text is not a whole, well-formed journal.
std::optional<std::vector<Run>> Parse(const std::string& text);

} // namespace TargetJournal
