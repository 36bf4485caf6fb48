/*
 * Exercises the HTTP request's parameter and header lists, its URL storage and its end of life,
 * using a fake transport and a captured log. Each test gets a fresh fixture: a shared
 * FakeTransport, a request with id 7 bound to it, and a LogCapture on the "HttpRequest" channel.
 * The log capture is created in SetUp and deleted in TearDown. Logged lines come back from Take as
 * "channel|level|text" strings. The parameter test calls Take after every call and expects only
 * that call's messages, so each Take returns only what was logged since the previous one.
 */
#include "FakeTransport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace common::network::http::test
{
namespace
{

using Pairs = HttpRequest::Pairs;

class HttpRequestTest : public ::testing::Test
{
protected:
    // Created per test so messages from one test cannot reach another's Take.
    void SetUp() override { m_log = new test_support::LogCapture("HttpRequest", 4); }
    void TearDown() override { delete m_log; }

    std::shared_ptr<FakeTransport> m_transport = std::make_shared<FakeTransport>();
    // Declared after m_transport so the transport already exists when the request is built from
    // it.
    FakeRequest m_request{7, m_transport};
    test_support::LogCapture* m_log = nullptr;
};

TEST_F(HttpRequestTest, ParametersKeepTheirOrderAndNamelessOnesAreRefused)
{
    struct Case
    {
        const char* name;
        const char* value;
        bool stdForm;
        std::vector<std::string> log;
    };
    // Cases cover both AddParameter overloads. A nameless parameter, whether empty or null, is
    // logged at level 1 and dropped. A null value is logged at level 2 but still kept. A repeated
    // name is accepted silently.
    const Case cases[] = {
        {"platform", "x", false, {}},
        {"", "lost", true, {"HttpRequest|1|Request parameter must have name."}},
        {"", "lost", false, {"HttpRequest|1|Request parameter must have name."}},
        {nullptr, "lost", false, {"HttpRequest|1|Request parameter must have name."}},
        {"lang", nullptr, false, {"HttpRequest|2|Request parameter 'lang' with NULL value."}},
        {"platform", "y", true, {}},
    };
    for (const Case& c : cases)
    {
        if (c.stdForm)
            m_request.AddParameter(std::string(c.name), std::string(c.value));
        else
            m_request.AddParameter(c.name, c.value);
        // A null name is shown as "(null)" because streaming a null const char* is undefined.
        EXPECT_EQ(m_log->Take(), c.log) << (c.name ? c.name : "(null)");
    }
    // Duplicates are not merged and keep insertion order, and the null value of "lang" is stored
    // as an empty string.
    const Pairs expected = {{"platform", "x"}, {"lang", ""}, {"platform", "y"}};
    EXPECT_EQ(m_request.GetParameters(), expected);
}

TEST_F(HttpRequestTest, HeadersNeedAName)
{
    EXPECT_FALSE(m_request.AddHeader("", "v"));
    EXPECT_EQ(m_log->Take(), std::vector<std::string>{"HttpRequest|1|Request header must have a name."});
    EXPECT_TRUE(m_request.AddHeader("Accept", "*/*"));
    EXPECT_EQ(m_request.GetHeaders(), (Pairs{{"Accept", "*/*"}}));
}

TEST_F(HttpRequestTest, UrlIsCopiedAndCanBeCleared)
{
    // A new request has no URL at all, so GetUrl gives null rather than an empty string.
    EXPECT_EQ(m_request.GetUrl(), nullptr);
    std::string url = "http://127.0.0.1/a";
    EXPECT_TRUE(m_request.SetUrl(url.c_str()));
    // Changing the source after SetUrl must not change the stored URL, which shows the request
    // keeps its own copy.
    url[0] = 'X';
    EXPECT_STREQ(m_request.GetUrl(), "http://127.0.0.1/a");
    EXPECT_TRUE(m_request.SetUrl(nullptr));
    EXPECT_EQ(m_request.GetUrl(), nullptr);
    EXPECT_EQ(m_request.GetId(), 7);
    EXPECT_FALSE(m_request.IsGet());
}

TEST_F(HttpRequestTest, FinishingWithoutManagerDeletesTheRequestAndDropsItsStream)
{
    auto stream = std::make_shared<std::ostringstream>();
    auto* request = new FakeRequest(8, m_transport);
    request->SetOutputStream(stream);
    // Two owners: the local pointer and the request.
    EXPECT_EQ(stream.use_count(), 2);
    ASSERT_TRUE(request->Start());
    // Finishing request 8 with no manager makes it delete itself, and the fake transport records
    // the deleted id.
    m_transport->Finish(8, 200);
    EXPECT_EQ(m_transport->GetDeleted(), std::vector<int64_t>{8});
    // Back to one owner, so deleting the request released its stream.
    EXPECT_EQ(stream.use_count(), 1);
}

} // namespace
} // namespace common::network::http::test
