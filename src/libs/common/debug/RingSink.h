#pragma once

#include "libs/common/debug/LogSink.h"
#include "libs/common/debug/Now.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace common::debug
{

// Keeps the recent messages of chosen channels in memory rings and, each time an Error arrives,
// writes them oldest first to the error file, the Error itself last.
//
// The ring spec lists rings separated by ';' or ',': "Name=N" gives channel Name a ring of N x 512
// bytes, a bare number N sets the default ring (every other channel) to N x 512 bytes (4096 when not
// given), and a bare name gives that channel 2048 bytes. Rings come in spec order after a small "meta"
// ring that holds the day changes; the default ring comes last. A bad or zero number is skipped with
// a warning.
class RingSink : public LogSink
{
public:
    RingSink(const char* errorFilePath, const char* ringSpec);
    ~RingSink() override;

    void Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
             std::string_view text) override;

    struct RingLayout
    {
        std::string name;   // "" for the default ring
        std::uint32_t size; // bytes, header included
    };
    // The rings in area order: "meta" first, the default ring last.
    std::vector<RingLayout> Layout() const;

protected:
    // The local time stamped on each record; tests replace it.
    virtual util::Now CurrentTime() const;

private:
    std::uint32_t RingFor(const char* channelName) const;
    void WriteRecord(std::uint32_t ring, std::string_view text);
    void Drain();

    std::FILE* file_ = nullptr;
    std::mutex lock_;
    std::unique_ptr<std::uint8_t[]> area_;
    std::vector<std::uint32_t> rings_; // area offset of each ring, meta first
    int lastDay_ = 0; // guarded by lock_
    std::string version_;
};

} // namespace common::debug
