#pragma once

#include <string>

// The file an export writes before the copy takes the chosen file's place. It lies beside the chosen
// file under that file's name followed by a random part and ".part", and is created only where no file
// is, so it never meets a file of the user's. Its path is recorded in the work folder before it is
// created: an export that is killed leaves the file and the record, and the next export deletes the
// file the record names (and nothing that is not named as such a file). UI thread only.
class ExportScratchFile
{
public:
    // The record's name in the work folder.
    static constexpr const char* kRecordName = "favourites-export.pending";

    // Deletes what an export that did not end left (the file the record in `workDir` names), then
    // records and creates an empty scratch file for `destination`. GetPath is empty when none could be
    // created; the last error then says why.
    ExportScratchFile(const std::string& workDir, std::string destination);
    // Deletes the scratch file unless it has taken the destination's place, then the record.
    ~ExportScratchFile();
    ExportScratchFile(const ExportScratchFile&) = delete;
    ExportScratchFile& operator=(const ExportScratchFile&) = delete;

    const std::string& GetPath() const { return m_path; }
    // Puts the scratch file in the destination's place in one step; false (and the last error) when
    // it could not.
    bool MoveToDestination();

private:
    const std::string m_record;
    const std::string m_destination;
    std::string m_path;
    bool m_moved = false;
};
