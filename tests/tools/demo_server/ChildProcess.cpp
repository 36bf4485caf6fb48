/*
 * Starts a program of the build as a child process, with its standard output on a pipe. It uses
 * posix_spawn, or fork when a private mount is asked for, because then namespace and mount steps
 * must run in the child before execve. The child's environment is the test's own, read from
 * environ, with the given variables set or removed. ReadLine and ReadRest read the pipe. Wait
 * reaps the child once and keeps its exit code, so Stop, Kill and the destructor can all end in
 * it. DemoServerProcess takes its URL from the server's first output line.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace demo_server_test
{

namespace
{

// The functions below run in the child between fork and exec: system calls only, no allocation.

bool WriteText(const char* path, const char* text, size_t size, int flags = 0)
{
    // O_CLOEXEC keeps the file out of the program execve starts. The mode only matters when
    // `flags` brings O_CREAT.
    const int file = ::open(path, O_WRONLY | O_CLOEXEC | flags, 0644);
    if (file < 0)
        return false;
    // A short write counts as a failure.
    const bool written = ::write(file, text, size) == static_cast<ssize_t>(size);
    ::close(file);
    return written;
}

bool WriteText(const char* path, const char* text)
{
    return WriteText(path, text, std::strlen(text));
}

// A mount namespace of the child's own (as a user namespace's root when it is not privileged) with
// the file system on the folder.
bool EnterPrivateMount(const PrivateMount& mount, const char* uidMap, const char* gidMap)
{
    // A mount namespace alone works for a privileged process. Otherwise a new user namespace comes
    // with it, where the child is root mapped onto the test's own ids.
    if (::unshare(CLONE_NEWNS) != 0)
    {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel requires setgroups to be denied before an unprivileged process may write
        // gid_map; the result is not checked.
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", uidMap) || !WriteText("/proc/self/gid_map", gidMap))
            return false;
    }
    // Making every mount below "/" private first keeps the tmpfs from propagating out of the
    // child's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", mount.folder.c_str(), "tmpfs", mount.readOnly ? MS_RDONLY : 0,
                   mount.options.c_str()) == 0;
}

// Writes the mount's files (`paths`: their full paths) into the file system.
bool WriteMountFiles(const PrivateMount& mount, const std::vector<std::string>& paths)
{
    // `paths` was built in the order of mount.files, so index i pairs a path with its content.
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::string& content = mount.files[i].second;
        if (!WriteText(paths[i].c_str(), content.data(), content.size(), O_CREAT | O_TRUNC))
            return false;
    }
    return true;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const Environment& environment, const PrivateMount* mount)
{
    // A map lets the given variables replace inherited ones by name. Entries without '=' are
    // dropped.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment)
    {
        // A variable with no value is removed from the child's environment.
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables)
        envText.push_back(name + "=" + value);
    // envp and argv point into envText and args, which live until the constructor returns and so
    // outlive the spawn or the fork.
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string path = std::string(TV_BINARY_DIR) + "/bin/" + program;
    std::vector<std::string> args = {path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
    {
        ADD_FAILURE() << "pipe";
        return;
    }
    if (mount != nullptr)
    {
        // Maps id 0 inside the user namespace onto the test's uid and gid, one id each. These
        // strings are built before the fork because the child must not allocate.
        const std::string uidMap = "0 " + std::to_string(::getuid()) + " 1";
        const std::string gidMap = "0 " + std::to_string(::getgid()) + " 1";
        std::vector<std::string> paths;
        for (const auto& [name, content] : mount->files)
            paths.push_back(mount->folder + "/" + name);
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            if (!EnterPrivateMount(*mount, uidMap.c_str(), gidMap.c_str()))
            {
                static const char kSaid[] = "no-private-mount\n";
                // sizeof counts the terminating NUL, which is not written.
                [[maybe_unused]] const ssize_t said = ::write(STDOUT_FILENO, kSaid, sizeof kSaid - 1);
                ::_exit(kNoPrivateMount);
            }
            if (!WriteMountFiles(*mount, paths))
            {
                static const char kSaid[] = "the files of the private mount could not be written\n";
                [[maybe_unused]] const ssize_t said = ::write(STDOUT_FILENO, kSaid, sizeof kSaid - 1);
                ::_exit(127);
            }
            ::execve(path.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        // After a failed fork, m_pid is negative, so Started is false and Wait returns -1 without
        // waiting.
        if (m_pid < 0)
            ADD_FAILURE() << "cannot start " << path;
        ::close(out[1]);
        // With the parent's write end closed, reads return end of file once the child closes its
        // output.
        m_output = out[0];
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // Resetting m_pid makes Started false and Wait return the stored -1.
    if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    {
        m_pid = -1;
        ADD_FAILURE() << "cannot start " << path;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    m_output = out[0];
}

ChildProcess::~ChildProcess()
{
    Stop();
    if (m_output >= 0)
        ::close(m_output);
}

std::string ChildProcess::ReadLine()
{
    std::string line;
    char c = 0;
    // Reads one byte at a time so nothing past the newline is consumed, leaving it for the next
    // read. An empty line, the end of the output and a read error all give "".
    while (m_output >= 0 && ::read(m_output, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

std::string ChildProcess::ReadRest()
{
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    // Stops when read returns 0, which happens once every writer has closed the pipe, or on an
    // error.
    while (m_output >= 0 && (got = ::read(m_output, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

int ChildProcess::Wait()
{
    // A child already reaped, or never started, is not waited for again; its kept code is
    // returned.
    if (m_pid <= 0)
        return m_exitCode;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    // A child ended by a signal gives -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_exitCode;
}

int ChildProcess::Stop()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    return Wait();
}

void ChildProcess::Kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    Wait();
}

DemoServerProcess::DemoServerProcess(const std::string& folder, const std::string& log)
    : m_process("demo_server", {"--root", folder, "--generate", "--log", log})
{
    m_banner = m_process.ReadLine();
    const std::string marker = "http://127.0.0.1:";
    const size_t at = m_banner.find(marker);
    if (at != std::string::npos)
        m_url = m_banner.substr(at, m_banner.find('/', at + marker.size()) - at);
}

} // namespace demo_server_test
