/*
 * Tests connecting through the simulated library: name binding, the init call and its event, card
 * folder creation, and fault switches that refuse a connection or drop it partway through. These
 * tests do not connect in SetUp, so each one starts disconnected and calls Connect where it needs
 * to. Switches are set with setenv before the Connect that must see them, and any call made
 * without a connection fails with kNotConnected. The last test checks that the last error is kept
 * per thread.
 */
#include "tools/device_simulator/DeviceFixture.h"

#include <barrier>
#include <thread>

namespace tools::device_simulator::test
{
namespace
{

using namespace platform::rapi;

// The last error that each call reports while the device is not connected.
constexpr std::uint32_t kNotConnected = 1167;

using ConnectionTest = DeviceFixture;

TEST_F(ConnectionTest, LibraryExportsEveryFunctionByName)
{
    // SetUp already requires every name to bind; a missing one shows in loadError.
    EXPECT_EQ(Rapi().loadError, "");
}

TEST_F(ConnectionTest, ConnectsAndCreatesTheCardFolders)
{
    // Before any Connect, even the root query fails, with the not-connected error.
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Rapi().CeGetLastError(), kNotConnected);
    ASSERT_TRUE(Connect());
    // The root reports the directory attribute and nothing else.
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\Storage Card"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(HostExists("Storage Card"));

    // Another connection test on a connected device keeps its open files.
    const Handle file = Rapi().CeCreateFile(u"\\kept.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Connecting while already connected keeps the earlier handle usable, as the write below
    // shows.
    ASSERT_TRUE(Connect());
    std::uint32_t written = 0;
    EXPECT_NE(Rapi().CeWriteFile(file, "abc", 3, &written, nullptr), 0);
    EXPECT_NE(Rapi().CeCloseHandle(file), 0);
    // The bytes written through the library land in the host folder under the device root.
    EXPECT_EQ(ReadHostFile("kept.txt"), "abc");
}

TEST_F(ConnectionTest, ConnectFailuresLeaveTheDeviceDisconnected)
{
    struct Case
    {
        const char* fault;
        bool rootMissing;
        bool initReturnsFailure;
        RapiInitWait wait;
    };
    // With "fail", the init call returns a failure and the event cannot be waited on. With
    // "refuse" and a missing root, the event is signalled with a failing result. With "timeout",
    // the event is never signalled.
    const Case cases[] = {
        {"fail", false, true, RapiInitWait::Failed},
        {"refuse", false, false, RapiInitWait::Signalled},
        {"timeout", false, false, RapiInitWait::TimedOut},
        {"", true, false, RapiInitWait::Signalled},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fault) + (c.rootMissing ? " root missing" : ""));
        ::setenv("TARVESSA_DEVICE_FAULT_CONNECT", c.fault, 1);
        if (c.rootMissing)
        {
            ::setenv("TARVESSA_DEVICE_ROOT", m_folder.File("absent").c_str(), 1);
        }
        // initResult starts at S_OK, so the negative value checked below must have been written by
        // the simulator.
        RapiInit init{sizeof(RapiInit), -1, S_OK};
        const HResult result = Rapi().CeRapiInitEx(&init);
        EXPECT_EQ(result < 0, c.initReturnsFailure);
        // A time-out never signals, so a zero wait tells it apart without timing anything.
        EXPECT_EQ(WaitForRapiInit(init, 0), c.wait);
        if (c.wait == RapiInitWait::Signalled)
        {
            EXPECT_LT(init.initResult, 0);
        }
        EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Rapi().CeGetLastError(), kNotConnected);
        ::setenv("TARVESSA_DEVICE_ROOT", m_root.c_str(), 1);
    }
    ::unsetenv("TARVESSA_DEVICE_FAULT_CONNECT");
    // With the switch cleared, a connection succeeds, so the failed attempts left nothing behind.
    EXPECT_TRUE(Connect());
}

// With a limit of 100000 bytes, the first 65536-byte chunk fits. The second would bring the total
// to 131072, so it fails, writes nothing and drops the connection.
TEST_F(ConnectionTest, DisconnectAfterBytesDropsTheConnectionAndItsHandles)
{
    ::setenv("TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES", "100000", 1);
    ASSERT_TRUE(Connect());
    const Handle file = Rapi().CeCreateFile(u"\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string chunk(65536, 'x');
    std::uint32_t written = 0;
    EXPECT_NE(Rapi().CeWriteFile(file, chunk.data(), 65536, &written, nullptr), 0);
    EXPECT_EQ(written, 65536u);
    EXPECT_EQ(Rapi().CeWriteFile(file, chunk.data(), 65536, &written, nullptr), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Rapi().CeGetLastError(), kNotConnected);
    EXPECT_EQ(ReadHostFile("big.bin").size(), 65536u);
    // Once dropped, the connection fails every call, not only writes.
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\big.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Rapi().CeGetLastError(), kNotConnected);

    // A new connection works again, but the old handle is gone.
    ::unsetenv("TARVESSA_DEVICE_DISCONNECT_AFTER_BYTES");
    ASSERT_TRUE(Connect());
    // A handle from the dropped connection is unknown to the new one and fails with 6.
    EXPECT_EQ(Rapi().CeCloseHandle(file), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), 6u);
    // The file written before the drop stays on the host and reads as a normal file.
    EXPECT_EQ(Rapi().CeGetFileAttributes(u"\\big.bin"), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ConnectionTest, DisconnectAfterCallsFailsTheNextCall)
{
    ::setenv("TARVESSA_DEVICE_DISCONNECT_AFTER_CALLS", "2", 1);
    // Counting starts after connecting: the attribute query and the first directory succeed, and
    // the third call fails without touching the host.
    ASSERT_TRUE(Connect());
    EXPECT_NE(Rapi().CeGetFileAttributes(u"\\"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(Rapi().CeCreateDirectory(u"\\A", nullptr), 0);
    EXPECT_EQ(Rapi().CeCreateDirectory(u"\\B", nullptr), 0);
    EXPECT_EQ(Rapi().CeGetLastError(), kNotConnected);
    EXPECT_FALSE(HostExists("B"));
}

TEST_F(ConnectionTest, LastErrorIsKeptPerThread)
{
    ASSERT_TRUE(Connect());
    WriteHostFile("present.txt", "x");
    // Both threads fail first, then both read their error: each must see its own.
    std::barrier bothFailed(2);
    std::uint32_t missingError = 0;
    std::uint32_t existsError = 0;
    std::thread missing(
        [&]
        {
            Rapi().CeDeleteFile(u"\\absent.txt");
            bothFailed.arrive_and_wait();
            missingError = Rapi().CeGetLastError();
        });
    std::thread exists(
        [&]
        {
            Rapi().CeCreateDirectory(u"\\present.txt", nullptr);
            bothFailed.arrive_and_wait();
            existsError = Rapi().CeGetLastError();
        });
    missing.join();
    exists.join();
    // Deleting an absent file gives 2, and creating a directory where a file stands gives 183.
    EXPECT_EQ(missingError, 2u);
    EXPECT_EQ(existsError, 183u);
}

} // namespace
} // namespace tools::device_simulator::test
