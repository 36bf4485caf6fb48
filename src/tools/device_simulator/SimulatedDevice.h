#pragma once

#include "libs/platform/Rapi.h"
#include "tools/device_simulator/AttributeTable.h"
#include "tools/device_simulator/DeviceConfig.h"
#include "tools/device_simulator/DevicePath.h"
#include "tools/device_simulator/HostDescriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tools::device_simulator
{

// The simulated device behind the exported remote API: the connection, the open handles and the
// agent processes. One instance per process, shared by every calling thread; each call holds the
// instance's lock for its whole run. The last error is kept per thread.
class SimulatedDevice
{
public:
    static SimulatedDevice& Instance();

    static std::uint32_t LastError();

    platform::rapi::HResult InitEx(platform::rapi::RapiInit* init);
    platform::rapi::HResult Uninit();
    platform::rapi::Handle CreateFile(const char16_t* fileName, std::uint32_t access,
                                      std::uint32_t disposition, std::uint32_t flagsAndAttributes);
    std::int32_t ReadFile(platform::rapi::Handle file, void* buffer, std::uint32_t toRead,
                          std::uint32_t* read);
    std::int32_t WriteFile(platform::rapi::Handle file, const void* buffer, std::uint32_t toWrite,
                           std::uint32_t* written);
    std::int32_t CloseHandle(platform::rapi::Handle object);
    std::uint32_t GetFileSize(platform::rapi::Handle file, std::uint32_t* sizeHigh);
    std::int32_t CreateDirectory(const char16_t* path);
    std::int32_t DeleteFile(const char16_t* fileName);
    // Renames a file or folder, its attributes with it; the new name must be free.
    std::int32_t MoveFile(const char16_t* existingFileName, const char16_t* newFileName);
    std::uint32_t GetFileAttributes(const char16_t* fileName);
    std::int32_t SetFileAttributes(const char16_t* fileName, std::uint32_t attributes);
    platform::rapi::Handle FindFirstFile(const char16_t* pattern, platform::rapi::FindData* findData);
    std::int32_t FindNextFile(platform::rapi::Handle search, platform::rapi::FindData* findData);
    std::int32_t FindClose(platform::rapi::Handle search);
    std::int32_t CreateProcess(const char16_t* applicationName, const char16_t* commandLine,
                               platform::rapi::ProcessInformation* processInformation);
    std::uint32_t GetSpecialFolderPath(std::int32_t folder, std::uint32_t bufferLength, char16_t* buffer);
    std::uint32_t CreateShortcut(const char16_t* shortcut, const char16_t* target);

private:
    struct OpenFile
    {
        HostDescriptor fd;
        bool canRead = false;
        bool canWrite = false;
        std::string relative;
    };
    struct Search
    {
        std::vector<platform::rapi::FindData> entries;
        size_t next = 0;
    };
    struct Process
    {
        pid_t pid = -1;
    };
    using Object = std::variant<OpenFile, Search, Process>;

    SimulatedDevice() = default;

    // Starts a call on a connected device: reaps ended agents, reads the configuration, counts the
    // call and applies the disconnect switch. False (with the last error set) when disconnected.
    // Any call but a write forgets the counted use of the storages (see m_usage).
    bool BeginCall(DeviceConfig& config, bool write = false);
    // Drops the connection: every open handle becomes invalid.
    void Drop();
    void ReapAgents();
    platform::rapi::Handle Add(Object object);
    template <typename T> T* Find(platform::rapi::Handle handle);
    // The attribute table of the configured root, kept from call to call.
    AttributeTable& Attributes(const DeviceConfig& config);
    std::uint32_t AttributesOf(const DeviceConfig& config, const ResolvedPath& path);
    // Applies the capacity, disk-full and disconnect rules to a write of size bytes at the file's
    // position; 0 when it may go ahead, else the error code.
    std::uint32_t CheckWrite(const DeviceConfig& config, const OpenFile& file, std::uint64_t size);
    // The checks a call on an existing file or folder starts with: connection, path, existence. Sets
    // the last error and gives false when one fails.
    bool BeginOnExisting(DeviceConfig& config, const char16_t* fileName, ResolvedPath& path);
    // The checks a read or a write starts with: connection, handle, access, buffer. Sets the last
    // error and gives null when one fails.
    OpenFile* BeginTransfer(DeviceConfig& config, platform::rapi::Handle file, bool bufferGiven, bool write);
    // After a rename: the wipe switch deletes its folder when the new name matches.
    void _WipeAfter(const DeviceConfig& config, const ResolvedPath& renamed);

    std::mutex m_mutex;
    bool m_connected = false;
    HostDescriptor m_initEvent;
    std::uint64_t m_calls = 0;
    std::uint64_t m_bytesMoved = 0;
    std::uint64_t m_bytesWritten = 0;
    std::uintptr_t m_nextHandle = 0x100;
    std::map<std::uintptr_t, Object> m_objects;
    std::vector<pid_t> m_agents;
    std::optional<AttributeTable> m_attributes;

    // The bytes a storage holds, counted by the first of a run of writes and followed by what the
    // writes after it added, so that a file copied in many chunks is not counted over for each one.
    // Any other call may change what a storage holds and forgets the count.
    struct Usage
    {
        std::string root;
        int storage = -1;
        std::uint64_t bytes = 0;
    };
    std::optional<Usage> m_usage;
};

} // namespace tools::device_simulator
