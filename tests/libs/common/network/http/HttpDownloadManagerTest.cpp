/*
 * Drives HttpDownloadManager through the fake transport. Each test creates requests from the
 * manager, queues them with AddTask and ends transfers by calling Finish on the transport. It then
 * checks the start, cancel and delete order the transport saw, the events HttpEventRecorder heard
 * (written as "F<id>:<status>" and "P<id>:<n>"), and the captured log lines. The cases cover queue
 * order, removal, failed starts, statuses below 100, a missing factory, and the manager's
 * destruction both on the test thread and on the transfer thread.
 */
#include "libs/common/network/http/HttpDownloadManager.h"
#include "FakeTransport.h"
#include "support/HttpEventRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace common::network::http::test
{
namespace
{

using test_support::HttpEventRecorder;
using Strings = std::vector<std::string>;
using Ids = std::vector<int64_t>;

class HttpDownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_log = new test_support::LogCapture("HttpDownloadManager", 4);
        m_manager = HttpDownloadManager::Create();
        ASSERT_TRUE(m_manager);
        // With this factory in place, every request the manager creates is a FakeRequest that
        // shares m_transport.
        m_manager->SetHttpFactory(std::make_unique<FakeFactory>(m_transport));
        m_recorder = std::make_unique<HttpEventRecorder>(*m_manager);
    }
    void TearDown() override
    {
        // The manager is destroyed first, while the recorder still exists, because destruction
        // reports the dropped tasks to listeners.
        HttpDownloadManager::Destroy(std::move(m_manager));
        m_recorder.reset();
        delete m_log;
    }

    std::unique_ptr<HttpRequest> Create(const char* url = "http://127.0.0.1/f")
    {
        std::unique_ptr<HttpRequest> request = m_manager->CreateRequest(nullptr);
        request->SetUrl(url);
        return request;
    }

    // Declared first, so it already exists when SetUp hands it to the factory.
    std::shared_ptr<FakeTransport> m_transport = std::make_shared<FakeTransport>();
    std::shared_ptr<HttpDownloadManager> m_manager;
    std::unique_ptr<HttpEventRecorder> m_recorder;
    test_support::LogCapture* m_log = nullptr;
};

TEST_F(HttpDownloadManagerTest, IdsFollowCreationAndTasksRunOneByOneInOrder)
{
    std::unique_ptr<HttpRequest> first = Create();
    std::unique_ptr<HttpRequest> second = Create();
    std::unique_ptr<HttpRequest> third = Create();
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(third->GetId(), 3);

    // The first task added starts at once, whatever its id. The others wait and start in the order
    // they were added.
    EXPECT_EQ(m_manager->AddTask(std::move(third)), 3);
    EXPECT_EQ(m_manager->AddTask(std::move(first)), 1);
    EXPECT_EQ(m_manager->AddTask(std::move(second)), 2);
    EXPECT_EQ(m_transport->GetStarted(), Ids{3});

    m_transport->Finish(3, 200);
    EXPECT_EQ(m_transport->GetStarted(), (Ids{3, 1}));
    m_transport->Finish(1, 404);
    m_transport->Finish(2, 200);
    EXPECT_EQ(m_transport->GetStarted(), (Ids{3, 1, 2}));
    EXPECT_EQ(m_recorder->GetOrder(), (Strings{"F3:200", "F1:404", "F2:200"}));
    EXPECT_EQ(m_transport->GetDeleted(), (Ids{3, 1, 2}));
    // Ids keep counting across the whole manager and are not reused.
    EXPECT_EQ(Create()->GetId(), 4);
}

