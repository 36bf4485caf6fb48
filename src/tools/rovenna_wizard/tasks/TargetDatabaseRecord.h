#pragma once

#include <optional>
#include <string>
#include <vector>

// What one run of the wizard knows the target's package database to hold, so that it never writes its
// own copy over one that another program (another wizard) changed meanwhile: the contents the target
// held when the run fetched the database or last wrote it, and that of a write cut off midway, whose
// bytes may have reached the target. A content is the MD5 digest of the file's bytes, or kAbsent for no
// file. Before the first fetch nothing is known. Not shared between threads.
class TargetDatabaseRecord
{
public:
    static constexpr const char* kAbsent = "";

    // The content of a file of this PC; nothing when it cannot be read.
    static std::optional<std::string> ContentOf(const std::string& path);

    // The target holds this content now: what was known before is forgotten.
    void Set(const std::string& content);
    // A write of this content failed midway: the target holds it or what it held before. Nothing is
    // learnt while no content is known to be the run's own.
    void AddAttempt(const std::string& content);
    // The target holds a database this run could not read: no content is known to be its own.
    void SetUnreadable();

    // Whether the run has learnt anything about the target's database.
    bool IsKnown() const { return m_contents.has_value(); }
    // Whether the target holding this content means that nobody else changed it.
    bool IsOwn(const std::string& content) const;
    // Whether some content is known to be the run's own (false after SetUnreadable).
    bool HasOwn() const { return m_contents && !m_contents->empty(); }

private:
    std::optional<std::vector<std::string>> m_contents;
};
