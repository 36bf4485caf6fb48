/*
 * Tests the HTTP download manager against a loopback server through the transport built by
 * `HttpFactoryWizard`. Each test queues requests with `Add`, waits on the `HttpEventRecorder` for
 * their end events, then checks the status, detail code, progress reports and the bytes written
 * into the stream. `SetUp` builds the manager with short stall limits, and tests change the limits
 * by installing a new factory with `SetHttpFactory` before they add a request. The server outlives
 * the manager, and the recorder outlives it too, so reports sent while the manager is destroyed
 * still land somewhere. Stream faults come from `LimitedStream`, and progress pacing is driven by
 * a fake tick function.
 */
#include "libs/common/debug/LogLevel.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpRequest.h"
#include "libs/platform/Tick.h"
#include "support/HttpEventRecorder.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSocket.h"
#include "support/TempFolder.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"
#include "tools/rovenna_wizard/http/HttpRequestWizard.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <tuple>

namespace
{

using common::network::http::HttpDownloadManager;
using common::network::http::HttpRequest;
using common::network::http::kDetailCannotConnect;
using common::network::http::kDetailIncomplete;
using common::network::http::kDetailNone;
using common::network::http::kDetailOtherFailure;
using common::network::http::kDetailStalled;
using common::network::http::kDetailTooManyRedirects;
using test_support::HttpEventRecorder;
using test_support::LoopbackHttpServer;
using test_support::LoopbackSocket;
using Fault = LoopbackHttpServer::Fault;
using Route = LoopbackHttpServer::Route;

// libcurl codes as they appear in statuses (451 + code).
constexpr int32_t kUnsupportedProtocol = 451 + 1;
constexpr int32_t kCouldNotConnect = 451 + 7;
constexpr int32_t kPartialFile = 451 + 18;
constexpr int32_t kTimedOut = 451 + 28;
constexpr int32_t kTooManyRedirects = 451 + 47;
constexpr int32_t kPeerNotVerified = 451 + 60;

// A page whose title marks a missing file: the cases below expect status 404 and an empty stream
// for it, even when the server answers 200, while HTML without that title passes through.
const std::string kNotFoundPage = "<html><head><title>404 Not Found</title></head><body>gone</body></html>";

// "<prefix><number>", built by appending (g++ 12 warns wrongly about literal + to_string).
std::string Numbered(const char* prefix, int64_t number)
{
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// Rebuilds, offset by offset, the bytes the server generates, so a test can compare what it
// received with what was sent.
std::string Generated(uint64_t size)
{
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = LoopbackHttpServer::GeneratedByte(i);
    return bytes;
}

// A stream that takes `limit` bytes and then fails, like a full disk; with failingFlush it takes
// everything but cannot flush it, like a disk that fills at the end.
class LimitedBuffer : public std::streambuf
{
public:
    // `limit` is how many bytes are accepted in all before every further write fails.
    explicit LimitedBuffer(size_t limit, bool failingFlush = false)
        : m_left(limit), m_failingFlush(failingFlush)
    {
    }

protected:
    // A failed sync makes `flush` set badbit, so the stream turns bad only after all bytes were
    // taken.
    int sync() override { return m_failingFlush ? -1 : 0; }
    // Discards the bytes and reports how many fit: a write of 1000 with 300 left returns 300 and
    // leaves 0, and the short count makes the ostream set badbit.
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        const std::streamsize taken = std::min<std::streamsize>(count, static_cast<std::streamsize>(m_left));
        m_left -= static_cast<size_t>(taken);
        return taken;
    }
    // Single characters go through the same count, so a full buffer answers eof and the stream
    // fails there too.
    int_type overflow(int_type ch) override { return xsputn(nullptr, 1) == 1 ? ch : traits_type::eof(); }

private:
    size_t m_left;
    bool m_failingFlush;
};

// An ostream over its own `LimitedBuffer`; the base is built with no buffer because the member
// does not exist yet when the base is constructed.
class LimitedStream : public std::ostream
{
public:
    explicit LimitedStream(size_t limit, bool failingFlush = false)
        : std::ostream(nullptr), m_buffer(limit, failingFlush)
    {
        // Attaching the buffer with `rdbuf` also clears the badbit the null buffer set.
        rdbuf(&m_buffer);
    }

private:
    LimitedBuffer m_buffer;
};

class HttpTransportTest : public ::testing::Test
{
protected:
    // A 1 byte/s floor over a 1 s window makes a stalled server time out in about a second, which
    // keeps the stall cases fast.
    void SetUp() override
    {
        HttpTransferLimits limits;
        limits.connectTimeoutMs = 10000;
        limits.lowSpeedBytesPerSecond = 1;
        limits.lowSpeedTimeSeconds = 1;
        // The recorder is bound to this manager, so it must be created after it.
        m_manager = HttpDownloadManager::Create();
        m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
        m_recorder = std::make_unique<HttpEventRecorder>(*m_manager);
    }

