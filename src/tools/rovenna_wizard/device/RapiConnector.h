#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A connection to the device over the process-wide table of the device library's entry points
// (RapiTable). Device paths are UTF-8 with '\' or '/' as separators; they are handed to the library
// as UTF-16. A connector lives on one thread; the device transaction factory and its file tasks
// share one through a shared pointer and use it from one thread at a time.
class RapiConnector
{
public:
    // Called after each chunk of a copy with the name the copy reports (see each copy), the bytes of
    // this chunk, the bytes done so far, the file's size, a value that is always 0, and the caller's
    // context. Returning false cancels the copy.
    using ProgressFn = bool (*)(const char16_t* name, std::uint64_t chunk, std::uint64_t done,
                                std::uint64_t total, std::uint64_t reserved, void* context);

    // Results of CopyFileToDevice.
    static constexpr int kCopied = 1;
    static constexpr int kNotConnected = 2;
    static constexpr int kSourceUnreadable = 3; // the PC file cannot be opened or read
    static constexpr int kCreateFailed = 4;     // the device file cannot be created
    static constexpr int kWriteFailed = 6;      // a write failed or wrote less than asked
    static constexpr int kCancelled = 7;

    // Results of RunAgent.
    static constexpr int kAgentFinished = 1;
    static constexpr int kAgentNotConnected = 2;
    static constexpr int kAgentNotStarted = 8;
    static constexpr int kAgentTimedOut = 9;
    static constexpr int kAgentCancelled = 10; // the user stopped waiting

    // How the wizard waits for the agent: RunAgent polls every pollMs until the agent is done or
    // limitMs have passed; the runs of one question (DeviceAgent::GetMountPoints) wait totalLimitMs
    // in all. The agent of a healthy device answers within a second: a user is not kept waiting for
    // a hung one for minutes. keepWaiting, when set, is called at every poll on the waiting thread: it
    // keeps the windows alive and returns false when the user gives up.
    struct AgentTimeouts
    {
        int pollMs = 50;
        int limitMs = 10000;
        int totalLimitMs = 30000;
        std::function<bool()> keepWaiting;
    };

    static constexpr int kDefaultConnectTimeoutMs = 500;

    // The agent's files in the device's root folder.
    static constexpr const char* kAgentRunningFlag = "\\rov_agent_running.flg";
    static constexpr const char* kAgentReply = "\\rov_agent_output.dta";
    // Replies longer than this are refused as unreadable.
    static constexpr std::uint64_t kMaxAgentReplyBytes = 1u << 20;

    // Binds the table (RapiTable::Load) and tells whether the library counts as loaded.
    static bool LoadRapi();
    static bool IsRapiLoaded();

    // Attributes of a device path without a connector of one's own (the device must be connected
    // by some connector); INVALID_FILE_ATTRIBUTES when unknown.
    static std::uint32_t QueryAttributes(const std::string& devicePath);

    // Initialises the connection and waits for it at most the connect time-out. Sets the connected
    // flag from the outcome; a failed or timed-out initialisation is undone.
    bool Connect();
    bool IsConnected() const { return m_connected; }
    void SetConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

    // Copies a PC file to the device in chunks of 64 KiB, creating the destination's folders. The
    // progress name is the destination's folder. The copy ends read-only on the device, except a
    // source whose path contains "cvars.bin". A failed or cancelled copy deletes its partial
    // destination. Returns one of the copy results above.
    int CopyFileToDevice(const std::string& pcSource, const std::string& deviceDestination,
                         ProgressFn progress, void* context);

    // Copies a device file to the PC in chunks of 64 KiB. The PC file is created only once the
    // device file is open; a failed read, a short write or a cancel removes it. The progress name is
    // the device path.
    bool CopyFileFromDevice(const std::string& pcDestination, const std::string& deviceSource,
                            ProgressFn progress, void* context);

    // The names of the files in a device folder (sub-folders left out), in the device's order.
    std::vector<std::string> ListDirectory(const std::string& deviceFolder) const;

    // Single device file operations; false (or INVALID_FILE_ATTRIBUTES) when not connected.
    std::uint32_t GetFileAttributes(const std::string& devicePath) const;
    bool SetFileAttributes(const std::string& devicePath, std::uint32_t attributes) const;
    bool DeleteFile(const std::string& devicePath) const;
    // Whether the device library renames files (its optional rename is bound).
    static bool CanMoveFiles();
    // Puts a device file in place of another, replacing it (also a read-only one); false when the
    // rename fails or the library has none.
    bool ReplaceFile(const std::string& from, const std::string& to) const;
    // Renames a device file onto a free name: an existing destination is left as it is and the call
    // fails. False too when the library has no rename.
    bool MoveFile(const std::string& from, const std::string& to) const;
    bool CreateDirectory(const std::string& devicePath) const;
    // Creates the folders above a device path that are missing; what cannot be made shows in the
    // call that needs them.
    void CreateParentFolders(const std::string& devicePath) const;
    bool FileExists(const std::string& devicePath) const;

    // Creates (or replaces) a device file with the bytes given; a failed or short write deletes it.
    // With onlyNew an existing file is left as it is and the call fails.
    bool WriteFile(const std::string& devicePath, const void* data, std::uint64_t size,
                   bool onlyNew = false) const;
    // The bytes of a device file; nothing when not connected, when it cannot be read or when it holds
    // more than maxBytes.
    std::optional<std::string> ReadFile(const std::string& devicePath, std::uint64_t maxBytes) const;

    // Removes an old agent reply, starts the program on the device with the command line and waits
    // until the agent has finished (its running flag is gone and its reply exists), at most the
    // time-outs' limitMs, or until keepWaiting says no more. Returns one of the agent run results above.
    int RunAgent(const std::string& program, const std::string& commandLine, const AgentTimeouts& timeouts);

    // The agent's reply as UTF-8; nothing when not connected, when there is no reply or when it is
    // too long.
    std::optional<std::string> ReadAgentOutput() const;

private:
    bool m_connected = false;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
};
