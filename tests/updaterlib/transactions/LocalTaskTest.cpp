/*
 * Checks how the transaction factory turns package records into tasks, and how local package and
 * file tasks credit earlier work, install, remove and check paths, all without network traffic.
 * Each test builds packages in memory with MakePackage, writes any "~" copies into the host folder
 * with WriteLocal, and runs the code under test inside OnService, because the transaction's
 * signals belong to the service thread. Results are read back from the transaction's task list or,
 * for progress, from TestHost after OnService returns.
 */
#include "TransactionTestSupport.h"

#include "updaterlib/LocalPackageFileTask.h"
#include "updaterlib/LocalPackageTask.h"
#include "updaterlib/PackageFileTask.h"
#include "updaterlib/PackageTask.h"

#include <gtest/gtest.h>

namespace transactiontest
{
namespace
{

using updaterlib::LocalPackageFileTask;
using updaterlib::LocalPackageTask;
using updaterlib::Package;
using updaterlib::PackageFile;
using updaterlib::PackageTask;
using updaterlib::PackageTransaction;
using updaterlib::TaskError;

// Builds package "pkg<id>" with fileCount files named "<name>_<i>", all in the same mode, each
// with id id*100+i and a loopback source URL made from its path; for example MakePackage(2, ...,
// 2) gives files pkg2_0 and pkg2_1 with ids 200 and 201.
Package MakePackage(int id, int status, int operation, uint64_t size, int fileCount, int fileMode = 1)
{
    Package package("pkg" + std::to_string(id), "1", 3, false);
    package.id = id;
    package.status = status;
    package.operation = operation;
    package.size = size;
    for (int i = 0; i < fileCount; ++i)
    {
        PackageFile file;
        file.filePath = package.name + "_" + std::to_string(i);
        file.sourcePath = "http://127.0.0.1:1/" + file.filePath;
        file.mode = fileMode;
        // File ids stay distinct across packages only while fileCount stays below 100.
        file.id = id * 100 + i;
        package.files.push_back(file);
    }
    return package;
}

class LocalTaskTest : public ::testing::Test
{
protected:
    // Runs on the service thread, which owns the transaction's signals.
    void OnService(const std::function<void()>& function) { m_host.RunOn(function); }

    // The temporary stream is closed at the end of the statement, so the file holds all size bytes
    // before the next line runs.
    void WriteLocal(const std::string& name, size_t size)
    {
        std::ofstream(m_host.Folder().File(name), std::ios::binary) << std::string(size, 'x');
    }

