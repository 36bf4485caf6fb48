/*
 * Wraps the device library's entry points, taken from the process-wide RapiTable, as file
 * operations on a connected device: copying files both ways in chunks, writing and reading whole
 * files, listing folders, renaming, and running an agent program whose end is seen through files
 * it leaves in the device's root folder. Connect sets m_connected, and each device operation
 * checks that flag first and fails or does nothing while it is false. Paths arrive as UTF-8 and
 * pass through DeviceWide, which converts them to UTF-16 and turns '/' into '\', before each
 * library call. Device file handles are held by the DeviceHandle guard, which closes them on every
 * return.
 */
#include "tools/rovenna_wizard/device/RapiConnector.h"

#include "tools/rovenna_wizard/device/AgentReply.h"
#include "tools/rovenna_wizard/device/RapiTable.h"

#include "libs/common/debug/Log.h"
#include "libs/common/string/UnicodeCodec.h"
#include "libs/platform/FileIo.h"
#include "libs/platform/FileSystem.h"
#include "libs/platform/Tick.h"
#include "libs/platform/WindowsError.h"

#include <algorithm>
#include <memory>

namespace rapi = platform::rapi;
using common::debug::channels::VelWizard;

namespace
{

// 65536 bytes (64 KiB): the size of each read and write in both copies, and the largest piece
// WriteFile hands to a single CeWriteFile.
constexpr std::uint32_t kChunkBytes = 0x10000;

// A device path as the library takes it: UTF-16 with '\' separators.
std::u16string DeviceWide(const std::string& path)
{
    std::u16string wide = common::string::Utf8ToWide(common::string::BasicStringRef(path));
    // Only the separator is rewritten after conversion, e.g. "Storage/cfg/a.bin" becomes
    // u"Storage\cfg\a.bin".
    for (char16_t& c : wide)
    {
        if (c == u'/')
        {
            c = u'\\';
        }
    }
    return wide;
}

// The same rewrite as DeviceWide but kept in UTF-8, for callers that search the path for '\'
// before converting it (the folder split in CopyFileToDevice, the search pattern in ListDirectory,
// CreateFoldersAbove).
std::string WithBackslashes(std::string path)
{
    for (char& c : path)
    {
        if (c == '/')
        {
            c = '\\';
        }
    }
    return path;
}

// A handle counts as valid only when it is neither INVALID_HANDLE_VALUE nor null, so a failure
// reported either way is caught by this one test, which both guards and the copy code use.
bool IsValidHandle(rapi::Handle handle)
{
    return handle != rapi::INVALID_HANDLE_VALUE && handle != nullptr;
}

// Closes a device handle when it goes out of scope.
class DeviceHandle
{
public:
    explicit DeviceHandle(rapi::Handle handle) : m_handle(handle) {}
    ~DeviceHandle() { Close(); }
    // Copying is deleted so two guards never close the same handle.
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    bool IsValid() const { return IsValidHandle(m_handle); }
    rapi::Handle Get() const { return m_handle; }
    // Closes at most once: the handle is reset to INVALID_HANDLE_VALUE, so the destructor after an
    // explicit Close does nothing, and an invalid handle is never passed to CeCloseHandle.
    void Close()
    {
        if (IsValid())
        {
            RapiTable::Api().CeCloseHandle(m_handle);
        }
        m_handle = rapi::INVALID_HANDLE_VALUE;
    }

private:
    rapi::Handle m_handle;
};

// Searches a device folder; the search handle is closed when the library can close it.
class DeviceSearch
{
public:
    // The first search runs in the initialiser and fills data with the first entry, so callers
    // must read data before their first Next.
    DeviceSearch(const std::u16string& pattern, rapi::FindData& data)
        : m_handle(RapiTable::Api().CeFindFirstFile(pattern.c_str(), &data))
    {
    }
    ~DeviceSearch()
    {
        // CeFindClose is optional in RapiTable (RequiredBound does not ask for it); when it is not
        // bound, the search handle is not closed.
        if (IsValid() && RapiTable::Api().CeFindClose != nullptr)
        {
            RapiTable::Api().CeFindClose(m_handle);
        }
    }
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;

