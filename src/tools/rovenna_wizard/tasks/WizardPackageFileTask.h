#pragma once

#include "libs/common/debug/LogChannel.h"
#include "tools/rovenna_wizard/tasks/TargetChangeLog.h"
#include "updaterlib/PackageFileTask.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The common base of the wizard's file tasks, which install a checked download from the work folder
// onto the target (the device or a card): it builds the paths, picks the file to copy, counts the
// bytes copied and passes the progress to the update service at most every 150 ms.
//
// Installing and keeping aside follow one road on both targets, over the concrete task's single file
// operations: the wizard renames only onto a free name, so it never puts anything over a file it did
// not make. A file is copied under the run's own partial name (TargetChangeLog) and renamed into its
// place once whole; a file that lies at that place without any package owning it (the user's) is kept
// aside under the run's aside name first, and goes back there unless the package is installed.
//
// Install and removal run on a job thread; the progress counters are read from any thread.
class WizardPackageFileTask : public updaterlib::PackageFileTask
{
public:
    static constexpr std::uint32_t kProgressIntervalMs = 150;

    WizardPackageFileTask(updaterlib::PackageTask* owner, const updaterlib::PackageFile& file,
                          std::string workDir, std::string installPath,
                          std::shared_ptr<TargetChangeLog> changes);
    ~WizardPackageFileTask() override;

    // The bytes copied to the target so far.
    std::uint64_t GetInstallProgress() override;
    // Removal is not measured.
    std::uint64_t GetRemoveProgress() override;

    // Adds the chunk to the bytes copied and tells the update service when more than 150 ms have
    // passed since the last notice. The notice is handed to the service thread, which owns the
    // transaction that the service reads for it. False once the task is cancelled: a stopped process
    // does not wait for the rest of a large file, whose copy lies under a name of its own.
    bool OnCopyProgress(std::uint64_t chunk);

    updaterlib::TaskError InstallImpl() override;
    updaterlib::TaskError SetAsideImpl() override;
    updaterlib::TaskError RestoreImpl() override;
    updaterlib::TaskError DropAsideImpl() override;
    // Deletes the target's copy, then makes the work folder's copy the checked download again.
    updaterlib::TaskError TakeBackImpl(bool& downloadKept) override;

    // base + each non-empty component, one separator between parts (none added after a base that
    // already ends in one).
    static std::string JoinPath(const std::string& base, const std::string& folder, const std::string& name,
                                char separator);

    // The copy in the work folder once installed, and the download waiting there ("~" appended).
    std::string GetLocalFinalPath() const;
    std::string GetDownloadedPath() const { return GetLocalFinalPath() + "~"; }
    // Where the file goes on the target; installing and removing use the same path.
    std::string GetTargetPath() const;

protected:
    // What a path on the target holds.
    enum class TargetEntry
    {
        Missing,
        File,
        Folder,
        Unreachable // the target did not answer (the last error says why)
    };

    // The copy an earlier installation left in the work folder.
    std::string _KeptCopyPath() const override { return GetLocalFinalPath(); }

    // The target's path separator and the channel of the concrete task's texts.
    virtual char TargetSeparator() const = 0;
    virtual common::debug::LogChannel& Channel() const = 0;

    // The single file operations on the target, by target path. An error record carries the target's
    // own error code.
    // Whether the target can be worked on now.
    virtual updaterlib::TaskError _Ready() const = 0;
    virtual TargetEntry _Probe(const std::string& path) const = 0;
    // Renames a file onto a free name; an existing destination is never replaced.
    virtual updaterlib::TaskError _Rename(const std::string& from, const std::string& to) = 0;
    // Copies the work folder's file to the target path, creating or overwriting it.
    virtual updaterlib::TaskError _Copy(const std::string& source, const std::string& destination) = 0;
    // Deletes a file given by its path below the install folder ('/' separators); a missing one
    // counts as deleted.
    virtual updaterlib::TaskError _Delete(const std::string& relative) = 0;
    // Whether the target renames files at all; without it nothing can be kept aside or copied under a
    // name of its own.
    virtual bool _CanRename() const { return true; }

    // An input or output failure with the error code; 0 counts as a general failure.
    static updaterlib::TaskError IoError(std::uint32_t code);

    // Checks the record and finds the file to copy: the checked download, or for a file recorded as
    // installed, the copy kept in the work folder. Sets `source`; an error record when there is none.
    updaterlib::TaskError _FindInstallSource(std::string& source) const;
    // After a successful copy from the download: the download becomes the work folder's copy. A
    // failure is only logged, since the file is on the target already.
    void _KeepLocalCopy(const std::string& source) const;
    // The file's path below the install folder, '/' between components.
    std::string _RelativePath() const;
    // Where a file waits while the new one takes its place: an old version's, or a file no package owns.
    std::string _AsidePath() const { return m_changes->AsideName(GetTargetPath()); }

    const std::string m_workDir;
    const std::string m_installPath;
    const std::shared_ptr<TargetChangeLog> m_changes;

private:
    void _NotifyService();
    // Renames the file at `from` to `to` when there is one.
    updaterlib::TaskError _MoveIfPresent(const std::string& from, const std::string& to);

    // Expires with the task: a notice still queued on the service thread is then dropped.
    const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::uint32_t m_lastNoticeTick = 0;
    std::atomic<std::uint64_t> m_bytesCopied{0};
};
