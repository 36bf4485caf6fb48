/*
 * Simulates one device for the process by serving the device library's file, search and process
 * calls from a host folder named in the device configuration. InitEx establishes the connection.
 * Every later call then passes through BeginCall, which re-reads the configuration, counts calls
 * and fails with "not connected" until the next successful InitEx. Handles are keys into one map
 * of open files, searches and processes, and the whole map goes whenever the connection drops. One
 * mutex serialises the calls, while error codes are kept per thread.
 */
#include "tools/device_simulator/SimulatedDevice.h"

#include "libs/platform/FindFile.h"

#include "tools/device_simulator/AgentLauncher.h"
#include "tools/device_simulator/DeviceErrors.h"
#include "tools/device_simulator/DeviceText.h"
#include "tools/device_simulator/StorageSpace.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tools::device_simulator
{

using namespace platform::rapi;

namespace
{

// Kept per thread, so a call on one thread cannot overwrite the error another thread is about to
// read.
thread_local std::uint32_t t_lastError = 0;

void SetError(std::uint32_t error)
{
    t_lastError = error;
}

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDifference = 11644473600ull;

// Converts to 100-nanosecond ticks counted from 1601. Host time 0 becomes 11644473600 × 10^7
// ticks, and times before 1970 are reported as 0.
std::uint64_t ToDeviceTime(const timespec& time)
{
    if (time.tv_sec < 0)
    {
        return 0;
    }
    return (static_cast<std::uint64_t>(time.tv_sec) + kEpochDifference) * 10000000ull +
           static_cast<std::uint64_t>(time.tv_nsec) / 100;
}

// An unknown folder id gives null, and the caller reports ERROR_INVALID_PARAMETER for it.
const char* SpecialFolder(std::int32_t folder)
{
    switch (folder)
    {
    case CSIDL_PROGRAMS:
        return "\\Windows\\Start Menu\\Programs";
    case CSIDL_PERSONAL:
        return "\\My Documents";
    case CSIDL_STARTUP:
        return "\\Windows\\StartUp";
    case CSIDL_DESKTOPDIRECTORY:
        return "\\Windows\\Desktop";
    case CSIDL_FONTS:
        return "\\Windows\\Fonts";
    case CSIDL_PROGRAM_FILES:
        return "\\Program Files";
    default:
        return nullptr;
    }
}

} // namespace

// A function-local static, so every export in the process shares this one device.
SimulatedDevice& SimulatedDevice::Instance()
{
    static SimulatedDevice device;
    return device;
}

std::uint32_t SimulatedDevice::LastError()
{
    return t_lastError;
}

HResult SimulatedDevice::InitEx(RapiInit* init)
{
    std::lock_guard lock(m_mutex);
    // Children that have exited are reaped first, so they are not left as zombies.
    ReapAgents();
    // The previous event is closed before anything else. A caller that fails the size check gets
    // no event.
    m_initEvent.Reset();
    if (init == nullptr || init->size < sizeof(RapiInit))
    {
        return E_FAIL;
    }
    // Any failure below means the device is gone: its connection and handles go with it. A
    // successful initialisation on a connected device keeps both, so other threads' open files
    // survive another connection test.
    const bool wasConnected = m_connected;
    m_connected = false;
    init->initEvent = -1;
    init->initResult = E_FAIL;
    const DeviceConfig config = ReadDeviceConfig();
    // The Fail fault returns an error with no event at all. Timeout returns success with an event
    // that is never signalled. Refuse, or a missing root, signals the event with E_FAIL as the
    // result.
    if (config.connectFault == ConnectFault::Fail)
    {
        Drop();
        return E_FAIL;
    }
    m_initEvent = HostDescriptor(::eventfd(0, EFD_CLOEXEC));
    if (m_initEvent.Get() < 0)
    {
        Drop();
        return E_FAIL;
    }
    init->initEvent = m_initEvent.Get();
    if (config.connectFault == ConnectFault::Timeout)
    {
        Drop();
        return S_OK;
    }
    struct stat info
    {
    };
    const bool rootReady =
        !config.root.empty() && ::stat(config.root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (rootReady && config.connectFault != ConnectFault::Refuse)
    {
        // Each configured card folder is created on connect, which lets it show up in listings as
        // the root folder.
        for (const CardConfig& card : config.cards)
        {
            const auto name = Utf8ToUtf16(card.folder);
            ResolvedPath resolved;
            if (name && ResolveDevicePath(config.root, name->c_str(), false, resolved) == 0 &&
                !resolved.exists)
            {
                ::mkdir(resolved.host.c_str(), 0755);
            }
        }
        // Handles and counters are reset only on a fresh connection. A repeated successful InitEx
        // keeps both.
        if (!wasConnected)
        {
            m_objects.clear();
            m_calls = 0;
            m_bytesMoved = 0;
            m_bytesWritten = 0;
        }
        m_connected = true;
        init->initResult = S_OK;
    }
    else
    {
        Drop();
    }
    // eventfd takes an 8-byte counter. Adding 1 makes the event readable, which tells the waiting
    // caller that initResult is final.
    const std::uint64_t signal = 1;
    if (::write(m_initEvent.Get(), &signal, sizeof signal) != sizeof signal)
    {
        Drop();
        return E_FAIL;
    }
    return S_OK;
}

HResult SimulatedDevice::Uninit()
{
    std::lock_guard lock(m_mutex);
    Drop();
    m_initEvent.Reset();
    return S_OK;
}

// When write is false, the cached storage usage is dropped, so the next write measures it afresh.
// The configuration is re-read on every call, so the fault settings can change between calls.
bool SimulatedDevice::BeginCall(DeviceConfig& config, bool write)
{
    if (!write)
    {
        m_usage.reset();
    }
    ReapAgents();
    if (!m_connected)
    {
        SetError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    config = ReadDeviceConfig();
    ++m_calls;
    // Calls are counted only while connected. With a limit of 3, calls 1 to 3 succeed, and call 4
    // drops the connection.
    if (config.disconnectAfterCalls && m_calls > *config.disconnectAfterCalls)
    {
        Drop();
        SetError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    return true;
}

void SimulatedDevice::Drop()
{
    m_connected = false;
    // Clearing the map closes every host descriptor and discards every search, so old handles then
    // fail as invalid.
    m_objects.clear();
}

void SimulatedDevice::ReapAgents()
{
    std::erase_if(m_agents, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Handles are serial numbers cast to pointers. A number is not handed out again while the process
// runs, so a stale handle cannot point to a newer object.
Handle SimulatedDevice::Add(Object object)
{
    const std::uintptr_t id = m_nextHandle++;
    m_objects.emplace(id, std::move(object));
    return reinterpret_cast<Handle>(id);
}

template <typename T> T* SimulatedDevice::Find(Handle handle)
{
    const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // Gives null both for an unknown handle and for one that holds another kind of object. For
    // example, a search handle passed to ReadFile ends in ERROR_INVALID_HANDLE.
    return it == m_objects.end() ? nullptr : std::get_if<T>(&it->second);
}

AttributeTable& SimulatedDevice::Attributes(const DeviceConfig& config)
{
    // The table is rebuilt whenever the configured root changes between calls.
    if (!m_attributes || m_attributes->Root() != config.root)
    {
        m_attributes.emplace(config.root);
    }
    return *m_attributes;
}

std::uint32_t SimulatedDevice::AttributesOf(const DeviceConfig& config, const ResolvedPath& path)
{
    // An empty relative path is the device root, which is always a directory.
    if (path.relative.empty())
    {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    std::uint32_t attributes = Attributes(config).Get(path.relative);
    if (path.isDirectory)
    {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    // A file with no stored attributes reports FILE_ATTRIBUTE_NORMAL, never 0.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

Handle SimulatedDevice::CreateFile(const char16_t* fileName, std::uint32_t access, std::uint32_t disposition,
                                   std::uint32_t flagsAndAttributes)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath path;
    if (const std::uint32_t error = ResolveDevicePath(config.root, fileName, false, path); error != 0)
    {
        SetError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (path.relative.empty() || path.isDirectory)
    {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool canRead = (access & GENERIC_READ) != 0;
    const bool canWrite = (access & GENERIC_WRITE) != 0;
    // The simulated disconnect fires only on a writing open whose file name matches the configured
    // wildcard. A read-only open of the same file goes ahead.
    if (canWrite && !config.disconnectAtName.empty() &&
        platform::MatchWildcard(config.disconnectAtName,
                                std::filesystem::path(path.relative).filename().string()))
    {
        Drop();
        SetError(ERROR_DEVICE_NOT_CONNECTED);
        return INVALID_HANDLE_VALUE;
    }
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    bool creates = false;
    switch (disposition)
    {
    case CREATE_NEW:
        if (path.exists)
        {
            SetError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_CREAT | O_EXCL;
        creates = true;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        creates = true;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        // Attributes are stored only when the open actually creates the file. For OPEN_ALWAYS that
        // is true only if the file was missing.
        creates = !path.exists;
        break;
    case TRUNCATE_EXISTING:
        if (!canWrite)
        {
            SetError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!path.exists && (flags & O_CREAT) == 0)
    {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A read-only file can be neither opened for writing nor replaced or truncated.
    if (path.exists && (canWrite || (flags & O_TRUNC) != 0) &&
        (AttributesOf(config, path) & FILE_ATTRIBUTE_READONLY) != 0)
    {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    flags |= canRead && canWrite ? O_RDWR : (canWrite ? O_WRONLY : O_RDONLY);
    HostDescriptor fd(::open(path.host.c_str(), flags, 0644));
    if (fd.Get() < 0)
    {
        SetError(platform::WindowsErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // If this fails, fd goes out of scope and closes, and no handle is returned.
    if (creates && !Attributes(config).Set(path.relative, flagsAndAttributes & AttributeTable::kStoredMask))
    {
        SetError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const Handle handle = Add(OpenFile{std::move(fd), canRead, canWrite, path.relative});
    // On success the error still tells whether an existing file was opened or replaced, with
    // ERROR_ALREADY_EXISTS, or a new one was made.
    SetError(path.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                 ? ERROR_ALREADY_EXISTS
                 : ERROR_SUCCESS);
    return handle;
}

// Checks shared by reads and writes, in this order: connection, handle kind, access mode, then
// buffer. bufferGiven allows a null buffer only for a zero-byte transfer.
SimulatedDevice::OpenFile* SimulatedDevice::BeginTransfer(DeviceConfig& config, Handle file, bool bufferGiven,
                                                          bool write)
{
    if (!BeginCall(config, write))
    {
        return nullptr;
    }
    OpenFile* open = Find<OpenFile>(file);
    if (open == nullptr)
    {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!(write ? open->canWrite : open->canRead))
    {
        SetError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!bufferGiven)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return open;
}

std::int32_t SimulatedDevice::ReadFile(Handle file, void* buffer, std::uint32_t toRead, std::uint32_t* read)
{
    std::lock_guard lock(m_mutex);
    if (read != nullptr)
    {
        *read = 0;
    }
    DeviceConfig config;
    OpenFile* open = BeginTransfer(config, file, buffer != nullptr || toRead == 0, false);
    if (open == nullptr)
    {
        return 0;
    }
    std::uint32_t done = 0;
    // Keeps reading until the request is filled or the end of the file is reached. A short result
    // therefore means the end of the file.
    while (done < toRead)
    {
        const ssize_t n = ::read(open->fd.Get(), static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0)
        {
            SetError(platform::WindowsErrorFromErrno(errno));
            return 0;
        }
        if (n == 0)
        {
            break;
        }
        done += static_cast<std::uint32_t>(n);
    }
    // The limit is checked after the read. When 90 bytes have already moved and the limit is 100,
    // a read of 20 is dropped and reports no bytes, although the file position has advanced.
    if (config.disconnectAfterBytes && m_bytesMoved + done > *config.disconnectAfterBytes)
    {
        Drop();
        SetError(ERROR_DEVICE_NOT_CONNECTED);
        return 0;
    }
    m_bytesMoved += done;
    if (read != nullptr)
    {
        *read = done;
    }
    return 1;
}

// Runs before any byte is written. The checks come in this order: the disconnect limit, the
// full-after limit, then the capacity of the storage holding the file. A negative storage index
// selects the root capacity.
std::uint32_t SimulatedDevice::CheckWrite(const DeviceConfig& config, const OpenFile& file,
                                          std::uint64_t size)
{
    if (config.disconnectAfterBytes && m_bytesMoved + size > *config.disconnectAfterBytes)
    {
        Drop();
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    if (config.fullAfterBytes && m_bytesWritten + size > *config.fullAfterBytes)
    {
        return ERROR_DISK_FULL;
    }
    const int storage = StorageOf(config, file.relative);
    const std::optional<std::uint64_t> capacity =
        storage < 0 ? config.rootCapacity
                    : std::optional(config.cards[static_cast<size_t>(storage)].capacity);
    if (!capacity || size == 0)
    {
        return ERROR_SUCCESS;
    }
    struct stat info
    {
    };
    const off_t position = ::lseek(file.fd.Get(), 0, SEEK_CUR);
    if (position < 0 || ::fstat(file.fd.Get(), &info) != 0)
    {
        return platform::WindowsErrorFromErrno(errno);
    }
    const std::uint64_t end = static_cast<std::uint64_t>(position) + size;
    const std::uint64_t current = static_cast<std::uint64_t>(info.st_size);
    // Only bytes past the current end use space. When writing 20 bytes at position 10 of a 15-byte
    // file, the end is 30 and the growth is 15.
    const std::uint64_t growth = end > current ? end - current : 0;
    // The usage is measured on the host only when the cache is empty or was taken for another root
    // or storage.
    if (!m_usage || m_usage->root != config.root || m_usage->storage != storage)
    {
        m_usage = Usage{config.root, storage, UsedBytes(config, storage).value_or(0)};
    }
    if (m_usage->bytes + growth > *capacity)
    {
        return ERROR_DISK_FULL;
    }
    // Counted as written; a write that ends short makes the next write count afresh.
    m_usage->bytes += growth;
    return ERROR_SUCCESS;
}

std::int32_t SimulatedDevice::WriteFile(Handle file, const void* buffer, std::uint32_t toWrite,
                                        std::uint32_t* written)
{
    std::lock_guard lock(m_mutex);
    if (written != nullptr)
    {
        *written = 0;
    }
    DeviceConfig config;
    OpenFile* open = BeginTransfer(config, file, buffer != nullptr || toWrite == 0, true);
    if (open == nullptr)
    {
        return 0;
    }
    if (const std::uint32_t error = CheckWrite(config, *open, toWrite); error != 0)
    {
        SetError(error);
        return 0;
    }
    size_t done = 0;
    const bool ok = WriteAll(open->fd.Get(), static_cast<const char*>(buffer), toWrite, done);
    // errno is saved right away, because the bookkeeping below could change it.
    const int writeErrno = errno;
    // A partial write still counts its bytes toward both limits.
    m_bytesMoved += done;
    m_bytesWritten += done;
    if (written != nullptr)
    {
        *written = static_cast<std::uint32_t>(done);
    }
    if (!ok)
    {
        // After a short write the cached usage no longer matches the disk, so it is dropped.
        m_usage.reset();
        SetError(platform::WindowsErrorFromErrno(writeErrno));
        return 0;
    }
    return 1;
}

std::int32_t SimulatedDevice::CloseHandle(Handle object)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return 0;
    }
    // Searches may be closed here too, since a caller may bind no separate search close.
    if (m_objects.erase(reinterpret_cast<std::uintptr_t>(object)) == 0)
    {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

std::uint32_t SimulatedDevice::GetFileSize(Handle file, std::uint32_t* sizeHigh)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return INVALID_FILE_SIZE;
    }
    const OpenFile* open = Find<OpenFile>(file);
    if (open == nullptr)
    {
        SetError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat info
    {
    };
    if (::fstat(open->fd.Get(), &info) != 0)
    {
        SetError(platform::WindowsErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (sizeHigh != nullptr)
    {
        *sizeHigh = static_cast<std::uint32_t>(size >> 32);
    }
    // The error is cleared on success, so a caller can tell a real low part of 0xFFFFFFFF from
    // INVALID_FILE_SIZE.
    SetError(ERROR_SUCCESS);
    return static_cast<std::uint32_t>(size);
}

std::int32_t SimulatedDevice::CreateDirectory(const char16_t* pathName)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return 0;
    }
    ResolvedPath path;
    if (const std::uint32_t error = ResolveDevicePath(config.root, pathName, false, path); error != 0)
    {
        SetError(error);
        return 0;
    }
    // An existing file of the same name also blocks the directory, not only an existing directory.
    if (path.exists)
    {
        SetError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    if (::mkdir(path.host.c_str(), 0755) != 0)
    {
        SetError(platform::WindowsErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

// Shared start of the calls that need an existing path. It fails with ERROR_FILE_NOT_FOUND once
// the path resolves but does not exist.
bool SimulatedDevice::BeginOnExisting(DeviceConfig& config, const char16_t* fileName, ResolvedPath& path)
{
    if (!BeginCall(config))
    {
        return false;
    }
    if (const std::uint32_t error = ResolveDevicePath(config.root, fileName, false, path); error != 0)
    {
        SetError(error);
        return false;
    }
    if (!path.exists)
    {
        SetError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

std::int32_t SimulatedDevice::DeleteFile(const char16_t* fileName)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    ResolvedPath path;
    if (!BeginOnExisting(config, fileName, path))
    {
        return 0;
    }
    if (path.isDirectory || (AttributesOf(config, path) & FILE_ATTRIBUTE_READONLY) != 0)
    {
        SetError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (::unlink(path.host.c_str()) != 0)
    {
        SetError(platform::WindowsErrorFromErrno(errno));
        return 0;
    }
    // Clears any stored attributes, so a new file with the same name starts without them.
    Attributes(config).Set(path.relative, 0);
    return 1;
}

std::int32_t SimulatedDevice::MoveFile(const char16_t* existingFileName, const char16_t* newFileName)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    ResolvedPath from;
    if (!BeginOnExisting(config, existingFileName, from))
    {
        return 0;
    }
    ResolvedPath to;
    if (const std::uint32_t error = ResolveDevicePath(config.root, newFileName, false, to); error != 0)
    {
        SetError(error);
        return 0;
    }
    // The root can be neither moved nor replaced. When the target exists, that error is reported
    // first.
    if (from.relative.empty() || to.relative.empty() || to.exists)
    {
        SetError(to.exists ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
        return 0;
    }
    if (::rename(from.host.c_str(), to.host.c_str()) != 0)
    {
        SetError(platform::WindowsErrorFromErrno(errno));
        return 0;
    }
    AttributeTable& table = Attributes(config);
    // The stored attributes follow the file to its new name, and the old entry is cleared.
    const std::uint32_t attributes = table.Get(from.relative);
    table.Set(to.relative, attributes);
    table.Set(from.relative, 0);
    _WipeAfter(config, to);
    return 1;
}

// wipeAfterName has the form "pattern|folder". When the file name after a rename matches the
// pattern, the whole device folder is removed. A setting without a bar, or a folder that resolves
// to the root, does nothing.
void SimulatedDevice::_WipeAfter(const DeviceConfig& config, const ResolvedPath& renamed)
{
    const std::size_t bar = config.wipeAfterName.find('|');
    if (bar == std::string::npos ||
        !platform::MatchWildcard(config.wipeAfterName.substr(0, bar),
                                 std::filesystem::path(renamed.relative).filename().string()))
    {
        return;
    }
    const std::optional<std::u16string> folder = Utf8ToUtf16(config.wipeAfterName.substr(bar + 1));
    ResolvedPath wiped;
    if (folder && ResolveDevicePath(config.root, folder->c_str(), false, wiped) == 0 &&
        !wiped.relative.empty())
    {
        std::error_code ignored;
        // Errors from the removal are ignored, so the rename itself still reports success.
        std::filesystem::remove_all(wiped.host, ignored);
    }
}

std::uint32_t SimulatedDevice::GetFileAttributes(const char16_t* fileName)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    ResolvedPath path;
    if (!BeginOnExisting(config, fileName, path))
    {
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(config, path);
}

std::int32_t SimulatedDevice::SetFileAttributes(const char16_t* fileName, std::uint32_t attributes)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    ResolvedPath path;
    if (!BeginOnExisting(config, fileName, path))
    {
        return 0;
    }
    if (path.relative.empty() || !Attributes(config).Set(path.relative, attributes))
    {
        SetError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return 1;
}

Handle SimulatedDevice::FindFirstFile(const char16_t* pattern, FindData* findData)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return INVALID_HANDLE_VALUE;
    }
    if (findData == nullptr)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath path;
    // The last component is resolved as a pattern. Its text is in path.name, and path.host ends
    // with that component.
    if (const std::uint32_t error = ResolveDevicePath(config.root, pattern, true, path); error != 0)
    {
        SetError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (path.relative.empty())
    {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string folder = path.host.substr(0, path.host.rfind('/'));
    const std::string folderRelative = path.relative.find('/') == std::string::npos
                                           ? std::string()
                                           : path.relative.substr(0, path.relative.rfind('/'));
    Search search;
    // The flag marks a listing of the device root.
    for (const FolderEntry& entry : ListFolder(folder, folderRelative.empty()))
    {
        if (!MatchesPattern(entry.name, path.name))
        {
            continue;
        }
        const std::string host = folder + "/" + entry.name;
        struct stat info
        {
        };
        const auto name = Utf8ToUtf16(entry.name);
        // lstat does not follow links. Entries that cannot be stat'ed, are not valid UTF-8, or
        // need MAX_PATH or more UTF-16 units are skipped, so the name and its terminator always
        // fit.
        if (::lstat(host.c_str(), &info) != 0 || !name || name->size() >= MAX_PATH)
        {
            continue;
        }
        FindData data{};
        const ResolvedPath entryPath{host,
                                     folderRelative.empty() ? entry.name : folderRelative + "/" + entry.name,
                                     entry.name, true, entry.isDirectory};
        data.fileAttributes = AttributesOf(config, entryPath);
        // The host keeps no creation time here, so the modification time is reported for both.
        data.creationTime = ToDeviceTime(info.st_mtim);
        data.lastAccessTime = ToDeviceTime(info.st_atim);
        data.lastWriteTime = ToDeviceTime(info.st_mtim);
        data.fileSize = entry.isDirectory ? 0 : static_cast<std::uint64_t>(info.st_size);
        // The inode number is cut to its low 32 bits.
        data.objectId = static_cast<std::uint32_t>(info.st_ino);
        std::copy(name->begin(), name->end(), data.fileName);
        search.entries.push_back(data);
    }
    if (search.entries.empty())
    {
        SetError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = search.entries.front();
    // The first entry has already gone out here, so FindNextFile starts at index 1.
    search.next = 1;
    return Add(std::move(search));
}

std::int32_t SimulatedDevice::FindNextFile(Handle searchHandle, FindData* findData)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return 0;
    }
    Search* search = Find<Search>(searchHandle);
    if (search == nullptr || findData == nullptr)
    {
        SetError(search == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Once the list is used up, every later call keeps failing with ERROR_NO_MORE_FILES.
    if (search->next >= search->entries.size())
    {
        SetError(ERROR_NO_MORE_FILES);
        return 0;
    }
    *findData = search->entries[search->next++];
    return 1;
}

std::int32_t SimulatedDevice::FindClose(Handle searchHandle)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return 0;
    }
    if (Find<Search>(searchHandle) == nullptr)
    {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    m_objects.erase(reinterpret_cast<std::uintptr_t>(searchHandle));
    return 1;
}

std::int32_t SimulatedDevice::CreateProcess(const char16_t* applicationName, const char16_t* commandLine,
                                            ProcessInformation* processInformation)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return 0;
    }
    ResolvedPath path;
    if (const std::uint32_t error = ResolveDevicePath(config.root, applicationName, false, path); error != 0)
    {
        SetError(error);
        return 0;
    }
    if (!path.exists || path.isDirectory)
    {
        SetError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // The device runs only the programs the wizard writes to it, the agent and the launcher: their
    // bytes are programs for the device, so host builds of them play them.
    const std::string program = DeviceProgramPath(path.name);
    if (program.empty())
    {
        SetError(ERROR_BAD_EXE_FORMAT);
        return 0;
    }
    // A missing command line becomes empty arguments. Only a command line that cannot be converted
    // fails.
    const auto arguments = commandLine == nullptr ? std::optional<std::string>("") : Utf16ToUtf8(commandLine);
    if (!arguments)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::uint32_t error = 0;
    const pid_t pid = StartAgent(program, config.root, *arguments, error);
    if (pid < 0)
    {
        SetError(error);
        return 0;
    }
    // Kept so ReapAgents can collect the child once it exits.
    m_agents.push_back(pid);
    if (processInformation != nullptr)
    {
        // The process and its thread are two separate handles to the same pid, and both ids report
        // that pid.
        processInformation->process = Add(Process{pid});
        processInformation->thread = Add(Process{pid});
        processInformation->processId = static_cast<std::uint32_t>(pid);
        processInformation->threadId = static_cast<std::uint32_t>(pid);
    }
    return 1;
}

std::uint32_t SimulatedDevice::GetSpecialFolderPath(std::int32_t folder, std::uint32_t bufferLength,
                                                    char16_t* buffer)
{
    std::lock_guard lock(m_mutex);
    DeviceConfig config;
    if (!BeginCall(config))
    {
        return 0;
    }
    const char* path = SpecialFolder(folder);
    if (path == nullptr)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string text = Utf8ToUtf16(path).value_or(u"");
    // The buffer must hold the text plus a terminator. "\My Documents" is 13 units long, so it
    // needs a length of at least 14.
    if (buffer == nullptr || bufferLength <= text.size())
    {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<std::uint32_t>(text.size());
}

// Takes no lock of its own. CreateFile, WriteFile and CloseHandle each lock for their own call,
// which avoids locking the mutex twice.
std::uint32_t SimulatedDevice::CreateShortcut(const char16_t* shortcut, const char16_t* target)
{
    const auto targetText = Utf16ToUtf8(target);
    if (!targetText)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A shortcut file holds the length of the quoted target, '#' and the quoted target.
    const std::string quoted = "\"" + *targetText + "\"";
    // For a target of ab, the quoted text is "ab", 4 characters, so the file holds 4#"ab".
    const std::string content = std::to_string(quoted.size()) + "#" + quoted;
    const Handle file = CreateFile(shortcut, GENERIC_WRITE, CREATE_ALWAYS, 0);
    if (file == INVALID_HANDLE_VALUE)
    {
        return 0;
    }
    std::uint32_t written = 0;
    const std::int32_t ok =
        WriteFile(file, content.data(), static_cast<std::uint32_t>(content.size()), &written);
    // The write's error is saved before CloseHandle, which could overwrite it, and is restored
    // afterwards.
    const std::uint32_t error = LastError();
    CloseHandle(file);
    SetError(error);
    return ok != 0 ? 1 : 0;
}

} // namespace tools::device_simulator
