#pragma once

#include "tools/rovenna_wizard/tasks/TargetJournal.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// Finishes on the target what the runs of a journal (TargetJournal) left unfinished, by the package
// database that the target's "packages" holds (its copy in the work folder): the wizard's own names are
// taken back, every file that made room comes back unless the package that took its place is recorded
// as installed, and an old version that is whole again is recorded as installed. Only what a journal
// entry names and the database confirms (the package's row id, name and version, and its files' places)
// is touched; whatever else lies on the target is the user's.
//
// Names of runs the journal does not tell of (it was damaged, cut off or replaced) are still
// recognisable: a copy or a kept file whose name ends in a token beside a file the database knows is
// the wizard's. Those are settled as far as the database and the files' digests tell: the copies go,
// an old version whose kept files hold its digests comes back whole, and a kept file whose place an
// installed package holds goes.
class JournalSettlement
{
public:
    // The target as the settlement sees it; paths are the target's own.
    class Target
    {
    public:
        enum class State
        {
            Present,
            Missing,
            Unreachable
        };

        virtual ~Target() = default;
        virtual State FileState(const std::string& path) = 0;
        // True when the file is gone (also when it was not there).
        virtual bool Remove(const std::string& path) = 0;
        // Renames onto a free name only.
        virtual bool Move(const std::string& from, const std::string& to) = 0;
        virtual std::vector<std::string> List(const std::string& folder) = 0;
        virtual std::string PathOf(const std::string& folder, const std::string& name) const = 0;
        // The MD5 digest of the file as lower-case hexadecimal; nothing when it cannot be read.
        virtual std::optional<std::string> Digest(const std::string& path) = 0;
        virtual bool IgnoresCase() const = 0;
    };

    struct Outcome
    {
        // What could not be settled yet (the target did not answer, a name was taken): the runs to
        // keep in the journal.
        std::vector<TargetJournal::Run> unsettled;
        // Names of runs the journal does not tell of are left: a journal must stay, so that the next
        // start looks for them again.
        bool straysLeft = false;
        // The database now records an old version as installed again.
        bool databaseChanged = false;
    };

    JournalSettlement(Target& target, std::string databasePath);

    // The runs of a journal that could be read (none for one that could not).
    Outcome Settle(const std::vector<TargetJournal::Run>& runs);

private:
    struct Row;
    struct Record;
    class Database;

    // Settles the names beside the database's files whose token is none of the known ones.
    void _SettleStrays(Database& database, const std::set<std::string>& known, Outcome& outcome);

    Target& m_target;
    const std::string m_databasePath;
};