    void TearDown() override
    {
        // The manager goes first, so any end reported while it is destroyed reaches a recorder
        // that still exists.
        HttpDownloadManager::Destroy(std::move(m_manager));
        m_recorder.reset();
    }

    // A stalled server is then never given up on: only a cancel can end the transfer.
    void NeverGiveUpOnAStall()
    {
        // Fresh limits: only the low-speed window is set, to a day, so the stall limit never fires
        // within a test.
        HttpTransferLimits limits;
        limits.lowSpeedTimeSeconds = 24 * 3600;
        m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
    }

    int64_t Add(const std::string& url, std::shared_ptr<std::ostream> stream,
                const HttpRequest::Pairs& parameters = {})
    {
        // Parameters are added in the order given, which the query test checks on the wire.
        std::unique_ptr<HttpRequest> request = m_manager->CreateRequest(std::move(stream));
        request->SetUrl(url.c_str());
        for (const auto& [name, value] : parameters)
            request->AddParameter(name, value);
        return m_manager->AddTask(std::move(request));
    }

    // Runs one download to its end: its status and detail code, -1 for both when it did not end in time.
    std::pair<int32_t, int32_t> FetchEnd(const std::string& url, std::shared_ptr<std::ostream> stream,
                                         const HttpRequest::Pairs& parameters = {})
    {
        const int64_t id = Add(url, std::move(stream), parameters);
        // The result is empty when no end event arrived within the recorder's wait.
        const auto finished = m_recorder->WaitForFinished(id);
        return finished ? std::pair(finished->status, finished->detail) : std::pair(-1, -1);
    }

    // Runs one download to its end; the status, -1 when it did not end in time.
    int32_t Fetch(const std::string& url, std::shared_ptr<std::ostream> stream,
                  const HttpRequest::Pairs& parameters = {})
    {
        return FetchEnd(url, std::move(stream), parameters).first;
    }

