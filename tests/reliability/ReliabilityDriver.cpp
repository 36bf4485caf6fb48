// The install road in a process of its own, for the tests that kill it midway or give it a full
// disk. It reports what it does as marker lines on a pipe and, when given an answer pipe, waits for
// one byte after each marker, so that the test can kill it at an exact point.
//
//   reliability_driver --root R --target card|device --url CATALOGUE --steps sync,prepare,process,report
//                      [--marker-fd F] [--ack-fd A] [--limit-file RELATIVE --limit-bytes N]
//                      [--limit-db N [--limit-db-copy K]] [--tmpfs FOLDER=BYTES]
//
// --limit-file: while that package file is installed, no file of the process may grow past N bytes;
// --limit-db: the same while the package database is copied to the target (only its K-th copy in
// this process with --limit-db-copy). The write that crosses the limit reports the marker "limit" and
// stops there for good (the test kills the process then).
// --tmpfs: mounts a file system of that size on a folder below the root, in a mount namespace of the
// process's own, so that it fills up; "no-tmpfs" and exit code 3 when that is not possible here.
//
// Markers: "ready", "<step> <code>", "install-begin <file>", "install-end <file>",
// "uninstall-begin <file>" (also when an old version's file is kept aside), "db-copy-begin <K>",
// "db-copy-end <K>" (K counts the copies of the database to the target from 1), "report <name> <value>",
// "limit", "exit".

#include "ReliabilityRig.h"

#include "tools/rovenna_wizard/device/RapiConnector.h"
#include "tools/rovenna_wizard/tasks/RapiPackageFileTask.h"
#include "tools/rovenna_wizard/tasks/RapiPackageTransactionFactory.h"
#include "tools/rovenna_wizard/tasks/SDPackageFileTask.h"
#include "tools/rovenna_wizard/tasks/SDPackageTransactionFactory.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{

int g_markerFd = -1;
int g_ackFd = -1;

struct Limits
{
    std::string file;
    rlim_t fileBytes = 0;
    rlim_t databaseBytes = 0;
    int databaseCopy = 0; // 0: every copy
} g_limits;

int g_databaseCopies = 0;

void Marker(const std::string& text)
{
    if (g_markerFd < 0)
        return;
    const std::string line = text + "\n";
    if (::write(g_markerFd, line.data(), line.size()) < 0)
        return;
    char ack = 0;
    if (g_ackFd >= 0)
    {
        while (::read(g_ackFd, &ack, 1) < 0 && errno == EINTR)
        {
        }
    }
}

// The write that crossed the file size limit: report and stop this thread here for good.
void OnFileSizeLimit(int)
{
    static const char text[] = "limit\n";
    if (::write(g_markerFd, text, sizeof text - 1) < 0)
        ::_exit(4);
    for (;;)
        ::pause();
}

