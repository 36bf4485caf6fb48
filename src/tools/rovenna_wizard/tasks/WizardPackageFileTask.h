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
// Install and removal run on a job thread; the progress counters are read from any thread.
class WizardPackageFileTask : public updaterlib::PackageFileTask
{
public:
    static constexpr std::uint32_t kProgressIntervalMs = 150;
    // A file is copied to the target under its name plus this suffix and renamed when it is whole,
    // so that a copy cut off midway never sits under the file's own name.
    static constexpr const char* kPartialSuffix = "~part";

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
    // The copy an earlier installation left in the work folder.
    std::string _KeptCopyPath() const override { return GetLocalFinalPath(); }

    // The target's path separator and the channel of the concrete task's texts.
    virtual char TargetSeparator() const = 0;
    virtual common::debug::LogChannel& Channel() const = 0;

    // Checks the record and finds the file to copy: the checked download, or for a file recorded as
    // installed, the copy kept in the work folder. Sets `source`; an error record when there is none.
    updaterlib::TaskError _FindInstallSource(std::string& source) const;
    // After a successful copy from the download: the download becomes the work folder's copy. A
    // failure is only logged, since the file is on the target already.
    void _KeepLocalCopy(const std::string& source) const;
    // Where an old version's file waits while its replacement is installed.
    std::string _AsidePath() const { return GetTargetPath() + kAsideSuffix; }

    const std::string m_workDir;
    const std::string m_installPath;
    const std::shared_ptr<TargetChangeLog> m_changes;

private:
    void _NotifyService();

    // Expires with the task: a notice still queued on the service thread is then dropped.
    const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::uint32_t m_lastNoticeTick = 0;
    std::atomic<std::uint64_t> m_bytesCopied{0};
};
