#pragma once

#include "libs/common/file/Astream.h"
#include "libs/common/string/Utf8String.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A sound held in memory: its first four bytes apart as the header, the rest as the stream's blocks.
// Loaded from GUI resource archives (from memory or from a stream); played through the speech queue,
// whose items hold references to it (useCount). The owner keeps the sound alive while items refer to
// it. Loading happens on one thread; references may be taken and dropped from any thread.
class Asound : public common::file::legacy::Astream
{
public:
    Asound();
    ~Asound() override;
    Asound(const Asound&) = delete;
    Asound& operator=(const Asound&) = delete;

    // Frees the separately owned data buffer (clearing the deferred-release counter) and the name.
    void FreeData();

    // Loads from the source stream's bytes: the header and the rest; fails when the source holds fewer
    // than 5 bytes. The name is kept in any case; it marks a WAV sound when ".wav" appears in it (in any
    // case) after its first character.
    bool LoadFromStream(common::file::legacy::Astream& source, const char* name);

    // Loads from length bytes of an archive entry; 4 bytes or fewer load nothing and fail.
    bool LoadFromMemory(const std::uint8_t* entry, std::uint64_t length, const char* name);

    // Replaces the name; null changes nothing.
    void SetName(const char* name);

    // A queue item's reference.
    void AddRef() { useCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference (never below 0). With no reference left afterwards, whether this call dropped
    // the last one or there was none, an owned data buffer whose release was deferred is freed.
    void RemoveRef();

    // The sound's bytes after the header, kept as the stream's blocks.
    std::uint32_t header = 0;
    bool isWav = false;
    const std::uint8_t* data = nullptr; // a buffer of the caller's, or ownedData
    std::unique_ptr<std::uint8_t[]> ownedData;
    // Set by whoever defers the release of ownedData to the last reference; taken by one caller only.
    std::atomic<std::int32_t> deferredRelease{0};
    std::atomic<std::int32_t> useCount{0};
    std::unique_ptr<common::string::Utf8String> name;

private:
    bool _ReadData(common::file::legacy::Astream& source, bool wav);
};
