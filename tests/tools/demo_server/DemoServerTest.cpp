/*
 * Tests the demo update server end to end. Each fixture starts a DemoServerProcess over a
 * temporary repository and request log. It sends GETs through an HttpDownloadManager that uses the
 * wizard's HTTP factory, and an HttpEventRecorder waits for each task to finish. One test fetches
 * the catalogue with a query, parses it, downloads every listed file to check sizes and digests,
 * and then reads the log. Another checks which paths are refused, and a plain test calls
 * FolderServer::ResolvePath directly.
 */
#include "ChildProcess.h"
#include "libs/common/network/http/HttpDownloadManager.h"
#include "libs/common/network/http/HttpRequest.h"
#include "support/HttpEventRecorder.h"
#include "support/TempFolder.h"
#include "tools/demo_server/DemoRepository.h"
#include "tools/demo_server/FolderServer.h"
#include "tools/rovenna_wizard/http/HttpFactoryWizard.h"
#include "updaterlib/Md5Hex.h"
#include "updaterlib/PackageParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace
{

using common::network::http::HttpDownloadManager;
using common::network::http::HttpRequest;
using demo_server_test::DemoServerProcess;
using test_support::HttpEventRecorder;
using tools::demo_server::FolderServer;
using tv::test::ReadFile;
using tv::test::TempFolder;

class DemoServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty Url means the server process did not come up; the banner shows why, and the
        // assert stops the test before any request.
        ASSERT_FALSE(m_server.Url().empty()) << "banner: " << m_server.Banner();
        m_manager = HttpDownloadManager::Create();
        m_manager->SetHttpFactory(std::make_unique<HttpFactoryWizard>());
        m_recorder = std::make_unique<HttpEventRecorder>(*m_manager);
    }

    void TearDown() override
    {
        HttpDownloadManager::Destroy(std::move(m_manager));
        m_recorder.reset();
    }

    // One GET through the wizard's own transport; the HTTP status, -1 when it did not end in time.
    int32_t Fetch(const std::string& url, std::shared_ptr<std::ostream> stream,
                  const HttpRequest::Pairs& parameters = {})
    {
        std::unique_ptr<HttpRequest> request = m_manager->CreateRequest(std::move(stream));
        request->SetUrl(url.c_str());
        for (const auto& [name, value] : parameters)
            request->AddParameter(name, value);
        const int64_t id = m_manager->AddTask(std::move(request));
        // WaitForFinished gives an empty result when the task does not end in time, so Fetch
        // returns -1, which matches no real status.
        const auto finished = m_recorder->WaitForFinished(id);
        return finished ? finished->status : -1;
    }

    TempFolder m_dir;
    // Members are built in declaration order, so m_dir exists before the server is given its repo
    // and log paths.
    DemoServerProcess m_server{m_dir.File("repo"), m_dir.File("requests.log")};
    std::shared_ptr<HttpDownloadManager> m_manager;
    std::unique_ptr<HttpEventRecorder> m_recorder;
};

