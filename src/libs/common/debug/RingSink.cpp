/*
 * Keeps recent log lines in circular buffers laid out in one heap area, and copies them oldest
 * first to an error file when a message at Error level or more severe arrives. PlanRings turns the
 * spec into ring sizes, and the constructor lays the rings out after a small meta ring. Log
 * formats each line, picks a ring by channel name and appends it with WriteRecord, which drops the
 * oldest records when space runs out. A 32-bit counter at the start of the area numbers every
 * record, and Drain uses these numbers to merge all rings in order. Log holds lock_ for the whole
 * append and drain.
 */
#include "libs/common/debug/RingSink.h"

#include "libs/common/debug/Log.h"
#include "libs/platform/Ascii.h"
#include "libs/common/util/LittleEndian.h"
#include "libs/platform/ProductInfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace common::debug
{

namespace
{

// Area layout: a 4-byte record counter, then the rings. Each ring: capacity, read offset, write
// offset (32-bit each), a 20-byte name, then `capacity` bytes of records. A record is its text length
// and sequence number (32-bit each) followed by the text padded to a multiple of 4.
constexpr std::uint32_t MetaOffset = 4;
// The meta ring starts right after the counter and ends exactly at FirstRingOffset: 4 + 252 = 256,
// which leaves it 252 - 32 = 220 bytes for records.
constexpr std::uint32_t MetaSize = 252;
constexpr std::uint32_t FirstRingOffset = 256;
constexpr std::uint32_t RingHeaderSize = 32;
constexpr std::uint32_t NameSize = 20;
// Every ring size is a multiple of 4, so every data capacity is too, and a 4-byte word at an
// aligned offset never straddles the end of a data area.
constexpr std::uint32_t BlockSize = 512;
constexpr std::uint32_t NamedRingSize = 2048;
constexpr std::uint32_t DefaultRingSize = 4096;
// Limits that keep a mistyped spec from asking for absurd amounts of memory.
constexpr std::uint32_t MaxBlocks = 65536;
// One ring is at most 65536 x 512 bytes, 32 MiB, and the whole area stays within 256 MiB.
constexpr std::uint64_t MaxAreaSize = 256u * 1024 * 1024;
constexpr std::size_t LineSize = 2048;
// The text is cut to 1900 bytes so that it fits in LineSize together with the prefix of time,
// level, thread, file, line and channel, whose names are capped at 30 bytes each.
constexpr std::size_t MaxTextBytes = 1900;

using common::string::TrimBlanks;
using common::util::LoadLe32;
using common::util::RoundUp4;
using common::util::StoreLe32;

// A ring size of N blocks, or 0 when the text is not a decimal number from 1 to MaxBlocks.
std::uint32_t ParseBlocks(std::string_view text)
{
    // Six digits are enough for MaxBlocks and keep blocks * 10 from overflowing; any sign or other
    // non-digit fails the check below. E.g. "8" gives 8 x 512 = 4096 bytes, while "0" and "65537"
    // give 0.
    if (text.empty() || text.size() > 6)
    {
        return 0;
    }
    std::uint32_t blocks = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return 0;
        }
        blocks = blocks * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return blocks >= 1 && blocks <= MaxBlocks ? blocks * BlockSize : 0;
}

struct RingPlan
{
    std::string name;
    std::uint32_t size;
};

std::vector<RingPlan> PlanRings(std::string_view spec)
{
    std::vector<RingPlan> rings;
    std::uint32_t defaultSize = DefaultRingSize;
    while (!spec.empty())
    {
        // Either separator ends a piece; empty pieces, as in "a;;b", are skipped after trimming.
        const auto separator = spec.find_first_of(";,");
        const std::string_view piece = TrimBlanks(spec.substr(0, separator));
        spec = separator == std::string_view::npos ? std::string_view() : spec.substr(separator + 1);
        if (piece.empty())
        {
            continue;
        }

        const auto equals = piece.find('=');
        if (equals != std::string_view::npos)
        {
            const std::string_view number = TrimBlanks(piece.substr(equals + 1));
            const std::uint32_t size = ParseBlocks(number);
            if (size == 0)
            {
                LOG_WARNING(channels::VelWizard, "Ring spec: ignoring '%s', the size must be a number from 1 to %u") %
                    std::string(piece) % MaxBlocks;
                continue;
            }
            // The name is trimmed on both sides of '=', so "Net = 4" gives channel "Net" a
            // 2048-byte ring.
            rings.push_back({std::string(TrimBlanks(piece.substr(0, equals))), size});
        }
        else if ((piece[0] >= '0' && piece[0] <= '9') || piece[0] == '-' || piece[0] == '+')
        {
            // A piece starting with a digit or a sign sets the default ring's size; a signed value
            // always fails here and is warned about. A later number overrides an earlier one.
            const std::uint32_t size = ParseBlocks(piece);
            if (size == 0)
            {
                LOG_WARNING(channels::VelWizard, "Ring spec: ignoring '%s', the size must be a number from 1 to %u") %
                    std::string(piece) % MaxBlocks;
                continue;
            }
            defaultSize = size;
        }
        else
        {
            // A repeated name gets a second ring, but RingFor returns the first match, so records
            // go only to the earlier ring.
            rings.push_back({std::string(piece), NamedRingSize});
        }
    }

    // The default ring always exists; named rings that would make the area too large are dropped.
    std::uint64_t total = FirstRingOffset + defaultSize;
    std::vector<RingPlan> kept;
    for (auto& ring : rings)
    {
        // Rings are kept in spec order until one would push the total past MaxAreaSize; a later,
        // smaller ring can still fit.
        if (total + ring.size > MaxAreaSize)
        {
            LOG_WARNING(channels::VelWizard, "Ring spec: ignoring the ring of '%s', the rings would exceed %u bytes") %
                ring.name % MaxAreaSize;
            continue;
        }
        total += ring.size;
        kept.push_back(std::move(ring));
    }
    // The default ring goes last with an empty name, which is how RingFor and Layout recognise it.
    kept.push_back({std::string(), defaultSize});
    return kept;
}

// A view of one ring inside the area.
class Ring
{
public:
    explicit Ring(std::uint8_t* header) : header_(header) {}

    std::uint32_t Capacity() const { return LoadLe32(header_); }
    std::uint32_t Read() const { return LoadLe32(header_ + 4); }
    std::uint32_t Write() const { return LoadLe32(header_ + 8); }
    void SetRead(std::uint32_t offset) { StoreLe32(header_ + 4, offset); }
    void SetWrite(std::uint32_t offset) { StoreLe32(header_ + 8, offset); }
    const char* Name() const { return reinterpret_cast<const char*>(header_ + 12); }
    bool Empty() const { return Read() == Write(); }

    // One byte is always left unused, so that Read() == Write() means empty rather than full; e.g.
    // capacity 4064 with read and write at 0 gives 4063 free bytes.
    std::uint32_t FreeSpace() const { return (Read() + Capacity() - Write() - 1) % Capacity(); }
    // The longest text a record can hold in an empty ring.
    std::uint32_t MaxText() const { return Capacity() - 12; }

    // Offsets may run past the capacity and are reduced here; since records start at multiples of
    // 4, Word(read + 4) wraps to 0 when read is capacity - 4.
    std::uint32_t Word(std::uint32_t offset) const { return LoadLe32(Data() + offset % Capacity()); }
    void SetWord(std::uint32_t offset, std::uint32_t value)
    {
        StoreLe32(Data() + offset % Capacity(), value);
    }

    // Copies bytes into or out of the data area from `offset`, wrapping at the end.
    void CopyIn(std::uint32_t offset, std::string_view bytes)
    {
        if (bytes.empty())
        {
            return;
        }
        offset %= Capacity();
        // The copy is split at the end of the data area; the second memcpy copies nothing when the
        // text fits before the end.
        const std::size_t first = std::min<std::size_t>(bytes.size(), Capacity() - offset);
        std::memcpy(Data() + offset, bytes.data(), first);
        std::memcpy(Data(), bytes.data() + first, bytes.size() - first);
    }
    void WriteOut(std::FILE* file, std::uint32_t offset, std::uint32_t length) const
    {
        offset %= Capacity();
        const std::uint32_t first = std::min(length, Capacity() - offset);
        std::fwrite(Data() + offset, 1, first, file);
        std::fwrite(Data(), 1, length - first, file);
    }

    void DropOldest()
    {
        // Skips the oldest record's 8-byte header and its text padded to 4 bytes; e.g. a length of
        // 10 moves Read on by 8 + 12 = 20.
        SetRead((Read() + 8 + RoundUp4(Word(Read()))) % Capacity());
    }

private:
    std::uint8_t* Data() const { return header_ + RingHeaderSize; }

    std::uint8_t* header_;
};

void InitRing(std::uint8_t* header, std::uint32_t size, std::string_view name)
{
    // The stored capacity excludes the 32-byte header; e.g. a 4096-byte ring holds 4064 bytes of
    // records.
    StoreLe32(header, size - RingHeaderSize);
    StoreLe32(header + 4, 0);
    StoreLe32(header + 8, 0);
    std::memset(header + 12, 0, NameSize);
    // A name of 20 bytes or more is cut to 20 and stored without a terminating NUL, which is why
    // readers bound strnlen and strncmp by NameSize.
    std::memcpy(header + 12, name.data(), std::min<std::size_t>(name.size(), NameSize));
}

// Keeps a cut text from ending inside a UTF-8 sequence.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
    {
        return text.size();
    }
    std::size_t cut = limit;
    // Backs up at most three bytes while the byte at the cut is a UTF-8 continuation byte; e.g. a
    // 4-byte character starting at 1898 with limit 1900 gives 1898, which drops the whole
    // character.
    while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u)
    {
        --cut;
    }
    return cut;
}

} // namespace