    // Declared first: it stops after the manager and its transfers are gone.
    LoopbackHttpServer m_server;
    std::shared_ptr<HttpDownloadManager> m_manager;
    std::unique_ptr<HttpEventRecorder> m_recorder;
};

TEST_F(HttpTransportTest, AnswersGiveTheirStatusAndTheBodyWritten)
{
    // The detail code says why a transfer failed, in terms that need no knowledge of the transport.
    struct Case
    {
        const char* name;
        Route route;
        int32_t status;
        std::string body;
        int32_t detail = kDetailNone;
    };
    // Large enough that cutting at 100000 bytes leaves a real partial body.
    const std::string big = Generated(300000);
    const Case cases[] = {
        {"ok", {200, "hello"}, 200, "hello"},
        {"large", {200, big}, 200, big},
        {"empty", {200, ""}, 200, ""},
        {"not-found-page", {404, kNotFoundPage, "text/html"}, 404, ""},
        {"not-found-other", {404, "no such file"}, 404, "no such file"},
        // The page stands for a missing file even when the server says 200.
        {"not-found-page-200", {200, kNotFoundPage, "text/html"}, 404, ""},
        {"page-without-marker", {200, "<html>fine</html>", "text/html"}, 200, "<html>fine</html>"},
        {"range", {416, "bad range"}, 416, "bad range"},
        {"unavailable", {503, "later"}, 503, "later"},
        // A response code arrived, but the transfer failed: the status says so.
        {"cut",
         {200, big, "application/octet-stream", Fault::CutMidBody, 100000},
         kPartialFile,
         big.substr(0, 100000),
         kDetailIncomplete},
        // One byte keeps the measured speed below the limit at once, so the time-out comes soon.
        {"stall-mid-body",
         {200, big, "application/octet-stream", Fault::StallMidBody, 1},
         kTimedOut,
         big.substr(0, 1),
         kDetailStalled},
        // Connected, but no answer: a stall, not a server that cannot be reached.
        {"stall-before-headers",
         {200, big, "application/octet-stream", Fault::StallBeforeHeaders},
         kTimedOut,
         "",
         kDetailStalled},
    };
    // The redirect target, checked through the body it returns.
    m_server.SetBody("/target", "moved here");
    Route redirect{302, "see elsewhere"};
    redirect.location = m_server.Url("/target");
    m_server.SetRoute("/redirect", redirect);
    // Only HTTP and HTTPS are fetched, also at the end of a redirect.
    redirect.location = "file:///etc/hostname";
    m_server.SetRoute("/redirect-to-file", redirect);
    // A redirect to itself is followed until the transport gives up.
    redirect.location = m_server.Url("/loop");
    m_server.SetRoute("/loop", redirect);
    // Each redirect path is paired with the status, body and detail code it ends with.
    for (const auto& [path, status, body, detail] :
         {std::tuple<std::string, int32_t, std::string, int32_t>{"/redirect", 200, "moved here", kDetailNone},
          {"/redirect-to-file", kUnsupportedProtocol, "", kDetailOtherFailure},
          {"/loop", kTooManyRedirects, "", kDetailTooManyRedirects}})
    {
        SCOPED_TRACE(path);
        auto stream = std::make_shared<std::ostringstream>();
        EXPECT_EQ(FetchEnd(m_server.Url(path), stream), std::pair(status, detail));
        EXPECT_EQ(stream->str(), body);
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a route of its own, so its hit count counts only its own fetch.
        const std::string path = std::string("/") + c.name;
        m_server.SetRoute(path, c.route);
        auto stream = std::make_shared<std::ostringstream>();
        EXPECT_EQ(FetchEnd(m_server.Url(path), stream), std::pair(c.status, c.detail));
        // Compared with `EXPECT_TRUE` so that a mismatch prints the size rather than 300000 bytes.
        EXPECT_TRUE(stream->str() == c.body) << stream->str().size() << " bytes written";
        // One hit shows the transport did not retry, not even after a cut or a stall.
        EXPECT_EQ(m_server.GetHitCount(path), 1u);
    }
}

TEST_F(HttpTransportTest, QueryParametersAreEscapedAndAppendedInOrder)
{
    struct Case
    {
        std::string path;
        HttpRequest::Pairs parameters;
        std::string rawQuery;
    };
    // In "/odd", '&', ' ', '=', '/' and the UTF-8 bytes are percent-encoded, and an empty value
    // still gets its '='; in "/has?v=1", the parameters follow the URL's own query after '&'.
    const Case cases[] = {
        {"/plain", {}, ""},
        {"/two", {{"platform", "x"}, {"lang", "y"}}, "platform=x&lang=y"},
        {"/odd", {{"q&r", "a b&c=d/\xC3\xA9"}, {"empty", ""}}, "q%26r=a%20b%26c%3Dd%2F%C3%A9&empty="},
        {"/has?v=1", {{"lang", "y"}}, "v=1&lang=y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The server's route is the path without the query the URL already carries.
        const std::string path = c.path.substr(0, c.path.find('?'));
        m_server.SetBody(path, "ok");
        EXPECT_EQ(Fetch(m_server.Url(c.path), std::make_shared<std::ostringstream>(), c.parameters), 200);
        const auto received = m_server.GetReceived(path);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].rawQuery, c.rawQuery);
        for (const auto& [name, value] : c.parameters)
        {
            const auto it = received[0].parameters.find(name);
            ASSERT_NE(it, received[0].parameters.end()) << name;
            EXPECT_EQ(it->second, value);
        }
    }
}