TEST_F(DemoServerTest, CatalogueAskedWithAQueryParsesAndEveryFileMatchesItsDigest)
{
    const std::string cataloguePath = m_dir.File("updates.xml");
    {
        auto stream = std::make_shared<std::ofstream>(cataloguePath, std::ios::binary);
        // The empty appversion is still sent, and the log check below expects "appversion=" with
        // nothing after it.
        const HttpRequest::Pairs query = {{"platform", "wince"},  {"appversion", ""},
                                          {"installer", "2.4.0"}, {"installer_platform", "WIN32"},
                                          {"brand", "52"},        {"lang", "1033"}};
        ASSERT_EQ(Fetch(m_server.Url() + "/updates.xml", stream, query), 200);
    }

    updaterlib::PackageParser parser;
    ASSERT_TRUE(parser.ParseFile(cataloguePath));
    EXPECT_TRUE(parser.GetErrorMessage().empty());
    const tools::demo_server::DemoCatalogue expected = tools::demo_server::MakeDemoCatalogue();
    ASSERT_EQ(parser.GetPackages().size(), expected.packages.size());
    ASSERT_EQ(parser.GetGroups().size(), expected.groups.size());

    // Every kind of package is offered, and the map groups nest three levels deep.
    std::set<int32_t> types;
    for (const updaterlib::Package& package : parser.GetPackages())
        types.insert(package.type);
    // The set must equal exactly these six type values, so a missing or extra kind fails.
    EXPECT_EQ(types, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    std::map<std::string, std::string> parents;
    for (const updaterlib::Group& group : parser.GetGroups())
        parents[group.name] = group.parentName;
    // This takes the parent of maps-europe-west, then that parent's parent, which must be "maps".
    // If a name is missing, at throws and the test fails.
    EXPECT_EQ(parents.at(parents.at("maps-europe-west")), "maps");

    for (const updaterlib::Package& package : parser.GetPackages())
    {
        SCOPED_TRACE(package.name);
        EXPECT_FALSE(package.files.empty());
        EXPECT_FALSE(package.groups.empty());
        uint64_t total = 0;
        for (const updaterlib::PackageFile& file : package.files)
        {
            SCOPED_TRACE(file.filePath);
            // md5 holds 16 raw digest bytes; Md5ToHex renders them for comparison with the hex
            // digest of the downloaded body.
            ASSERT_EQ(file.md5.size(), 16u);
            // rfind from position 0 matches only at the start, so this is a prefix check that the
            // file lies under this server's /files/.
            ASSERT_EQ(file.sourcePath.rfind(m_server.Url() + "/files/", 0), 0u);
            auto body = std::make_shared<std::ostringstream>();
            ASSERT_EQ(Fetch(file.sourcePath, body), 200);
            const std::string bytes = body->str();
            EXPECT_GE(bytes.size(), 256u * 1024u);
            EXPECT_EQ(tools::demo_server::Md5Hex(bytes), updaterlib::Md5ToHex(file));
            total += bytes.size();
        }
        // A package's size must equal the summed byte counts of all its downloaded files.
        EXPECT_EQ(package.size, total);
    }

    // The log is read only after the server has stopped with exit code 0.
    ASSERT_EQ(m_server.Stop(), 0);
    const std::string log = ReadFile(m_dir.File("requests.log"));
    EXPECT_NE(log.find("GET /updates.xml?platform=wince&appversion=&installer=2.4.0&installer_platform=WIN32"
                       "&brand=52&lang=1033 -> 200"),
              std::string::npos)
        << log;
}

TEST_F(DemoServerTest, MissingFilesAndPathsOutOfTheFolderAreNotServed)
{
    struct Case
    {
        const char* path;
        int32_t status;
    };
    // Encoded dot segments in either letter case and encoded backslashes get 400. A missing file,
    // or a folder named as a file, gets 404. The plain catalogue request shows the server still
    // answers after them.
    const Case cases[] = {
        {"/files/%2e%2e/updates.xml", 400},
        {"/files/2.4.1/%2E%2E/%2E%2E/updates.xml", 400},
        {"/files/2.4.1%5c..%5cupdates.xml", 400},
        {"/files/2.4.1/missing.bin", 404},
        {"/files/2.4.1", 404},
        {"/updates.xml", 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        auto body = std::make_shared<std::ostringstream>();
        EXPECT_EQ(Fetch(m_server.Url() + c.path, body), c.status);
    }
}

TEST(FolderServerPaths, OnlyPlainRelativePathsResolveInsideTheFolder)
{
    struct Case
    {
        std::string requestPath;
        std::string resolved;
    };
    // ResolvePath gives an empty string for every rejected path: root, empty, relative, dot
    // segments, empty segments, a trailing slash, backslashes and an embedded NUL. The length 10
    // keeps that NUL byte in the string.
    const Case cases[] = {
        {"/updates.xml", "/srv/updates.xml"},
        {"/files/2.4.1/maps/a.map", "/srv/files/2.4.1/maps/a.map"},
        {"/", ""},
        {"", ""},
        {"relative", ""},
        {"/../etc/passwd", ""},
        {"/files/../../x", ""},
        {"/files/./x", ""},
        {"/files//x", ""},
        {"/files/", ""},
        {"/files\\..\\x", ""},
        {std::string("/files/a\0b", 10), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requestPath);
        EXPECT_EQ(FolderServer::ResolvePath("/srv", c.requestPath), c.resolved);
    }
}

} // namespace
