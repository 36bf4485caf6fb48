#pragma once

#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include <memory>
#include <string>

// The factory for a storage card or another drive of the PC: its file tasks copy with the wizard's
// file copy into the install folder on the drive. The target needs no connection.
class SDPackageTransactionFactory : public WizardPackageTransactionFactory
{
public:
    // The install path is InstCommon::GetInstallPath, taken afresh for each operation.
    explicit SDPackageTransactionFactory(std::string workDir);
    // A fixed install path.
    SDPackageTransactionFactory(std::string workDir, std::string installPath);
    ~SDPackageTransactionFactory() override;

    std::unique_ptr<updaterlib::PackageFileTask>
    _CreatePackageFileTask(updaterlib::PackageTask* task, const updaterlib::PackageFile& file) override;

    bool CopyDBtoTmp() override;
    bool CopyDBfromTmp() override;

    // The install folder on the drive, ending in '/'.
    std::string GetInstallPath() const;

    // Whether the drive's file system takes a name in another case for the same file: the install
    // folder's (or the nearest existing parent's) own name is looked up with its case swapped. True
    // when no name there has a letter to swap.
    bool _TargetIgnoresCase() const override;

protected:
    bool _RemoveTargetFile(const std::string& path) override;
    common::debug::LogChannel& Channel() const override;
    std::vector<std::string> _ListTargetFiles(const std::string& folder) override;
    std::string _TargetPath(const std::string& folder, const std::string& name) const override;
    TargetFile _TargetFileState(const std::string& path) override;
    bool _MoveTargetFile(const std::string& from, const std::string& to) override;
    std::optional<std::string> _TargetFileDigest(const std::string& path) override;
    bool _WriteTargetFile(const std::string& path, const std::string& bytes) override;
    std::optional<std::string> _ReadTargetFile(const std::string& path, std::uint64_t limit) override;
    void _ReadTargetFileHere(const std::string& path,
                             const std::function<void(const std::string& local)>& read) override;

private:
    bool _FetchDatabase();

    const std::string m_fixedInstallPath; // empty: ask InstCommon
};