RingSink::RingSink(const char* errorFilePath, const char* ringSpec)
    : LogSink(errorFilePath), version_(platform::GetProductVersion())
{
    const std::vector<RingPlan> plan = PlanRings(ringSpec != nullptr ? ringSpec : "");
    // The area is FirstRingOffset plus every planned ring, the same total that PlanRings checked
    // against MaxAreaSize.
    std::uint32_t areaSize = FirstRingOffset;
    for (const auto& ring : plan)
    {
        areaSize += ring.size;
    }
    area_ = std::make_unique<std::uint8_t[]>(areaSize);
    StoreLe32(area_.get(), 0);
    InitRing(area_.get() + MetaOffset, MetaSize, "meta");
    rings_.push_back(MetaOffset);
    std::uint32_t offset = FirstRingOffset;
    for (const auto& ring : plan)
    {
        InitRing(area_.get() + offset, ring.size, ring.name);
        rings_.push_back(offset);
        offset += ring.size;
    }
}

RingSink::~RingSink()
{
    if (file_ != nullptr)
    {
        std::fclose(file_);
    }
}

util::Now RingSink::CurrentTime() const
{
    return util::Now::Local();
}

std::vector<RingSink::RingLayout> RingSink::Layout() const
{
    std::vector<RingLayout> layout;
    for (const std::uint32_t offset : rings_)
    {
        const Ring ring(area_.get() + offset);
        layout.push_back({std::string(ring.Name(), ::strnlen(ring.Name(), NameSize)),
                          ring.Capacity() + RingHeaderSize});
    }
    return layout;
}