    TestHost m_host;
    updaterlib::PackageTransactionFactory m_factory;
};

// Expected order {2, 1, 6}: the single removal comes ahead of the installs, the installs keep
// their input order, and packages 3, 4 and 5 get no task at all.
TEST_F(LocalTaskTest, FactoryQueuesRemovalsFirstAndSkipsPackagesWithNothingToDo)
{
    const std::vector<Package> packages = {
        MakePackage(1, 1, 4, 10, 1), // install: queued
        MakePackage(2, 4, 2, 10, 1), // removal: queued first
        MakePackage(3, 1, 2, 10, 1), // removal of a package that is not there: no task
        MakePackage(4, 4, 4, 10, 1), // install of an installed package: no task
        MakePackage(5, 4, 1, 10, 1), // nothing pending: no task
        MakePackage(6, 3, 4, 10, 1), // prepared install: queued, starting checked
    };
    OnService(
        [&]
        {
            std::unique_ptr<PackageTransaction> transaction =
                m_factory.CreateTransaction(&m_host, PackageTransaction::kModePrepare, packages);
            ASSERT_NE(transaction, nullptr);
            std::vector<int> order;
            for (const auto& task : transaction->GetTasks())
                order.push_back(task->GetPackage().id);
            EXPECT_EQ(order, (std::vector<int>{2, 1, 6}));
            // Index 2 is package 6, whose status marks it prepared, so its task starts already
            // checked; index 1 is package 1, which still has everything to do.
            EXPECT_EQ(transaction->GetTasks()[2]->GetState(), PackageTask::kStateChecked);
            EXPECT_EQ(transaction->GetTasks()[1]->GetState(), PackageTask::kStateToDo);
        });
}

TEST_F(LocalTaskTest, FactoryGivesNoTransactionWhenAFileTaskCannotBeMade)
{
    // Fails the third file task it is asked for; with two packages of two files each, that is the
    // first file of the second package, after the first package's task was already complete.
    class FailingFactory : public updaterlib::PackageTransactionFactory
    {
    public:
        std::unique_ptr<updaterlib::PackageFileTask> _CreatePackageFileTask(PackageTask* task,
                                                                            const PackageFile& file) override
        {
            return ++made == 3 ? nullptr : PackageTransactionFactory::_CreatePackageFileTask(task, file);
        }
        int made = 0;
    } factory;
    OnService(
        [&]
        {
            // A single failed file task makes the whole transaction null, not a transaction with
            // one task fewer.
            EXPECT_EQ(factory.CreateTransaction(&m_host, 0,
                                                {MakePackage(1, 1, 4, 10, 2), MakePackage(2, 1, 4, 10, 2)}),
                      nullptr);
        });
}

// One 30-byte package of two files whose "~" copies hold 10 and 20 bytes: mode 3 credits 10+20=30
// bytes as downloaded but none as checked, mode 4 credits both, and modes 1, 2 and 5 credit
// nothing.
TEST_F(LocalTaskTest, FileTasksCreditWorkAnEarlierPreparationDid)
{
    struct Case
    {
        int mode;
        uint64_t downloaded;
        uint64_t checked;
    };
    // A download that was under way starts again from nothing, so none of it counts.
    const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 30, 0}, {4, 30, 30}, {5, 0, 0}};
    // Files in mode 5 are looked for at their final name, which does not exist here.
    WriteLocal("pkg1_0~", 10);
    WriteLocal("pkg1_1~", 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        OnService(
            [&]
            {
                std::unique_ptr<PackageTransaction> transaction =
                    m_factory.CreateTransaction(&m_host, 0, {MakePackage(1, 2, 4, 30, 2, c.mode)});
                ASSERT_EQ(transaction->GetTaskCount(), 1u);
                const PackageTask& task = *transaction->GetTasks()[0];
                EXPECT_EQ(task.GetDownloadedBytes(), c.downloaded);
                EXPECT_EQ(task.GetCheckedBytes(), c.checked);
            });
    }
    // Asking the size of a missing local file never creates it.
    EXPECT_FALSE(FileExists(m_host.Folder().File("pkg1_0")));
    EXPECT_FALSE(FileExists(m_host.Folder().File("pkg1_1")));
}

// The install and removal totals count files, not bytes: the 1000-byte size plays no part, and a
// task only counts the side of its own operation.
TEST_F(LocalTaskTest, LocalTasksCountTheirWorkInFiles)
{
    OnService(
        [&]
        {
            PackageTransaction transaction(&m_host, 1);
            LocalPackageTask install(&transaction, MakePackage(1, 3, 4, 1000, 5));
            EXPECT_EQ(install.GetInstallTotal(), 5u);
            EXPECT_EQ(install.GetRemoveTotal(), 0u);
            LocalPackageTask removal(&transaction, MakePackage(2, 4, 2, 1000, 3));
            EXPECT_EQ(removal.GetInstallTotal(), 0u);
            EXPECT_EQ(removal.GetRemoveTotal(), 3u);
        });
}

// Totals: downloading plus checking both packages is 2*(100+300)=800; done so far is 100+100 for
// the first package plus 150 downloaded of the second, giving 350; the second package alone
// reports 150 of 2*300=600.
TEST_F(LocalTaskTest, PrepareProgressCountsDownloadAndCheckOfAllPackages)
{
    // The first package (100 bytes) is fully checked, the second (300 bytes) has 150 bytes so far.
    WriteLocal("pkg1_0~", 100);
    OnService(
        [&]
        {
            std::unique_ptr<PackageTransaction> transaction = m_factory.CreateTransaction(
                &m_host, 0, {MakePackage(1, 3, 4, 100, 1, 4), MakePackage(2, 2, 4, 300, 1)});
            ASSERT_EQ(transaction->GetTaskCount(), 2u);
            PackageTask& second = *transaction->GetTasks()[1];
            // The event names the second package's only file, so the report's text is its path.
            second.OnFileProgress(
                new updaterlib::ProgressEvent(updaterlib::kProgressDownload, "pkg2_0", 150, 0));
        });
    // Exactly one report is expected: the one caused by this single event.
    const std::vector<ProgressRecord> progress = m_host.Progress();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].first, 350u);
    EXPECT_EQ(progress[0].second, 150u);
    EXPECT_EQ(progress[0].third, 800u);
    EXPECT_EQ(progress[0].fourth, 600u);
    EXPECT_EQ(progress[0].text, "pkg2_0");
}

