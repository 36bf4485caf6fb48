/*
 * Writes messages to a log file that is opened lazily on the first Log call. The same mutex guards
 * the open and every write. The path comes from the base's text, and the product version is
 * captured at construction for the start banner. Each line holds the local time, level letter,
 * thread, base name, line and channel, then the text and the trimmed function name. A date line is
 * inserted whenever the day of month changes.
 */
#include "libs/common/debug/FileSink.h"

#include "libs/common/debug/LogLevel.h"
#include "libs/common/debug/LogSite.h"
#include "libs/platform/ProductInfo.h"

#include <sstream>

namespace common::debug
{

FileSink::FileSink(const char* path) : LogSink(path), version_(platform::GetProductVersion())
{
}

FileSink::~FileSink()
{
    // The file is closed only if it was opened; Log leaves file_ null when fopen fails.
    if (file_ != nullptr)
    {
        std::fclose(file_);
    }
}

util::Now FileSink::CurrentTime() const
{
    return util::Now::Local();
}

void FileSink::Log(const LogSite& site, const char* channelName, int level, std::uint32_t threadId,
                   std::string_view text)
{
    const std::lock_guard guard(lock_);
    if (file_ == nullptr)
    {
        // 'e': the log file is not inherited by child processes.
        file_ = std::fopen(Text().c_str(), "ae");
        if (file_ == nullptr)
        {
            return;
        }
        // lastDay_ starts at the banner's day, so the first message gets no separate date line.
        const util::Now start = CurrentTime();
        std::ostringstream stamp;
        stamp << start;
        std::fprintf(file_, "*** Starting at %s, version=%s\n", stamp.str().c_str(), version_.c_str());
        lastDay_ = start.day;
    }

    const util::Now now = CurrentTime();
    // Only the day of month is compared, so any change of day writes one date line with the UTC
    // offset.
    if (now.day != lastDay_)
    {
        std::fprintf(file_, "*** It is now %04d-%02d-%02d %s\n", now.year, now.month, now.day,
                     util::FormatUtcOffset(now.offsetMinutes).c_str());
        lastDay_ = now.day;
    }
    // Example prefix: "[09:05:03.007] E [1a2b] FileSink.cpp:118:Sqlite: ".
    std::fprintf(file_, "[%02d:%02d:%02d.%03d] %c [%x] %s:%d:%s: ", now.hour, now.minute, now.second,
                 now.millisecond, LevelLetter(level), threadId, site.BaseName(), site.Line(), channelName);
    // fwrite with the view's size is used because the text need not be null-terminated.
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fprintf(file_, " in %s\n", site.Function());
    std::fflush(file_);
}

} // namespace common::debug