std::uint32_t RingSink::RingFor(const char* channelName) const
{
    // Index 0 is meta and is never chosen for a channel. The first ring whose name matches or is
    // empty wins; since the default ring is last and unnamed, unlisted channels land there.
    for (std::size_t i = 1; i < rings_.size(); ++i)
    {
        const Ring ring(area_.get() + rings_[i]);
        if (ring.Name()[0] == '\0' || std::strncmp(ring.Name(), channelName, NameSize) == 0)
        {
            return static_cast<std::uint32_t>(i);
        }
    }
    return static_cast<std::uint32_t>(rings_.size() - 1);
}

void RingSink::Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
                   std::string_view text)
{
    // The clock is read and the day compared under the lock: records then follow their time stamps, and
    // a new day's record precedes every record of that day.
    const std::lock_guard guard(lock_);
    const util::Now now = CurrentTime();
    // lastDay_ starts at 0 and days run from 1 to 31, so the first message always writes a day
    // record into the meta ring.
    const bool newDay = lastDay_ != now.day;
    lastDay_ = now.day;
    char line[LineSize];
    const std::size_t textBytes = CutAtCharacter(text, MaxTextBytes);
    const int length = std::snprintf(line, sizeof line, "[%02d:%02d:%02d.%03d] %c [%x] %.30s:%d:%.30s %.*s",
                                     now.hour, now.minute, now.second, now.millisecond, LevelLetter(level),
                                     threadId, site.BaseName(), site.Line(), channelName,
                                     static_cast<int>(textBytes), text.data());

    if (newDay)
    {
        char dayLine[64];
        const int dayLength = std::snprintf(dayLine, sizeof dayLine, "*** It is now %04d-%02d-%02d %s", now.year,
                                            now.month, now.day, util::FormatUtcOffset(now.offsetMinutes).c_str());
        WriteRecord(0, std::string_view(dayLine, std::min<std::size_t>(dayLength, sizeof dayLine - 1)));
    }
    if (length > 0)
    {
        // snprintf returns the untruncated length, so it is clamped to what the buffer holds
        // without its NUL. The day record is written first and so gets the smaller sequence
        // number.
        WriteRecord(RingFor(channelName), std::string_view(line, std::min<std::size_t>(length, sizeof line - 1)));
    }
    // Levels at or below LevelError trigger a drain, so the error file gets the rings' contents
    // with this message last.
    if (level <= LevelError)
    {
        Drain();
    }
}