void SetFileSizeLimit(rlim_t bytes)
{
    const rlimit limit{bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

void ClearFileSizeLimit()
{
    SetFileSizeLimit(RLIM_INFINITY);
}

std::string RelativePath(const updaterlib::PackageFile& file)
{
    return file.GetTargetDir().empty() ? file.GetFilePath() : file.GetTargetDir() + "/" + file.GetFilePath();
}

template <class Task> class HookedTask : public Task
{
public:
    using Task::Task;

    updaterlib::TaskError InstallImpl() override
    {
        const std::string relative = RelativePath(this->GetPackageFile());
        Marker("install-begin " + relative);
        const bool limited = relative == g_limits.file && g_limits.fileBytes > 0;
        if (limited)
            SetFileSizeLimit(g_limits.fileBytes);
        const updaterlib::TaskError error = Task::InstallImpl();
        if (limited)
            ClearFileSizeLimit();
        Marker("install-end " + relative);
        return error;
    }

    updaterlib::TaskError UninstallImpl() override
    {
        Marker("uninstall-begin " + RelativePath(this->GetPackageFile()));
        return Task::UninstallImpl();
    }

    // The removal of an old version that a new one replaces.
    updaterlib::TaskError SetAsideImpl() override
    {
        Marker("uninstall-begin " + RelativePath(this->GetPackageFile()));
        return Task::SetAsideImpl();
    }
};

template <class Factory> bool HookedCopyBack(Factory& factory)
{
    const std::string copy = std::to_string(++g_databaseCopies);
    Marker("db-copy-begin " + copy);
    if (g_limits.databaseBytes > 0 &&
        (g_limits.databaseCopy == 0 || g_limits.databaseCopy == g_databaseCopies))
        SetFileSizeLimit(g_limits.databaseBytes);
    const bool copied = factory.Factory::CopyDBfromTmp();
    ClearFileSizeLimit();
    Marker("db-copy-end " + copy);
    return copied;
}

class HookedCardFactory : public SDPackageTransactionFactory
{
public:
    using SDPackageTransactionFactory::SDPackageTransactionFactory;

    std::unique_ptr<updaterlib::PackageFileTask> _CreatePackageFileTask(updaterlib::PackageTask* task,
                                                                        const updaterlib::PackageFile& file) override
    {
        return std::make_unique<HookedTask<SDPackageFileTask>>(task, file, m_workDir, GetInstallPath(), m_changes);
    }
    bool CopyDBfromTmp() override { return HookedCopyBack<SDPackageTransactionFactory>(*this); }
};

class HookedDeviceFactory : public RapiPackageTransactionFactory
{
public:
    using RapiPackageTransactionFactory::RapiPackageTransactionFactory;

    std::unique_ptr<updaterlib::PackageFileTask> _CreatePackageFileTask(updaterlib::PackageTask* task,
                                                                        const updaterlib::PackageFile& file) override
    {
        return std::make_unique<HookedTask<RapiPackageFileTask>>(task, file, m_workDir, GetInstallPath(),
                                                                 GetConnector(), m_changes);
    }
    bool CopyDBfromTmp() override { return HookedCopyBack<RapiPackageTransactionFactory>(*this); }
};

bool WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// A mount namespace of the process's own (as a user namespace's root when not privileged), with a
// small file system on the folder.
bool MountSmallFileSystem(const std::string& folder, const std::string& bytes)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0)
    {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteFileText("/proc/self/setgroups", "deny");
        if (!WriteFileText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFileText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + bytes;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

std::map<std::string, std::string> ParseArguments(int argc, char** argv)
{
    std::map<std::string, std::string> arguments;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        arguments[argv[i]] = argv[i + 1];
    }
    return arguments;
}

void Report(const std::string& name, const std::string& value)
{
    Marker("report " + name + " " + value);
}

} // namespace

int main(int argc, char** argv)
{
    auto arguments = ParseArguments(argc, argv);
    const std::string root = arguments["--root"];
    if (root.empty() || arguments["--url"].empty())
    {
        std::fprintf(stderr, "usage: see the head of ReliabilityDriver.cpp\n");
        return 2;
    }
    g_markerFd = arguments.count("--marker-fd") ? std::atoi(arguments["--marker-fd"].c_str()) : -1;
    g_ackFd = arguments.count("--ack-fd") ? std::atoi(arguments["--ack-fd"].c_str()) : -1;
    g_limits.file = arguments["--limit-file"];
    g_limits.fileBytes = std::strtoull(arguments["--limit-bytes"].c_str(), nullptr, 10);
    g_limits.databaseBytes = std::strtoull(arguments["--limit-db"].c_str(), nullptr, 10);
    g_limits.databaseCopy = std::atoi(arguments["--limit-db-copy"].c_str());

    const std::string tmpfs = arguments["--tmpfs"];
    if (!tmpfs.empty())
    {
        const size_t equals = tmpfs.find('=');
        if (equals == std::string::npos || !MountSmallFileSystem(root + "/" + tmpfs.substr(0, equals), tmpfs.substr(equals + 1)))
        {
            Marker("no-tmpfs");
            return 3;
        }
    }
    struct sigaction action{};
    action.sa_handler = &OnFileSizeLimit;
    ::sigaction(SIGXFSZ, &action, nullptr);

    reliability::RigOptions options;
    options.root = root;
    options.device = arguments["--target"] == "device";
    options.catalogueUrl = arguments["--url"];
    options.limits.connectTimeoutMs = 20000;
    if (arguments.count("--cards"))
        options.cards = arguments["--cards"];
    reliability::ServiceRig rig(options);
    rig.SetFactoryMaker(
        [](const reliability::RigOptions& rigOptions, const std::string& work,
           const std::string& installPath) -> std::shared_ptr<WizardPackageTransactionFactory>
        {
            if (!rigOptions.device)
                return std::make_shared<HookedCardFactory>(work, installPath);
            auto factory = std::make_shared<HookedDeviceFactory>(work, installPath, nullptr);
            factory->SetConnectTimeout(10000);
            return factory;
        });
    if (!rig.Start())
    {
        Marker("start-failed");
        return 1;
    }
    Marker("ready");

    std::stringstream steps(arguments["--steps"]);
    std::string step;
    while (std::getline(steps, step, ','))
    {
        if (step == "sync")
            Marker("sync " + std::to_string(rig.Synchronize()));
        else if (step == "prepare")
            Marker("prepare " + std::to_string(rig.Prepare(rig.InstallChoice())));
        else if (step == "process")
            Marker("process " + std::to_string(rig.Process()));
        else if (step == "report")
        {
            // What a folder that vanishes with the process held at the end.
            Report("work-integrity", reliability::IntegrityCheck(rig.WorkDatabase()));
            Report("work-not-whole",
                   std::to_string(reliability::InstalledButNotWhole(rig.WorkDatabase(), rig.TargetFolder()).size()));
            // Downloads in the work folder, whole or not: their names end in "~".
            std::string downloads;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.WorkFolder()))
            {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && !name.empty() && name.back() == '~')
                    downloads += (downloads.empty() ? "" : ",") + name;
            }
            Report("work-downloads", downloads.empty() ? "none" : downloads);
        }
    }
    rig.Stop();
    Marker("exit");
    return 0;
}
