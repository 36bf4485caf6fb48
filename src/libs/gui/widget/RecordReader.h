#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace gui::widget
{

// Where a widget record is read from: little-endian values and NUL-terminated strings of one entry.
// Past the entry's end every value reads as 0 and every string as empty, so a short record loads
// with zero values and never reads beyond its bytes.
class RecordReader
{
public:
    // Record strings keep their first this many bytes; the rest up to the NUL is read and dropped.
    static constexpr std::size_t kKeptStringBytes = 1022;

    virtual ~RecordReader() = default;
    virtual std::uint8_t ReadU8() = 0;
    virtual std::uint16_t ReadU16() = 0;
    virtual std::uint32_t ReadU32() = 0;
    virtual std::string ReadString() = 0;
    // Bytes left in the entry: counts read from a record are checked against it.
    virtual std::uint64_t Remaining() const = 0;
};

// A record held in memory.
class BufferRecordReader : public RecordReader
{
public:
    explicit BufferRecordReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint8_t ReadU8() override;
    std::uint16_t ReadU16() override;
    std::uint32_t ReadU32() override;
    std::string ReadString() override;
    std::uint64_t Remaining() const override { return m_bytes.size() - m_position; }

private:
    std::uint32_t _Read(std::size_t n);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

} // namespace gui::widget
