#pragma once

// The real wizard run from a benchmark: its headless page driver (demo_driver) and the demo update
// server, each in a process of its own, over a temporary folder that holds the repository, the
// wizard's work folder and settings, a card folder and a simulated device. The driver prints
// "demo: mark <stage> <seconds>" (the steady clock) as each stage begins; the marks give the stages'
// times.
//
// TV_WIZARD_PREFIX, when set, is put before the driver's command line (for example "perf record -g -o
// FILE"), to see where a run of the wizard spends its time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tv::bench
{

namespace fs = std::filesystem;

// The steady clock in seconds, as the driver's marks give it.
inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program to its end; its exit status (128 + signal when killed). Standard output goes to
// `output` when given, else to /dev/null.
inline int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr)
    {
        if (::pipe(pipeFds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr)
    {
        ::close(pipeFds[1]);
        char chunk[4096];
        ssize_t n = 0;
        while (rc == 0 && (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
            output->append(chunk, static_cast<size_t>(n));
        ::close(pipeFds[0]);
    }
    if (rc != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline void FreshFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.good())
        throw std::runtime_error("cannot write " + path.string());
}

// A fresh folder below $TMPDIR (default /tmp), removed with everything in it at the end.
class TempRoot
{
public:
    explicit TempRoot(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempRoot()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The demo server of the build's program folder over a repository folder, in its own process; stopped
// at the end.
class DemoServerProcess
{
public:
    DemoServerProcess(const std::string& binDir, const fs::path& repository)
    {
        const fs::path portFile = repository.parent_path() / "server.port";
        fs::remove(portFile);
        std::vector<std::string> arguments = {binDir + "/demo_server",
                                              "--root",
                                              repository.string(),
                                              "--port-file",
                                              portFile.string(),
                                              "--log",
                                              (repository.parent_path() / "server.log").string()};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the demo server");
        for (int i = 0; i < 600 && m_port.empty(); ++i)
        {
            std::ifstream in(portFile);
            std::getline(in, m_port);
            if (m_port.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_port.empty())
            throw std::runtime_error("the demo server did not start");
    }
    ~DemoServerProcess()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    DemoServerProcess(const DemoServerProcess&) = delete;
    DemoServerProcess& operator=(const DemoServerProcess&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + m_port; }

private:
    pid_t m_pid = 0;
    std::string m_port;
};

// The wizard's surroundings below a root folder: its configuration (the registry stand-in with the
// work folder and English texts), the card folder and the simulated device, named by the environment.
inline void UseWizardFolders(const fs::path& root)
{
    for (const char* sub : {"config/Corvanta", "work", "card", "device"})
        fs::create_directories(root / sub);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("TARVESSA_DRIVES", (root / "card").c_str(), 1);
    ::setenv("TARVESSA_DEVICE_ROOT", (root / "device").c_str(), 1);
    ::setenv("TARVESSA_DEVICE_CARDS", "Storage Card=4294967296", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
}

// Before a run: a fresh work folder with settings that name the catalogue, an empty card folder and
// device, and the previous run's written data on the disk, so no run pays for another's.
inline void PrepareWizardRun(const fs::path& root, const std::string& catalogueUrl)
{
    FreshFolder(root / "work");
    FreshFolder(root / "card");
    FreshFolder(root / "device");
    WriteText(root / "config/Corvanta/TarvessaWizard.ini",
              "[Settings]\nTempDir=" + (root / "work").string() + "\nLanguage=1033\n");
    WriteText(root / "work/Tarvessa.ini", "[Updater]\nPackagesUrl=" + catalogueUrl + "\n");
    ::sync();
}

// The driver's command line: TV_WIZARD_PREFIX's words, the driver, its arguments.
inline std::vector<std::string> DriverCommand(const std::string& binDir,
                                              const std::vector<std::string>& arguments)
{
    std::vector<std::string> command;
    if (const char* prefix = std::getenv("TV_WIZARD_PREFIX"))
    {
        std::istringstream words(prefix);
        for (std::string word; words >> word;)
            command.push_back(word);
    }
    command.push_back(binDir + "/demo_driver");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The driver's marks in the order printed: each stage with the second it began.
inline std::vector<std::pair<std::string, double>> ParseMarks(const std::string& output)
{
    std::vector<std::pair<std::string, double>> marks;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string demo, mark, stage;
        double time = 0;
        if (words >> demo >> mark >> stage >> time && mark == "mark")
            marks.emplace_back(stage, time);
    }
    return marks;
}

} // namespace tv::bench
