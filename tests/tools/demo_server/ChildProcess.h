#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demo_server_test
{

// A file system that only the child sees: mounted ("tmpfs" with the mount options) on an existing
// folder in a mount namespace of the child's own before its program starts, gone when it ends. The
// files (names below the folder, and their contents) are written into a writable one before the
// program starts.
struct PrivateMount
{
    std::string folder;
    std::string options;
    bool readOnly = false;
    std::vector<std::pair<std::string, std::string>> files{};
};

// A program of the build started by a test, with its standard output on a pipe that the test reads.
// The destructor stops a program still running with SIGTERM and waits for it.
class ChildProcess
{
public:
    // The exit code of a child whose private mount could not be made here (no namespaces); it says
    // "no-private-mount" on its output.
    static constexpr int kNoPrivateMount = 125;

    // Variables to set in the child's environment, or to remove (no value).
    using Environment = std::map<std::string, std::optional<std::string>>;

    // Starts TV_BINARY_DIR/bin/<program> with the arguments; `environment` changes the test's own
    // environment for it.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const Environment& environment = {}, const PrivateMount* mount = nullptr);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // The next line of its output without the newline; empty at the end of the output.
    std::string ReadLine();
    // Everything it writes until it ends.
    std::string ReadRest();
    // Waits for the end; the exit code, or -1 when it did not exit normally.
    int Wait();
    // Stops it with SIGTERM and waits; the exit code as Wait gives it.
    int Stop();
    // Kills it (SIGKILL: it can do nothing more) and waits.
    void Kill();

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_exitCode = -1;
};

// The demo server over `folder` with the demo repository generated into it and its requests logged
// to `log`; Url() is "http://127.0.0.1:<port>", empty when it did not say where it listens.
class DemoServerProcess
{
public:
    DemoServerProcess(const std::string& folder, const std::string& log);

    const std::string& Url() const { return m_url; }
    const std::string& Banner() const { return m_banner; }
    int Stop() { return m_process.Stop(); }

private:
    ChildProcess m_process;
    std::string m_banner;
    std::string m_url;
};

} // namespace demo_server_test