TEST_F(HttpDownloadManagerTest, RemovingTasks)
{
    m_manager->AddTask(Create());
    m_manager->AddTask(Create());
    m_manager->AddTask(Create());

    // A queued task: reported as dropped, never started.
    EXPECT_TRUE(m_manager->RemoveTask(2));
    // A queued task that is removed gets a progress event with 0, whose total is -1, and then a
    // finish with status 450. It is deleted without ever starting.
    EXPECT_EQ(m_recorder->GetOrder(), (Strings{"P2:0", "F2:450"}));
    EXPECT_EQ(m_recorder->GetProgress().at(0).total, -1);
    EXPECT_EQ(m_transport->GetDeleted(), Ids{2});

    // Unknown ids, and the dropped one again: nothing happens.
    EXPECT_FALSE(m_manager->RemoveTask(2));
    EXPECT_FALSE(m_manager->RemoveTask(99));
    EXPECT_EQ(m_recorder->GetOrder().size(), 2u);

    // The running task is asked to cancel; its end comes from the transport.
    EXPECT_TRUE(m_manager->RemoveTask(1));
    EXPECT_EQ(m_transport->GetCancelled(), Ids{1});
    // A cancel that the transport accepts logs nothing.
    EXPECT_EQ(m_log->Take(), Strings{});
    m_transport->Finish(1, 450);
    // The end of task 1 starts task 3; task 2 was already gone.
    EXPECT_EQ(m_transport->GetStarted(), (Ids{1, 3}));

    // A transport that cannot cancel any more says so.
    m_transport->SetCancelResult(false);
    EXPECT_FALSE(m_manager->RemoveTask(3));
    EXPECT_EQ(m_log->Take(), Strings{"HttpDownloadManager|2|Failed to remove running task ID 3."});
    m_transport->Finish(3, 200);
    EXPECT_EQ(m_recorder->GetOrder(), (Strings{"P2:0", "F2:450", "F1:450", "F3:200"}));
}

TEST_F(HttpDownloadManagerTest, ARequestThatCannotStartIsReportedAndTheQueueGoesOn)
{
    m_transport->FailStartOf(1);
    m_transport->FailStartOf(3);
    m_manager->AddTask(Create());
    // AddTask reports a failed start as a finish with status 451 before it returns.
    EXPECT_EQ(m_recorder->GetOrder(), Strings{"F1:451"});
    m_manager->AddTask(Create());
    m_manager->AddTask(Create());
    m_manager->AddTask(Create());
    EXPECT_EQ(m_transport->GetStarted(), Ids{2});

    // Request 3 fails when the end of request 2 starts it: request 4 runs next.
    m_transport->Finish(2, 200);
    EXPECT_EQ(m_transport->GetStarted(), (Ids{2, 4}));
    m_transport->Finish(4, 200);
    EXPECT_EQ(m_recorder->GetOrder(), (Strings{"F1:451", "F2:200", "F3:451", "F4:200"}));
    // Request 3 went while request 2 was still reporting its end.
    EXPECT_EQ(m_transport->GetDeleted(), (Ids{1, 3, 2, 4}));
    EXPECT_EQ(m_log->Take(), (Strings{"HttpDownloadManager|1|Failed to start new download.",
                                      "HttpDownloadManager|1|Failed to start new download."}));
}

TEST_F(HttpDownloadManagerTest, AListenerOfAFailedStartMayAddTheNextTask)
{
    m_transport->FailStartOf(1);
    m_recorder->SetOnFinished(
        [this](const HttpEventRecorder::Finished& finished)
        {
            // This AddTask runs inside the failure report of task 1, which itself runs inside the
            // first AddTask call.
            if (finished.id == 1)
                m_manager->AddTask(Create());
        });
    m_manager->AddTask(Create());
    EXPECT_EQ(m_transport->GetStarted(), Ids{2});
    m_transport->Finish(2, 200);
    EXPECT_EQ(m_recorder->GetOrder(), (Strings{"F1:451", "F2:200"}));
}

