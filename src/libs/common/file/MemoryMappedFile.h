#pragma once

#include "libs/common/file/File.h"
#include "libs/platform/FileIo.h"

#include <cstdint>

namespace common::file
{

// A whole file mapped read-only into memory: its users read the bytes in place, without copies. The
// mapping stays valid from a successful Open until Close or destruction. One thread owns the object;
// the mapped bytes themselves may be read from any thread while it stays open.
class MemoryMappedFile : public File
{
public:
    // The code recorded for a file that cannot be mapped because it is empty.
    static constexpr std::uint32_t kErrorEmptyFile = 1006;

    MemoryMappedFile();
    ~MemoryMappedFile();

    MemoryMappedFile(const MemoryMappedFile&) = delete;
    MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;

    // Closes any mapping, opens the file for reading (kModeRead or kModeReadForMapping; other modes are
    // refused) and maps all of it. On failure everything is closed again and the result is false.
    bool Open(common::string::BasicStringRef path, std::uint32_t mode = kModeReadForMapping);

    // Unmaps the view and closes the mapping and the file. Closing twice is harmless.
    void Close();

    bool IsMapped() const { return m_view != nullptr; }
    const std::uint8_t* GetView() const { return static_cast<const std::uint8_t*>(m_view); }
    std::uint64_t GetMappedSize() const { return m_mappedSize; }

private:
    void* m_view = nullptr;
    std::uint64_t m_mappedSize = 0;
    platform::FileHandle m_mapping = platform::INVALID_HANDLE_VALUE;
};

} // namespace common::file
