#include "libs/platform/NamedLock.h"
#include "libs/platform/WindowsError.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace platform
{
namespace
{

// A name of this test process's own, so that test runs side by side never meet.
std::string NameOf(const std::string& what)
{
    return "tarvessa-test/" + std::to_string(::getpid()) + "/" + what;
}

// A process of its own that asks for the name (as another user when `uid` is given): it says 'H' when it
// holds the name, then keeps it until it is killed; 'B' when another holder has it; 'E' otherwise.
class OtherHolder
{
public:
    explicit OtherHolder(const std::string& name, uid_t uid = static_cast<uid_t>(-1))
    {
        int ends[2];
        if (::pipe(ends) != 0)
        {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(ends[0]);
            char said = 'E';
            NamedLock lock;
            if (uid == static_cast<uid_t>(-1) || (::setgid(uid) == 0 && ::setuid(uid) == 0))
            {
                said = lock.TryLock(name) ? 'H' : GetLastError() == ERROR_SHARING_VIOLATION ? 'B' : 'E';
            }
            [[maybe_unused]] const ssize_t written = ::write(ends[1], &said, 1);
            while (lock.IsLocked())
            {
                ::pause();
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        if (m_pid > 0 && ::read(ends[0], &m_said, 1) != 1)
        {
            m_said = '?';
        }
        ::close(ends[0]);
    }
    ~OtherHolder() { Kill(); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    char Said() const { return m_said; }

    // Ends it the hard way: it can let go of nothing itself.
    void Kill()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    char m_said = '?';
};

// One holder at a time, also between two objects of one process; a name of any length the system takes.
TEST(NamedLockTest, AHoldIsExclusiveUntilItsHolderLetsGo)
{
    const std::string name = NameOf("exclusive");
    NamedLock first;
    ASSERT_TRUE(first.TryLock(name));
    EXPECT_TRUE(first.TryLock(name)); // held already
    NamedLock second;
    EXPECT_FALSE(second.TryLock(name));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(second.IsLocked());
    NamedLock other;
    EXPECT_TRUE(other.TryLock(name + "/other"));
    first.Release();
    EXPECT_FALSE(first.IsLocked());
    EXPECT_TRUE(second.TryLock(name));

    const struct
    {
        std::string name;
        bool held;
    } cases[] = {
        {"", false},
        {std::string(NamedLock::kMaxNameBytes + 1, 'x'), false},
        {(name + std::string(NamedLock::kMaxNameBytes, 'x')).substr(0, NamedLock::kMaxNameBytes), true},
    };
    for (const auto& c : cases)
    {
        NamedLock lock;
        EXPECT_EQ(lock.TryLock(c.name), c.held) << c.name.size();
        if (!c.held)
        {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << c.name.size();
        }
    }
}

// Another process is refused while this one holds the name, also one of another user; a holder that is
// killed holds nothing any more.
TEST(NamedLockTest, OtherProcessesAreRefusedUntilTheHolderEnds)
{
    const std::string name = NameOf("processes");
    {
        NamedLock mine;
        ASSERT_TRUE(mine.TryLock(name));
        EXPECT_EQ(OtherHolder(name).Said(), 'B');
        if (::geteuid() == 0)
        {
            EXPECT_EQ(OtherHolder(name, 65534).Said(), 'B') << "another user";
        }
    }
    OtherHolder other(name);
    ASSERT_EQ(other.Said(), 'H');
    NamedLock mine;
    EXPECT_FALSE(mine.TryLock(name));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    other.Kill();
    EXPECT_TRUE(mine.TryLock(name));
}

// A program that the holder starts, and that outlives the hold, does not keep the name.
TEST(NamedLockTest, AProgramTheHolderStartsDoesNotKeepTheHold)
{
    const std::string name = NameOf("started");
    NamedLock mine;
    ASSERT_TRUE(mine.TryLock(name));
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* arguments[] = {program, seconds, nullptr};
    pid_t started = -1;
    ASSERT_EQ(::posix_spawn(&started, program, nullptr, nullptr, arguments, environ), 0);
    mine.Release();
    NamedLock next;
    EXPECT_TRUE(next.TryLock(name));
    ::kill(started, SIGKILL);
    ::waitpid(started, nullptr, 0);
}

} // namespace
} // namespace platform