// Each case clears the final file and its "~" copy, creates them as asked (a 4-byte copy, a 9-byte
// old final file), then calls InstallImpl or UninstallImpl directly and compares the returned
// error and what is left on disk.
TEST_F(LocalTaskTest, InstallAndRemovalHooks)
{
    struct Case
    {
        const char* name;
        int fileMode;
        int packageStatus;
        bool tildeFile;
        bool finalFile;
        bool install;
        TaskError result;
        bool finalAfter;
    };
    const Case cases[] = {
        {"installed already: nothing touched", 5, 3, false, false, true, TaskError::Success(), false},
        {"not checked: refused", 3, 3, true, false, true, TaskError::Make(6, 0), false},
        {"checked: renamed over an old file", 4, 3, true, true, true, TaskError::Success(), true},
        {"checked but its copy is gone", 4, 3, false, false, true, TaskError::Make(4, 2), false},
        {"removing a missing file succeeds", 5, 4, false, false, false, TaskError::Success(), false},
        {"removing an installed file", 5, 4, false, true, false, TaskError::Success(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string finalPath = m_host.Folder().File("pkg1_0");
        // The folder is shared by all cases, so both paths are removed first; removing a missing
        // path is harmless here.
        std::filesystem::remove(finalPath);
        std::filesystem::remove(finalPath + "~");
        if (c.tildeFile)
            WriteLocal("pkg1_0~", 4);
        if (c.finalFile)
            WriteLocal("pkg1_0", 9);
        OnService(
            [&]
            {
                PackageTransaction transaction(&m_host, 1);
                // Operation 4 makes the package an install and 2 a removal, as in the factory
                // test.
                Package package = MakePackage(1, c.packageStatus, c.install ? 4 : 2, 4, 1, c.fileMode);
                LocalPackageTask task(&transaction, package);
                LocalPackageFileTask file(&task, package.files[0]);
                EXPECT_EQ(c.install ? file.InstallImpl() : file.UninstallImpl(), c.result);
            });
        EXPECT_EQ(FileExists(finalPath), c.finalAfter);
        if (c.finalAfter)
        {
            // A final file of 4 bytes, not 9, shows the checked copy replaced the old file.
            EXPECT_EQ(ReadFile(finalPath).size(), 4u);
        }
    }
}

// A path is accepted only when the joined directory and file name stay inside the folder and name
// a file: parent steps (with "/" or "\\"), absolute paths, a drive letter, an empty name or a
// trailing slash are refused, and so are "packages" and "Packages-journal" at the top level, even
// behind ".", while "maps/packages" is allowed.
TEST_F(LocalTaskTest, PathsStayInsideTheInstallFolder)
{
    struct Case
    {
        const char* dir;
        const char* path;
        bool safe;
    };
    const Case cases[] = {
        {"", "a.bin", true},     {"maps", "sub/a.bin", true},
        {"", "../a.bin", false}, {"maps/../..", "a", false},
        {"/etc", "a", false},    {"", "/a", false},
        {"C:", "a", false},      {"", "", false},
        {"maps", "dir/", false}, {"maps\\..", "a", false},
        {"", "packages", false}, {".", "Packages-journal", false},
        {"maps", "packages", true},
    };
    OnService(
        [&]
        {
            PackageTransaction transaction(&m_host, 0);
            Package package = MakePackage(1, 1, 4, 4, 0);
            LocalPackageTask task(&transaction, package);
            for (const Case& c : cases)
            {
                PackageFile record;
                record.targetDir = c.dir;
                record.filePath = c.path;
                LocalPackageFileTask file(&task, record);
                EXPECT_EQ(file.HasSafePaths(), c.safe) << c.dir << " " << c.path;
            }
            PackageFile record;
            record.targetDir = "maps";
            record.filePath = "a.bin";
            LocalPackageFileTask file(&task, record);
            // The local path is the target path with "~" appended, both under the host folder.
            EXPECT_EQ(file.GetLocalPath(), m_host.Folder().Path() + "/maps/a.bin~");
            EXPECT_EQ(file._GetTargetPath(), m_host.Folder().Path() + "/maps/a.bin");
        });
}

} // namespace
} // namespace transactiontest
