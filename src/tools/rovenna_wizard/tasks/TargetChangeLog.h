#pragma once

#include <mutex>
#include <string>
#include <vector>

// What the file tasks of one factory did to the target since the factory last brought the target's
// package database in line: whether any file was written or deleted there, and which partly written
// files a failed copy may have left behind (a copy cut off by a lost connection cannot delete its
// own remains); and the token of the current run, from which every name the run makes on the target
// is built (TargetJournal). Shared by the factory and its file tasks, which run on job threads; every
// operation takes the log's own lock.
class TargetChangeLog
{
public:
    TargetChangeLog();

    // A new token for the next run; the names of the last one are no longer made.
    void BeginRun();
    std::string Token() const;
    // The names of the current run beside the file at `path` (TargetJournal).
    std::string PartialName(const std::string& path) const;
    std::string AsideName(const std::string& path) const;

    void MarkChanged();
    // True when a file changed since the last call; clears the mark.
    bool TakeChanged();
    // Puts the mark back (the database could not be brought in line).
    void RestoreChanged();

    // A copy to this target path failed and may have left a partial file.
    void AddLeftover(const std::string& targetPath);
    // A later copy to the path succeeded: nothing is left over there.
    void RemoveLeftover(const std::string& targetPath);
    std::vector<std::string> TakeLeftovers();
    bool HasLeftovers() const;

private:
    mutable std::mutex m_mutex;
    std::string m_token;
    bool m_changed = false;
    std::vector<std::string> m_leftovers;
};