TEST_F(HttpTransportTest, QueuedDownloadsRunInOrderIntoTheirFiles)
{
    tv::test::TempFolder dir;
    std::vector<std::shared_ptr<std::ofstream>> files;
    std::vector<int64_t> ids;
    for (int i = 0; i < 4; ++i)
    {
        const std::string path = Numbered("/file", i);
        m_server.SetBody(path, std::string(1000 * (i + 1), static_cast<char>('a' + i)));
        files.push_back(std::make_shared<std::ofstream>(dir.File(Numbered("f", i)), std::ios::binary));
        ids.push_back(Add(m_server.Url(path), files.back()));
    }
    // Ids in a fresh manager start at 1 and rise by one per task.
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3, 4}));
    ASSERT_TRUE(m_recorder->WaitForFinishedCount(4));

    std::vector<std::string> ends;
    for (const auto& finished : m_recorder->GetFinished())
        ends.push_back(std::to_string(finished.id) + ":" + std::to_string(finished.status));
    // Ends arrive in the order the tasks were added, so one queued download runs after another.
    EXPECT_EQ(ends, (std::vector<std::string>{"1:200", "2:200", "3:200", "4:200"}));
    for (int i = 0; i < 4; ++i)
    {
        // The bytes are on disk when the end is reported, although the test still holds the stream.
        EXPECT_EQ(tv::test::ReadFile(dir.File(Numbered("f", i))),
                  std::string(1000 * (i + 1), static_cast<char>('a' + i)));
    }
}

TEST_F(HttpTransportTest, CancellingAQueuedAndTheRunningRequest)
{
    NeverGiveUpOnAStall();
    m_server.SetRoute("/stall",
                      {200, Generated(100000), "application/octet-stream", Fault::StallMidBody, 1000});
    m_server.SetBody("/next", "next");
    const int64_t stalled = Add(m_server.Url("/stall"), std::make_shared<std::ostringstream>());
    const int64_t queued = Add(m_server.Url("/next"), std::make_shared<std::ostringstream>());
    const int64_t last = Add(m_server.Url("/next"), std::make_shared<std::ostringstream>());
    // Once the server stalls, the first transfer is running and the other two are still queued.
    ASSERT_TRUE(m_server.WaitForStalls(1));

    EXPECT_TRUE(m_manager->RemoveTask(queued));
    EXPECT_TRUE(m_manager->RemoveTask(stalled));
    ASSERT_TRUE(m_recorder->WaitForFinishedCount(3));
    std::vector<std::string> ends;
    for (const auto& finished : m_recorder->GetFinished())
        ends.push_back(std::to_string(finished.id) + ":" + std::to_string(finished.status));
    // Each removal is reported at once with status 450, in the order of the removals, before the
    // last download ends.
    EXPECT_EQ(ends,
              (std::vector<std::string>{std::to_string(queued) + ":450", std::to_string(stalled) + ":450",
                                        std::to_string(last) + ":200"}));
    // One hit only: the removed queued request never reached the server.
    EXPECT_EQ(m_server.GetHitCount("/next"), 1u);
    // Too late: the request has ended.
    EXPECT_FALSE(m_manager->RemoveTask(last));
}

// A server that cannot be reached ends the transfer with libcurl's code and says so in its detail,
// whether the connection is refused or never answered within the time allowed for it.
TEST_F(HttpTransportTest, AServerThatCannotBeReachedIsToldApart)
{
    // Bound but not listening, so a connection to it is refused.
    LoopbackSocket refusing;
    ASSERT_TRUE(refusing.IsBound());
    EXPECT_EQ(FetchEnd(refusing.Url("/x"), std::make_shared<std::ostringstream>()),
              std::pair(kCouldNotConnect, kDetailCannotConnect));

    // A listener that never accepts, its queue filled by one waiting connection: further connections
    // are never answered.
    LoopbackSocket silent;
    ASSERT_TRUE(silent.IsBound());
    ASSERT_EQ(::listen(silent.Fd(), 0), 0);
    LoopbackSocket waiting;
    ASSERT_EQ(
        ::connect(waiting.Fd(), reinterpret_cast<const sockaddr*>(&silent.Address()), sizeof(sockaddr_in)),
        0);
    // A 300 ms connect limit ends the unanswered connect quickly; it ends as a time-out, yet its
    // detail still says the server could not be reached.
    HttpTransferLimits limits;
    limits.connectTimeoutMs = 300;
    m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
    EXPECT_EQ(FetchEnd(silent.Url("/x"), std::make_shared<std::ostringstream>()),
              std::pair(kTimedOut, kDetailCannotConnect));
}

