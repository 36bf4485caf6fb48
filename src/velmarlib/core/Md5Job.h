#pragma once

#include "libs/common/eventloop/Event.h"
#include "libs/common/eventloop/Signal.h"
#include "libs/common/file/File.h"
#include "libs/common/thread/IJob.h"
#include "libs/system/Md5.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace common::eventloop
{
class NotifiedBase;
}

namespace velmarlib::core
{

// Progress of a long job: the bytes done so far and the rate of the last measurement.
class ProgressMonitorEvent : public common::eventloop::Event
{
public:
    ProgressMonitorEvent(uint64_t bytesDone, uint32_t speed) : bytesDone(bytesDone), speed(speed) {}
    ~ProgressMonitorEvent() override;

    uint64_t bytesDone;
    uint32_t speed; // bytes per second
};

// Counts the bytes of a job and publishes a ProgressMonitorEvent about every 500 ms. It does not ask
// the clock on every block: from the rate of the last update it works out how many bytes should be
// done 500 ms later and updates only when the count gets there. Used on the job's thread; its signal
// delivers to the owner thread given at construction (or at once when there is none).
class ProgressMonitor
{
public:
    static constexpr uint32_t kIntervalMs = 500;

    explicit ProgressMonitor(common::eventloop::NotifiedBase* owner);

    // Adds the bytes; updates once the count reached the threshold.
    void AddBytes(uint64_t bytes);
    // Measures the rate since the last update and publishes it (unless no time has passed).
    void Update();

    uint64_t GetBytesDone() const { return m_bytesDone; }
    uint64_t GetNextThreshold() const { return m_nextThreshold; }
    uint32_t GetSpeed() const { return m_speed; }
    common::eventloop::Signal& GetSignal() { return m_signal; }

private:
    uint64_t m_bytesDone = 0;
    uint64_t m_nextThreshold = 1; // the first block triggers an update
    uint64_t m_bytesAtLastUpdate = 0;
    uint32_t m_lastUpdateTick = 0;
    uint32_t m_interval = kIntervalMs;
    uint32_t m_speed = 0;
    common::eventloop::Signal m_signal;
};

// A job that computes the MD5 digest of a file, one block of 65,535 bytes per step, and reports its
// progress through its monitor. The file is opened by the first step. After the job ended its user
// reads the error code (a Windows code of a failed open or read, else 0), whether the digest was
// completed, and the digest.
class AsyncMd5 : public common::thread::IJob
{
public:
    static constexpr uint32_t kTypeMask = 0x400;
    static constexpr uint32_t kBlockSize = 0xFFFF;

    // `owner`: the thread that receives the progress events.
    AsyncMd5(const std::string& path, common::eventloop::NotifiedBase* owner);
    ~AsyncMd5() override;

    bool Step() override;
    bool Cancel() override;
    bool IsCancelled() const override;
    uint32_t GetTypeMask() const override { return kTypeMask; }

    uint32_t GetErrorCode() const { return m_errorCode; }
    // True once the whole file (or the part read before a read error) went into a finished digest;
    // false for a job cancelled or stopped before its end and for a file that could not be opened.
    bool IsDigestComplete() const { return m_digestComplete; }
    // The 16 digest bytes and their text; valid when IsDigestComplete.
    std::array<uint8_t, 16> GetDigest() const;
    std::string GetDigestHex();

    ProgressMonitor& GetMonitor() { return m_monitor; }
    const std::string& GetPath() const { return m_path; }

private:
    ProgressMonitor m_monitor;
    Md5Context m_context;
    std::string m_path;
    common::file::File m_file;
    std::unique_ptr<uint8_t[]> m_buffer;
    std::atomic<bool> m_cancelled{false};
    uint32_t m_errorCode = 0;
    bool m_digestComplete = false;
};

} // namespace velmarlib::core