void RingSink::WriteRecord(std::uint32_t ringIndex, std::string_view text)
{
    Ring ring(area_.get() + rings_[ringIndex]);
    // A text longer than an empty ring can hold is cut rather than never fitting.
    text = text.substr(0, std::min<std::size_t>(text.size(), ring.MaxText()));
    const auto length = static_cast<std::uint32_t>(text.size());
    // E.g. a 10-byte text needs 8 + 12 = 20 bytes.
    const std::uint32_t needed = 8 + RoundUp4(length);

    // One counter numbers records across all rings, meta included, and wraps at 2^32.
    const std::uint32_t sequence = LoadLe32(area_.get());
    StoreLe32(area_.get(), sequence + 1);

    // The Empty() test ends the loop, and the MaxText cut above leaves room for the record once
    // the ring is empty.
    while (ring.FreeSpace() < needed && !ring.Empty())
    {
        ring.DropOldest();
    }
    const std::uint32_t write = ring.Write();
    ring.SetWord(write, length);
    ring.SetWord(write + 4, sequence);
    ring.CopyIn(write + 8, text);
    ring.SetWrite((write + needed) % ring.Capacity());
}

void RingSink::Drain()
{
    // The error file is opened on the first drain only, in append mode, and the BEGIN header with
    // the version is written once per opened file.
    if (file_ == nullptr)
    {
        // 'e': the error file is not inherited by child processes.
        file_ = std::fopen(Text().c_str(), "ae");
        if (file_ == nullptr)
        {
            // If the file cannot be opened, the rings keep their records and a later drain tries
            // again.
            return;
        }
        std::fprintf(file_, "--- BEGIN ---\nVersion: %s\n", version_.c_str());
    }

    const std::uint32_t counter = LoadLe32(area_.get());
    std::vector<Ring> rings;
    rings.reserve(rings_.size());
    for (const std::uint32_t offset : rings_)
    {
        rings.emplace_back(area_.get() + offset);
    }
    for (;;)
    {
        // The oldest record across the rings; comparing relative to the counter survives its wrap.
        Ring* oldest = nullptr;
        std::uint32_t oldestAge = 0;
        for (Ring& ring : rings)
        {
            if (ring.Empty())
            {
                continue;
            }
            // Every stored sequence was issued before the counter's value, so unsigned subtraction
            // gives the oldest record the smallest age. E.g. with counter 10, sequences 3 and 7
            // give ages 2^32 - 7 and 2^32 - 3, so 3 is written first. With counter 2 after a wrap,
            // 0xFFFFFFFF has age 0xFFFFFFFD and comes before 1, whose age is 0xFFFFFFFF.
            const std::uint32_t age = ring.Word(ring.Read() + 4) - counter;
            if (oldest == nullptr || age < oldestAge)
            {
                oldest = &ring;
                oldestAge = age;
            }
        }
        if (oldest == nullptr)
        {
            break;
        }
        const std::uint32_t read = oldest->Read();
        oldest->WriteOut(file_, read + 8, oldest->Word(read));
        std::fputc('\n', file_);
        // Each written record is removed, so the loop ends once every ring, meta included, is
        // empty, and a later drain writes only newer records.
        oldest->DropOldest();
    }
    std::fflush(file_);
}

} // namespace common::debug