TEST_F(HttpTransportTest, HttpsPeersAreVerifiedAgainstTheTrustStore)
{
    // Certificate and key files for a self-signed server, from the test data folder.
    const std::string data = TV_TEST_DATA_DIR "/http/";
    LoopbackHttpServer secure(
        LoopbackHttpServer::TlsFiles{data + "selfsigned-cert.pem", data + "selfsigned-key.pem"});
    secure.SetBody("/secret", "secret");
    tv::test::TempFolder folder;
    tv::test::WriteFile(folder.File("garbage.pem"), "not a certificate");
    struct Case
    {
        const char* name;
        std::string trustStore;
        int32_t status;
        bool storeUnreadable;
    };
    // A bare system may have no trust store: the peer is not verified either way.
    const char* systemStore = curl_version_info(CURLVERSION_NOW)->cainfo;
    // Without a readable compiled-in CA file, the system case must log the unreadable-store error
    // as well.
    const bool noSystemStore = systemStore == nullptr || ::access(systemStore, R_OK) != 0;
    const Case cases[] = {
        {"system store", "", kPeerNotVerified, noSystemStore},
        {"missing store", folder.File("missing.pem"), kPeerNotVerified, true},
        {"unreadable store", folder.File("garbage.pem"), kPeerNotVerified, true},
        {"store trusting the peer", data + "selfsigned-cert.pem", 200, false},
    };
    // Error records of `HttpRequest` are captured and taken after each fetch, so each case sees
    // only the records of its own fetch.
    auto* log = new test_support::LogCapture("HttpRequest", common::debug::LevelError);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HttpTransferLimits limits;
        limits.trustStoreFile = c.trustStore;
        m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>(limits));
        auto stream = std::make_shared<std::ostringstream>();
        EXPECT_EQ(Fetch(secure.Url("/secret"), stream), c.status);
        // A failed verification writes nothing into the stream.
        EXPECT_EQ(stream->str(), c.status == 200 ? "secret" : "");
        const std::vector<std::string> records = log->Take();
        const bool reported = std::any_of(records.begin(), records.end(),
                                          [](const std::string& r)
                                          { return r.find("cannot verify its peer") != std::string::npos; });
        EXPECT_EQ(reported, c.storeUnreadable) << "the unreadable trust store is not reported as such";
    }
    delete log;
}

TEST_F(HttpTransportTest, StreamAndUrlProblems)
{
    m_server.SetBody("/big", Generated(200000));
    auto bad = std::make_shared<std::ostringstream>();
    // The stream is already bad before the transfer starts.
    bad->setstate(std::ios::badbit);
    struct Case
    {
        const char* name;
        const char* url;
        std::shared_ptr<std::ostream> stream;
        int32_t status;
    };
    const std::string url = m_server.Url("/big");
    // Plain 451 marks stream and URL problems; 451 + 1 is libcurl's unsupported-protocol code for
    // the file URL.
    const Case cases[] = {
        {"no stream", url.c_str(), nullptr, 451},
        {"bad stream", url.c_str(), bad, 451},
        {"no url", nullptr, std::make_shared<std::ostringstream>(), 451},
        {"file url", "file:///etc/hostname", std::make_shared<std::ostringstream>(), 451 + 1},
        // A stream that fails is 451 however libcurl takes the refusal of its bytes.
        {"disk full", url.c_str(), std::make_shared<LimitedStream>(50000), 451},
        {"disk full at the end", url.c_str(), std::make_shared<LimitedStream>(1000000, true), 451},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HttpRequest> request = m_manager->CreateRequest(c.stream);
        request->SetUrl(c.url);
        const int64_t id = m_manager->AddTask(std::move(request));
        const auto finished = m_recorder->WaitForFinished(id);
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->status, c.status);
    }
}

