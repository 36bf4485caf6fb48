/*
 * Loads a sound's bytes into the Astream it derives from, splitting off a four-byte little-endian
 * header. It also counts the references that queued items hold, so that a deferred data buffer is
 * freed along with the last one.
 */
#include "libs/system/Asound.h"

#include "libs/platform/Ascii.h"
#include "libs/common/util/LittleEndian.h"

#include <cstring>
#include <string>

namespace
{

// ".wav" in the name, in any case, after its first character.
bool NamesWav(const char* name)
{
    if (name == nullptr)
        return false;
    std::string lower(name);
    for (char& c : lower)
        c = common::string::ToLowerAscii(c);
    // find gives the first match, so a name that starts with ".wav" is not a WAV name even when
    // ".wav" occurs again later; "a.WAV" gives 1 and passes.
    const std::size_t at = lower.find(".wav");
    return at != std::string::npos && at > 0;
}

using common::util::LoadLe32;

} // namespace

Asound::Asound() = default;

Asound::~Asound() = default;

void Asound::FreeData()
{
    ownedData.reset();
    data = nullptr;
    deferredRelease = 0;
    name.reset();
}

bool Asound::_ReadData(common::file::legacy::Astream& source, bool wav)
{
    if (source.m_byteCount < 5)
        return false;
    std::uint8_t first[4];
    std::uint64_t got = sizeof first;
    if (!source.Read(first, got) || got != sizeof first)
        return false;
    header = LoadLe32(first);
    if (!source.CopyTo(source.m_byteCount, this))
        return false;
    isWav = wav;
    // FreeData clears the name as well, which is why both loaders call SetName only after loading.
    FreeData();
    return true;
}

bool Asound::LoadFromStream(common::file::legacy::Astream& source, const char* newName)
{
    // A sound loaded again starts empty rather than growing behind its old bytes.
    Reset();
    const bool ok = _ReadData(source, NamesWav(newName));
    SetName(newName);
    return ok;
}

bool Asound::LoadFromMemory(const std::uint8_t* entry, std::uint64_t length, const char* newName)
{
    Reset();
    bool ok = false;
    if (entry != nullptr && length > 4)
    {
        header = LoadLe32(entry);
        // The header's four bytes are not stored in the stream: a 10-byte entry writes 6 bytes.
        ok = Write(entry + 4, length - 4);
        if (ok)
        {
            isWav = NamesWav(newName);
            FreeData();
        }
    }
    SetName(newName);
    return ok;
}

void Asound::SetName(const char* newName)
{
    if (newName == nullptr)
        return;
    if (!name)
        name = std::make_unique<common::string::Utf8String>();
    *name = newName;
}

void Asound::RemoveRef()
{
    std::int32_t count = useCount.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads count, so the loop retries until it lowers a
    // positive count by one or sees 0; count ends as the value before the drop.
    while (count > 0 && !useCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
    {
    }
    // No reference left: the deferred buffer goes, freed by the one call that takes the counter.
    if (count <= 1 && deferredRelease.exchange(0, std::memory_order_acq_rel) != 0)
    {
        ownedData.reset();
        data = nullptr;
    }
}