    bool IsValid() const { return IsValidHandle(m_handle); }
    // True when another entry was written into data; false at the end of the folder or on an
    // error, which callers do not tell apart.
    bool Next(rapi::FindData& data) { return RapiTable::Api().CeFindNextFile(m_handle, &data) != 0; }

private:
    rapi::Handle m_handle;
};

// The library's own last error for device calls, separate from platform::GetLastError, which this
// file uses for PC files.
std::uint32_t LastDeviceError()
{
    return RapiTable::Api().CeGetLastError();
}

// Attributes are cleared first so a read-only file, as CopyFileToDevice leaves its copies, can be
// deleted; both results are ignored, so a missing file is not an error here.
void RemoveDeviceFile(const std::u16string& path)
{
    RapiTable::Api().CeSetFileAttributes(path.c_str(), rapi::FILE_ATTRIBUTE_NORMAL);
    RapiTable::Api().CeDeleteFile(path.c_str());
}

// Both codes mean the name or a folder on its way is absent; callers use this to tell "make the
// folders" or "already gone" apart from other failures.
bool IsMissing(std::uint32_t error)
{
    return error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND;
}

// Opens a device file for writing. Every call is a round trip to the device, and on its file
// system a name that is not there costs a look through the whole folder, so the usual case (no
// such file yet, or a writable one) costs one call: only a file that refuses because it is
// read-only has its attributes cleared, and the open is tried again. A file that only a new one
// may be (CREATE_NEW) is never touched.
rapi::Handle CreateForWriting(const std::u16string& path, std::uint32_t disposition)
{
    const RapiEntryPoints& api = RapiTable::Api();
    const auto create = [&]
    {
        return api.CeCreateFile(path.c_str(), rapi::GENERIC_WRITE, 0, nullptr, disposition,
                                rapi::FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    rapi::Handle handle = create();
    // Example: CREATE_ALWAYS on a read-only copy fails with ERROR_ACCESS_DENIED, the attributes
    // become FILE_ATTRIBUTE_NORMAL, and the second CeCreateFile replaces the file. The error is
    // read straight after the failing call, before any other library call.
    if (!IsValidHandle(handle) && disposition != rapi::CREATE_NEW &&
        api.CeGetLastError() == platform::ERROR_ACCESS_DENIED)
    {
        api.CeSetFileAttributes(path.c_str(), rapi::FILE_ATTRIBUTE_NORMAL);
        handle = create();
    }
    return handle;
}

// Creates each folder above a device path ('\' separators); the ones there already refuse.
void CreateFoldersAbove(const std::string& path)
{
    // The search starts at index 1 so a leading '\' (the root) is not taken as a folder; each
    // later '\' ends one prefix. Example: "\A\B\f.bin" creates "\A" and then "\A\B", never the
    // file name. Results are ignored, so folders that already exist do no harm.
    for (size_t i = path.find('\\', 1); i != std::string::npos; i = path.find('\\', i + 1))
    {
        RapiTable::Api().CeCreateDirectory(DeviceWide(path.substr(0, i)).c_str(), nullptr);
    }
}

} // namespace

bool RapiConnector::LoadRapi()
{
    return RapiTable::Load();
}

bool RapiConnector::IsRapiLoaded()
{
    return RapiTable::IsLoaded();
}

// Static: it needs only a loaded table, not a connector. CeGetFileAttributes is optional in the
// table, so when it is unbound the answer is INVALID_FILE_ATTRIBUTES, the same as for an unknown
// path.
std::uint32_t RapiConnector::QueryAttributes(const std::string& devicePath)
{
    if (!RapiTable::IsLoaded() || RapiTable::Api().CeGetFileAttributes == nullptr)
    {
        return rapi::INVALID_FILE_ATTRIBUTES;
    }
    return RapiTable::Api().CeGetFileAttributes(DeviceWide(devicePath).c_str());
}

bool RapiConnector::Connect()
{
    if (!RapiTable::IsLoaded())
    {
        return false;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    rapi::RapiInit init{sizeof(rapi::RapiInit), -1, 1};
    // A negative return means the start itself failed; CeRapiUninit is not called on this path.
    if (api.CeRapiInitEx(&init) < 0)
    {
        LOG_WARNING(VelWizard, "Device connection failed to start");
        m_connected = false;
        return false;
    }
    // The wait ends signalled, timed out or failed; only a signal together with a non-negative
    // initResult counts as connected.
    const rapi::RapiInitWait waited = rapi::WaitForRapiInit(init, m_connectTimeoutMs);
    if (waited == rapi::RapiInitWait::Signalled && init.initResult >= 0)
    {
        m_connected = true;
        return true;
    }
    // A connection that did not come up is undone, also after a time-out, so that no half-open
    // session is left behind.
    LOG_WARNING(VelWizard, "Device not connected: %s") % (waited == rapi::RapiInitWait::Signalled ? "refused"
                                                          : waited == rapi::RapiInitWait::TimedOut
                                                              ? "timed out"
                                                              : "wait failed");
    api.CeRapiUninit();
    m_connected = false;
    return false;
}

int RapiConnector::CopyFileToDevice(const std::string& pcSource, const std::string& deviceDestination,
                                    ProgressFn progress, void* context)
{
    if (!m_connected)
    {
        return kNotConnected;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    // The PC file is opened and sized before anything is created on the device, so an unreadable
    // source leaves the device untouched.
    platform::ScopedFile source(
        platform::CreateFile(pcSource, platform::GENERIC_READ, platform::OPEN_EXISTING));
    std::uint64_t total = 0;
    if (!source.IsValid() || !platform::GetFileSize(source.Get(), &total))
    {
        LOG_ERROR(VelWizard, "Cannot open '%s' for copying to the device: %u") % pcSource %
            platform::GetLastError();
        return kSourceUnreadable;
    }

    const std::string destination = WithBackslashes(deviceDestination);
    const std::u16string wideDestination = DeviceWide(destination);
    // The name given to the progress callback is everything before the last '\', or empty when
    // there is none. Example: "\Storage\cfg\a.bin" reports u"\Storage\cfg".
    const size_t lastSeparator = destination.rfind('\\');
    const std::u16string folder =
        DeviceWide(lastSeparator == std::string::npos ? std::string() : destination.substr(0, lastSeparator));
    rapi::Handle created = CreateForWriting(wideDestination, rapi::CREATE_ALWAYS);
    // The folders are made only when the file cannot be created for want of them, rather than
    // asked for one by one before every file.
    if (!IsValidHandle(created) && IsMissing(LastDeviceError()))
    {
        CreateFoldersAbove(destination);
        created = CreateForWriting(wideDestination, rapi::CREATE_ALWAYS);
    }
    DeviceHandle target(created);
    if (!target.IsValid())
    {
        LOG_ERROR(VelWizard, "Cannot create '%s' on the device: %u") % destination % LastDeviceError();
        return kCreateFailed;
    }

    // One heap buffer of kChunkBytes is reused for every chunk.
    const auto buffer = std::make_unique<char[]>(kChunkBytes);
    std::uint64_t done = 0;
    int result = kCopied;
    // The loop ends on a zero-byte read (end of file) with result still kCopied, or breaks with
    // the first failure's result.
    for (;;)
    {
        std::uint64_t read = 0;
        if (!platform::ReadFile(source.Get(), buffer.get(), kChunkBytes, &read))
        {
            LOG_ERROR(VelWizard, "Cannot read '%s': %u") % pcSource % platform::GetLastError();
            result = kSourceUnreadable;
            break;
        }
        if (read == 0)
        {
            break;
        }
        std::uint32_t written = 0;
        // A short write counts as a failure, like a refused one. The cast to uint32 keeps every
        // value, since read is at most kChunkBytes.
        if (api.CeWriteFile(target.Get(), buffer.get(), static_cast<std::uint32_t>(read), &written,
                            nullptr) == 0 ||
            written != read)
        {
            LOG_ERROR(VelWizard, "Writing '%s' on the device failed after %u bytes: %u") % destination %
                done % LastDeviceError();
            result = kWriteFailed;
            break;
        }
        done += written;
        // A false return from progress stops the copy after this chunk has already been written;
        // the cleanup below then removes it.
        if (progress != nullptr && !progress(folder.c_str(), written, done, total, 0, context))
        {
            LOG_WARNING(VelWizard, "Copying '%s' to the device cancelled") % pcSource;
            result = kCancelled;
            break;
        }
    }
    // Both files are closed before the cleanup below, so the device file is no longer held open
    // when it is deleted or has its attributes set.
    target.Close();
    source.Close();
    if (result != kCopied)
    {
        // On any failure or cancel the partial destination is deleted, with its attributes cleared
        // first through RemoveDeviceFile.
        RemoveDeviceFile(wideDestination);
        return result;
    }
    // A match anywhere in the PC source path keeps the copy writable; every other copy is made
    // read-only. A failure to set the attributes is only logged, and the copy still reports
    // kCopied.
    const bool keepWritable = pcSource.find("cvars.bin") != std::string::npos;
    if (api.CeSetFileAttributes(wideDestination.c_str(), keepWritable ? rapi::FILE_ATTRIBUTE_NORMAL
                                                                      : rapi::FILE_ATTRIBUTE_READONLY) == 0)
    {
        LOG_WARNING(VelWizard, "Cannot set the attributes of '%s' on the device: %u") % destination %
            LastDeviceError();
    }
    return kCopied;
}

bool RapiConnector::CopyFileFromDevice(const std::string& pcDestination, const std::string& deviceSource,
                                       ProgressFn progress, void* context)
{
    if (!m_connected)
    {
        return false;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    const std::u16string wideSource = DeviceWide(deviceSource);
    // The device file is opened before the PC file is created, so a missing device source leaves
    // no empty PC file behind.
    DeviceHandle source(api.CeCreateFile(wideSource.c_str(), rapi::GENERIC_READ, rapi::FILE_SHARE_READ,
                                         nullptr, rapi::OPEN_EXISTING, rapi::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source.IsValid())
    {
        LOG_ERROR(VelWizard, "Cannot open '%s' on the device: %u") % deviceSource % LastDeviceError();
        return false;
    }
    std::uint32_t sizeHigh = 0;
    const std::uint32_t sizeLow = api.CeGetFileSize(source.Get(), &sizeHigh);
    // The two halves are joined into one 64-bit size: sizeHigh 1 and sizeLow 16 give 4294967312.
    const std::uint64_t total = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;

    platform::ScopedFile target(
        platform::CreateFile(pcDestination, platform::GENERIC_WRITE, platform::CREATE_ALWAYS));
    if (!target.IsValid())
    {
        LOG_ERROR(VelWizard, "Cannot create '%s': %u") % pcDestination % platform::GetLastError();
        return false;
    }

    const auto buffer = std::make_unique<char[]>(kChunkBytes);
    std::uint64_t done = 0;
    bool ok = true;
    for (;;)
    {
        std::uint32_t read = 0;
        if (api.CeReadFile(source.Get(), buffer.get(), kChunkBytes, &read, nullptr) == 0)
        {
            LOG_ERROR(VelWizard, "Reading '%s' on the device failed after %u bytes: %u") % deviceSource %
                done % LastDeviceError();
            ok = false;
            break;
        }
        if (read == 0)
        {
            break;
        }
        std::uint64_t written = 0;
        if (!platform::WriteFile(target.Get(), buffer.get(), read, &written) || written != read)
        {
            LOG_ERROR(VelWizard, "Writing '%s' failed: %u") % pcDestination % platform::GetLastError();
            ok = false;
            break;
        }
        // done grows by read, which equals written here because a short write has already broken
        // out of the loop.
        done += read;
        if (progress != nullptr && !progress(wideSource.c_str(), read, done, total, 0, context))
        {
            LOG_WARNING(VelWizard, "Copying '%s' from the device cancelled") % deviceSource;
            ok = false;
            break;
        }
    }
    source.Close();
    // A failed close of the PC file turns a successful copy into a failure. When something has
    // already failed, the close is still made but the earlier error stays the one logged.
    if (!target.Close() && ok)
    {
        LOG_ERROR(VelWizard, "Closing '%s' failed: %u") % pcDestination % platform::GetLastError();
        ok = false;
    }
    if (!ok)
    {
        // Any failure or cancel deletes the partial PC file.
        platform::DeleteFile(pcDestination);
    }
    return ok;
}

std::vector<std::string> RapiConnector::ListDirectory(const std::string& deviceFolder) const
{
    std::vector<std::string> names;
    // The find entry points are optional in the table, so without them the list is empty, as for
    // an empty or missing folder.
    if (!m_connected || RapiTable::Api().CeFindFirstFile == nullptr ||
        RapiTable::Api().CeFindNextFile == nullptr)
    {
        return names;
    }
    // Builds "folder\*": "\Storage" and "\Storage\" both become "\Storage\*", and an empty folder
    // becomes "\*".
    std::string pattern = WithBackslashes(deviceFolder);
    if (pattern.empty() || pattern.back() != '\\')
    {
        pattern += '\\';
    }
    pattern += '*';
    rapi::FindData data{};
    DeviceSearch search(DeviceWide(pattern), data);
    if (!search.IsValid())
    {
        return names;
    }
    do
    {
        // The last slot is forced to 0 so the view below stops inside the array.
        data.fileName[rapi::MAX_PATH - 1] = 0;
        const std::u16string_view name(data.fileName);
        // The "." and ".." entries and all folders are skipped, leaving only file names.
        if (name == u"." || name == u".." || (data.fileAttributes & rapi::FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            continue;
        }
        names.push_back(common::string::WideToUtf8(name));
    } while (search.Next(data));
    return names;
}

std::uint32_t RapiConnector::GetFileAttributes(const std::string& devicePath) const
{
    // Unlike the static QueryAttributes, this asks for this connector's own connection.
    return m_connected ? QueryAttributes(devicePath) : rapi::INVALID_FILE_ATTRIBUTES;
}

bool RapiConnector::SetFileAttributes(const std::string& devicePath, std::uint32_t attributes) const
{
    return m_connected &&
           RapiTable::Api().CeSetFileAttributes(DeviceWide(devicePath).c_str(), attributes) != 0;
}

bool RapiConnector::DeleteFile(const std::string& devicePath) const
{
    return m_connected && RapiTable::Api().CeDeleteFile(DeviceWide(devicePath).c_str()) != 0;
}

bool RapiConnector::CanMoveFiles()
{
    // Static and checked before every rename: CeMoveFile is optional in the table.
    return RapiTable::Api().CeMoveFile != nullptr;
}

bool RapiConnector::ReplaceFile(const std::string& from, const std::string& to) const
{
    if (!m_connected || !CanMoveFiles())
    {
        return false;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    const std::u16string wideFrom = DeviceWide(from);
    const std::u16string wideTo = DeviceWide(to);
    // The device renames only onto a free name. Usually the name is free and the rename is the only
    // call; a file in its way is cleared, deleted and the rename tried again. A rename that fails for
    // another reason (`from` is missing, the device is gone) leaves `to` as it is.
    if (api.CeMoveFile(wideFrom.c_str(), wideTo.c_str()) != 0)
    {
        return true;
    }
    const std::uint32_t error = api.CeGetLastError();
    // Only the two "name is taken" codes lead on to the replacement; any other failure returns
    // false with `to` untouched.
    if (error != platform::ERROR_ALREADY_EXISTS && error != platform::ERROR_FILE_EXISTS)
    {
        return false;
    }
    api.CeSetFileAttributes(wideTo.c_str(), rapi::FILE_ATTRIBUTE_NORMAL);
    // A delete that fails because `to` is already gone still goes on to the rename; any other
    // failed delete stops here with `to` in place.
    if (api.CeDeleteFile(wideTo.c_str()) == 0 && !IsMissing(api.CeGetLastError()))
    {
        return false;
    }
    return api.CeMoveFile(wideFrom.c_str(), wideTo.c_str()) != 0;
}

bool RapiConnector::MoveFile(const std::string& from, const std::string& to) const
{
    // A single rename with no replacement step: a taken name makes the call fail.
    return m_connected && CanMoveFiles() &&
           RapiTable::Api().CeMoveFile(DeviceWide(from).c_str(), DeviceWide(to).c_str()) != 0;
}

void RapiConnector::CreateParentFolders(const std::string& devicePath) const
{
    if (!m_connected)
    {
        return;
    }
    // Rewritten to '\' because CreateFoldersAbove splits only on that separator.
    CreateFoldersAbove(WithBackslashes(devicePath));
}

bool RapiConnector::CreateDirectory(const std::string& devicePath) const
{
    return m_connected && RapiTable::Api().CeCreateDirectory(DeviceWide(devicePath).c_str(), nullptr) != 0;
}

bool RapiConnector::FileExists(const std::string& devicePath) const
{
    if (!m_connected)
    {
        return false;
    }
    // Existence is tested by opening the file for reading, so any failure to open, not only a
    // missing name, returns false.
    DeviceHandle file(RapiTable::Api().CeCreateFile(DeviceWide(devicePath).c_str(), rapi::GENERIC_READ,
                                                    rapi::FILE_SHARE_READ, nullptr, rapi::OPEN_EXISTING,
                                                    rapi::FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid();
}

bool RapiConnector::WriteFile(const std::string& devicePath, const void* data, std::uint64_t size,
                              bool onlyNew) const
{
    if (!m_connected)
    {
        return false;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    const std::u16string path = DeviceWide(devicePath);
    // onlyNew maps to CREATE_NEW, which CreateForWriting never retries, so an existing file is
    // left as it is.
    DeviceHandle file(CreateForWriting(path, onlyNew ? rapi::CREATE_NEW : rapi::CREATE_ALWAYS));
    if (!file.IsValid())
    {
        LOG_ERROR(VelWizard, "Cannot create '%s' on the device: %u") % devicePath % LastDeviceError();
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    // Writes in pieces of at most kChunkBytes: 150000 bytes go as 65536, 65536 and 18928. A size
    // of 0 writes nothing and leaves an empty file.
    for (std::uint64_t done = 0; done < size;)
    {
        const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - done, kChunkBytes));
        std::uint32_t written = 0;
        if (api.CeWriteFile(file.Get(), bytes + done, chunk, &written, nullptr) == 0 || written != chunk)
        {
            LOG_ERROR(VelWizard, "Writing '%s' on the device failed after %u bytes: %u") % devicePath % done %
                LastDeviceError();
            // The handle is closed before the partial file is removed.
            file.Close();
            RemoveDeviceFile(path);
            return false;
        }
        done += written;
    }
    return true;
}

int RapiConnector::RunAgent(const std::string& program, const std::string& commandLine,
                            const AgentTimeouts& timeouts)
{
    if (!m_connected)
    {
        return kAgentNotConnected;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    // A reply left by an earlier run must not pass for this run's.
    const std::u16string reply = DeviceWide(kAgentReply);
    RemoveDeviceFile(reply);
    // RemoveDeviceFile reports nothing, so the removal is checked by looking for the reply again;
    // a reply that survives stops the run before the program starts.
    if (FileExists(kAgentReply))
    {
        LOG_ERROR(VelWizard, "Cannot remove the old agent reply: %u") % LastDeviceError();
        return kAgentNotStarted;
    }
    const std::u16string wideProgram = DeviceWide(program);
    const std::u16string wideCommand =
        common::string::Utf8ToWide(common::string::BasicStringRef(commandLine));
    // Only the program path has its separators rewritten; the command line is converted as it
    // stands.
    if (api.CeCreateProcess(wideProgram.c_str(), wideCommand.c_str(), nullptr, nullptr, 0, 0, nullptr,
                            nullptr, nullptr, nullptr) == 0)
    {
        LOG_ERROR(VelWizard, "Cannot start '%s' on the device: %u") % program % LastDeviceError();
        return kAgentNotStarted;
    }

    const std::u16string flag = DeviceWide(kAgentRunningFlag);
    const std::uint32_t start = platform::GetTickCount();
    for (;;)
    {
        // Each poll tries to open the running flag. If it opens, the agent is still running; if
        // the flag or its path is missing, the agent has finished only when the reply exists, and
        // otherwise polling goes on.
        DeviceHandle running(api.CeCreateFile(flag.c_str(), rapi::GENERIC_READ, rapi::FILE_SHARE_READ,
                                              nullptr, rapi::OPEN_EXISTING, rapi::FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
        if (!running.IsValid())
        {
            const std::uint32_t error = LastDeviceError();
            // Any other error means the device itself failed, not that the agent ended.
            if (error != platform::ERROR_FILE_NOT_FOUND && error != platform::ERROR_PATH_NOT_FOUND)
            {
                LOG_ERROR(VelWizard, "Lost the device while waiting for the agent: %u") % error;
                return kAgentNotConnected;
            }
            if (FileExists(kAgentReply))
            {
                return kAgentFinished;
            }
        }
        // The flag is closed before waiting, so no handle stays open on the device between polls.
        running.Close();
        if (timeouts.keepWaiting && !timeouts.keepWaiting())
        {
            LOG_WARNING(VelWizard, "Stopped waiting for the agent: '%s'") % commandLine;
            return kAgentCancelled;
        }
        // limitMs is measured from just after the start, through TickDiff on the tick counter;
        // with the defaults of 10000 and pollMs 50 that is about 200 polls, plus the time the
        // calls themselves take.
        if (platform::TickDiff(platform::GetTickCount(), start) >= timeouts.limitMs)
        {
            LOG_ERROR(VelWizard, "The agent did not finish within %d ms: '%s'") % timeouts.limitMs %
                commandLine;
            return kAgentTimedOut;
        }
        // A negative pollMs is clamped to 0, which polls without sleeping.
        platform::SleepMs(static_cast<std::uint32_t>(std::max(timeouts.pollMs, 0)));
    }
}

std::optional<std::string> RapiConnector::ReadFile(const std::string& devicePath,
                                                   std::uint64_t maxBytes) const
{
    if (!m_connected)
    {
        return std::nullopt;
    }
    const RapiEntryPoints& api = RapiTable::Api();
    DeviceHandle file(api.CeCreateFile(DeviceWide(devicePath).c_str(), rapi::GENERIC_READ,
                                       rapi::FILE_SHARE_READ, nullptr, rapi::OPEN_EXISTING,
                                       rapi::FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
    {
        LOG_INFO(VelWizard, "Cannot open '%s' on the device: %u") % devicePath % LastDeviceError();
        return std::nullopt;
    }
    std::string bytes;
    // Reads in 4096-byte pieces into a stack buffer and appends each piece to bytes.
    char piece[4096];
    for (;;)
    {
        std::uint32_t read = 0;
        if (api.CeReadFile(file.Get(), piece, sizeof piece, &read, nullptr) == 0)
        {
            LOG_ERROR(VelWizard, "Reading '%s' on the device failed: %u") % devicePath % LastDeviceError();
            return std::nullopt;
        }
        if (read == 0)
        {
            break;
        }
        bytes.append(piece, read);
        // The check follows each append: a file of exactly maxBytes is accepted, and one byte more
        // is refused after at most 4096 bytes past the limit have been read.
        if (bytes.size() > maxBytes)
        {
            LOG_ERROR(VelWizard, "'%s' on the device is longer than %u bytes") % devicePath % maxBytes;
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::string> RapiConnector::ReadAgentOutput() const
{
    // The reply is read with the fixed limit kMaxAgentReplyBytes; a missing or oversized file
    // gives nothing, before DecodeAgentReply ever sees the bytes.
    const std::optional<std::string> bytes = ReadFile(kAgentReply, kMaxAgentReplyBytes);
    if (!bytes)
    {
        return std::nullopt;
    }
    return DecodeAgentReply(*bytes);
}