TEST_F(HttpTransportTest, AResumedDownloadKeepsItsBytesAndSkipsThePageRule)
{
    m_server.SetRoute("/page", {404, kNotFoundPage, "text/html"});
    auto stream = std::make_shared<std::ostringstream>();
    *stream << "abc";
    EXPECT_EQ(Fetch(m_server.Url("/page"), stream), 404);
    EXPECT_EQ(stream->str(), "abc" + kNotFoundPage);
    const auto progress = m_recorder->GetProgress();
    ASSERT_EQ(progress.size(), 1u);
    // The reported bytes include the 3 already in the stream; a total of -1 means the length was
    // not known.
    EXPECT_EQ(progress[0].bytes, static_cast<int64_t>(3 + kNotFoundPage.size()));
    EXPECT_EQ(progress[0].total, -1);
}

// A fake clock starting at 1000; each read advances it by `g_tickStep` and returns the value
// before the step.
std::atomic<uint32_t> g_tick{1000};
std::atomic<uint32_t> g_tickStep{0};

uint32_t TestTick()
{
    return g_tick.fetch_add(g_tickStep.load());
}

TEST_F(HttpTransportTest, ProgressIsReportedAtMostEvery250Ms)
{
    const uint64_t size = 4 * 1024 * 1024;
    Route generated;
    generated.generatedSize = size;
    m_server.SetRoute("/big", generated);
    // The manager now reads time from `TestTick` until it is reset below.
    platform::SetTickFunctionForTesting(&TestTick);

    // A frozen clock: only the first block is reported.
    g_tickStep = 0;
    EXPECT_EQ(Fetch(m_server.Url("/big"), std::make_shared<std::ostringstream>()), 200);
    auto progress = m_recorder->GetProgress();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_GT(progress[0].bytes, 0);
    EXPECT_LT(progress[0].bytes, static_cast<int64_t>(size));

    // 250 ms pass between blocks: every block is reported.
    g_tickStep = 250;
    auto stream = std::make_shared<std::ostringstream>();
    const int64_t id = Add(m_server.Url("/big"), stream);
    ASSERT_TRUE(m_recorder->WaitForFinished(id));
    // The real clock is restored before any assertion can end the test early.
    platform::SetTickFunctionForTesting(nullptr);
    progress = m_recorder->GetProgress();
    ASSERT_GT(progress.size(), 2u);
    int64_t previous = 0;
    // Entry 0 is the one report of the frozen-clock fetch, so the check starts at 1.
    for (size_t i = 1; i < progress.size(); ++i)
    {
        EXPECT_EQ(progress[i].id, id);
        EXPECT_GT(progress[i].bytes, previous);
        previous = progress[i].bytes;
    }
    // The last report covers the whole 4 MiB body.
    EXPECT_EQ(previous, static_cast<int64_t>(size));
    EXPECT_EQ(stream->str(), Generated(size));
}

TEST_F(HttpTransportTest, DestroyingTheManagerEndsTheRunningTransferWithoutReport)
{
    NeverGiveUpOnAStall();
    m_server.SetRoute("/stall",
                      {200, Generated(100000), "application/octet-stream", Fault::StallMidBody, 1000});
    m_server.SetBody("/next", "next");
    // Neither id of these two is used for `RemoveTask`: the manager is destroyed with the stalled
    // transfer running and the other queued.
    Add(m_server.Url("/stall"), std::make_shared<std::ostringstream>());
    const int64_t queued = Add(m_server.Url("/next"), std::make_shared<std::ostringstream>());
    ASSERT_TRUE(m_server.WaitForStalls(1));
    HttpDownloadManager::Destroy(std::move(m_manager));

    const auto finished = m_recorder->GetFinished();
    // Only the queued request is reported, with 450; the running transfer ends without any report.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].id, queued);
    EXPECT_EQ(finished[0].status, 450);
    // The queued request never reached the server.
    EXPECT_EQ(m_server.GetHitCount("/next"), 0u);
}

} // namespace
