#pragma once

// Checks that ours and the baseline did the same work, outside the measured time: a benchmark whose
// two sides produce different results compares nothing and must fail loudly, not print a ratio.
#include "Interleaved.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tv::bench
{

// Thrown when the two sides of a benchmark disagree; RunBenchmarks reports it and fails.
class ResultMismatch : public std::runtime_error
{
public:
    explicit ResultMismatch(const std::string& what) : std::runtime_error("results differ: " + what) {}
};

inline void ExpectSame(bool same, const std::string& what)
{
    if (!same)
    {
        throw ResultMismatch(what);
    }
}

// The byte offset of the first difference between two files; -1 when they are equal, the shorter
// file's size when one is a prefix of the other. Throws when either cannot be read.
inline long long FirstDifference(const std::string& a, const std::string& b)
{
    struct Fd
    {
        int fd;
        ~Fd()
        {
            if (fd >= 0)
            {
                ::close(fd);
            }
        }
    };
    const Fd left{::open(a.c_str(), O_RDONLY | O_CLOEXEC)};
    const Fd right{::open(b.c_str(), O_RDONLY | O_CLOEXEC)};
    if (left.fd < 0 || right.fd < 0)
    {
        throw std::runtime_error("cannot open " + (left.fd < 0 ? a : b) + " to compare it");
    }
    constexpr size_t kChunk = size_t{1} << 20;
    std::vector<char> x(kChunk);
    std::vector<char> y(kChunk);
    long long offset = 0;
    for (;;)
    {
        const auto fill = [](int fd, std::vector<char>& buffer)
        {
            size_t got = 0;
            while (got < buffer.size())
            {
                const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
                if (n < 0)
                {
                    throw std::runtime_error("cannot read a file to compare it");
                }
                if (n == 0)
                {
                    break;
                }
                got += static_cast<size_t>(n);
            }
            return got;
        };
        const size_t n = fill(left.fd, x);
        const size_t m = fill(right.fd, y);
        const size_t common = std::min(n, m);
        for (size_t i = 0; i < common; i += 4096)
        {
            const size_t length = std::min<size_t>(4096, common - i);
            if (std::memcmp(x.data() + i, y.data() + i, length) != 0)
            {
                size_t at = i;
                while (x[at] == y[at])
                {
                    ++at;
                }
                return offset + static_cast<long long>(at);
            }
        }
        if (n != m)
        {
            return offset + static_cast<long long>(common);
        }
        if (n == 0)
        {
            return -1;
        }
        offset += static_cast<long long>(n);
    }
}

// Fails loudly unless both files hold the same bytes.
inline void ExpectSameFile(const std::string& ours, const std::string& baseline)
{
    const long long at = FirstDifference(ours, baseline);
    ExpectSame(at < 0, ours + " and " + baseline + " differ at byte " + std::to_string(at));
}

// Every regular file below `baseline` has an equal file at the same place below `ours`, and `ours`
// holds no other file, leaving out the relative paths in `ignored`. The number of files compared.
inline size_t ExpectSameTree(const std::filesystem::path& ours, const std::filesystem::path& baseline,
                             const std::vector<std::string>& ignored = {})
{
    namespace fs = std::filesystem;
    const auto listed = [&ignored](const fs::path& root)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root))
        {
            const std::string relative = fs::relative(entry.path(), root).string();
            if (entry.is_regular_file() &&
                std::find(ignored.begin(), ignored.end(), relative) == ignored.end())
            {
                names.push_back(relative);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> mine = listed(ours);
    const std::vector<std::string> theirs = listed(baseline);
    ExpectSame(mine == theirs, "the files below " + ours.string() + " are not those below " +
                                   baseline.string() + " (" + std::to_string(mine.size()) + " against " +
                                   std::to_string(theirs.size()) + ")");
    for (const std::string& name : theirs)
    {
        ExpectSameFile((ours / name).string(), (baseline / name).string());
    }
    return theirs.size();
}

// RunInterleaved with a check after every round, once both sides have run (outside both times).
template <typename Ours, typename Baseline, typename Check>
void RunChecked(benchmark::State& state, Interleaved& figures, Ours&& ours, Baseline&& baseline, Check&& check)
{
    ours();
    baseline();
    check();
    for (auto _ : state)
    {
        figures.TimedRound(state, ours, baseline);
        check();
    }
    figures.Report(state);
}

} // namespace tv::bench