TEST_F(HttpDownloadManagerTest, AStatusBelow100IsLoggedWithTheRequest)
{
    std::unique_ptr<HttpRequest> request = Create("http://127.0.0.1/updates.xml");
    request->SetGet(true);
    request->AddParameter("platform", "x");
    // An empty value is still logged, as "lang: ".
    request->AddParameter("lang", "");
    m_manager->AddTask(std::move(request));
    m_transport->Finish(1, 42);
    EXPECT_EQ(m_recorder->GetOrder(), Strings{"F1:42"});
    EXPECT_EQ(m_log->Take(),
              Strings{"HttpDownloadManager|2|Http response code lower than 100! Current response "
                      "code: 42. GET: http://127.0.0.1/updates.xml, parameters: [platform: x, "
                      "lang: , ]"});

    m_manager->AddTask(Create());
    // Without SetGet the request is logged as a POST, and with no parameters the list is empty.
    m_transport->Finish(2, 0);
    EXPECT_EQ(m_log->Take(),
              Strings{"HttpDownloadManager|2|Http response code lower than 100! Current response "
                      "code: 0. POST: http://127.0.0.1/f, parameters: []"});
}

TEST_F(HttpDownloadManagerTest, WithoutFactoryThereIsNoRequest)
{
    // A manager with no factory. Its log lines still reach m_log, which captures by the name
    // "HttpDownloadManager".
    std::shared_ptr<HttpDownloadManager> bare = HttpDownloadManager::Create();
    EXPECT_EQ(bare->CreateRequest(nullptr), nullptr);
    EXPECT_EQ(bare->AddTask(nullptr), 0);
    EXPECT_EQ(m_log->Take(), (Strings{"HttpDownloadManager|1|No HTTP factory set: cannot create a request.",
                                      "HttpDownloadManager|1|No request to add."}));
}

TEST_F(HttpDownloadManagerTest, DestructionDropsQueueAndWaitsForRunningTransfer)
{
    m_manager->AddTask(Create());
    m_manager->AddTask(Create());
    m_manager->AddTask(Create());

    // The transport ends a cancelled transfer on its own thread, some time later.
    std::thread transport(
        [this]
        {
            // Waits for the cancel that the manager's destruction sends, then ends the transfer
            // the way a transport thread would.
            if (m_transport->WaitForCancel(1))
                m_transport->Finish(1, 450);
        });
    // The reset drops queued tasks 2 and 3, cancels running task 1 and returns only after task 1
    // has been deleted.
    m_manager.reset();
    // The running request is gone once the destructor returned.
    EXPECT_EQ(m_transport->GetDeleted(), (Ids{2, 3, 1}));
    transport.join();

    // No "F1" event: the end of the transfer that was cancelled during destruction is not reported
    // to listeners.
    EXPECT_EQ(m_recorder->GetOrder(), (Strings{"P2:0", "F2:450", "P3:0", "F3:450"}));
    EXPECT_EQ(m_transport->GetStarted(), Ids{1});
}

TEST_F(HttpDownloadManagerTest, LastOwnerMayLetGoInAListenerOnTheTransferThread)
{
    std::promise<void> released;
    std::shared_future<void> releasedFuture = released.get_future().share();
    std::atomic<bool> listened{false};
    // The listener runs on the transport thread and stays there until the test has dropped its
    // reference.
    m_recorder->SetOnFinished(
        [&](const HttpEventRecorder::Finished&)
        {
            listened = true;
            releasedFuture.wait();
        });
    m_manager->AddTask(Create());
    std::thread transport([this] { m_transport->Finish(1, 200); });
    // Ensures the listener is already running before the test's reference goes away.
    ASSERT_TRUE(m_recorder->WaitForFinishedCount(1));
    // The transfer thread now holds the only reference: the manager dies there.
    m_manager.reset();
    // Lets the listener return, so the manager is destroyed on the transport thread.
    released.set_value();
    transport.join();
    EXPECT_TRUE(listened);
    EXPECT_EQ(m_transport->GetDeleted(), Ids{1});
}

} // namespace
} // namespace common::network::http::test
