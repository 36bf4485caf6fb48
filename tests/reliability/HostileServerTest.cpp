/*
 * Each test starts a ServiceRig against local servers that misbehave in one chosen way, runs
 * synchronisation, preparation or processing, and compares the returned code with the one expected
 * for that fault. LoopbackHttpServer serves routes with built-in faults, redirects and hit counts.
 * RawHttpServer sends header and body bytes written by hand, or streams them from a handler. After
 * each run, ExpectTruthfulAndContained checks both databases against the target folder and the
 * temp root against the allowed folders. The download faults then mend the server, synchronise
 * again and require the same choice to install.
 */
#include "RawHttpServer.h"
#include "ReliabilityRig.h"
#include "ReliabilityTestSupport.h"

#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A server that breaks off, stalls, lies about lengths, loops, answers with error pages or with a
// catalogue far too big or with paths that leave the target: every synchronisation and preparation
// ends with its status code within the transport's time-outs, nothing is claimed installed that is
// not, nothing is written outside the work, download and install folders, and once the server is
// sound again the same install completes.

namespace reliability
{
namespace
{

using test_support::LoopbackHttpServer;

// Top-level entries under the temp root where files may appear; FilesOutside reports anything
// found elsewhere, for example a file that a package path managed to write above the target.
const std::vector<std::string> kAllowedFolders = {"work", "download", "config", "program", "card/Corvanta Tarvessa"};

// The members are destroyed in reverse order, so the rig goes first, before both servers and the
// temp folder it uses.
class HostileServerTest : public ::testing::Test
{
protected:
    // The catalogue route must be set up before this is called. The rig is built from the server's
    // URL and the temp root of this test.
    void StartRig()
    {
        RigOptions options;
        options.root = m_temp.Path();
        options.catalogueUrl = m_server.Url("/updates.xml");
        options.limits.connectTimeoutMs = 20000;
        // A silent server is given up after one second instead of a minute.
        options.limits.lowSpeedBytesPerSecond = 1;
        options.limits.lowSpeedTimeSeconds = 1;
        m_rig = std::make_unique<ServiceRig>(options);
        ASSERT_TRUE(m_rig->Start());
    }

    // Replaces the catalogue route as a whole, and the url callback chooses the address written
    // for each file. Serving a new catalogue has no effect until the next Synchronize reads it.
    void ServeCatalogue(const std::vector<ServedPackage>& packages,
                        const std::function<std::string(const ServedPackage&, const ServedFile&)>& url)
    {
        m_server.SetRoute("/updates.xml", {200, CatalogueXml(packages, url), "text/xml"});
    }

    // The target and both databases tell the truth, and nothing lies outside the allowed folders.
    void ExpectTruthfulAndContained()
    {
        EXPECT_EQ(IntegrityCheck(m_rig->WorkDatabase()), "ok");
        EXPECT_EQ(InstalledButNotWhole(m_rig->WorkDatabase(), m_rig->TargetFolder()), std::vector<std::string>{});
        // The target's database is checked only when it exists, since a run that ends during
        // preparation may have left none on the target.
        if (std::filesystem::exists(m_rig->TargetDatabase()))
        {
            EXPECT_EQ(IntegrityCheck(m_rig->TargetDatabase()), "ok");
            EXPECT_EQ(InstalledButNotWhole(m_rig->TargetDatabase(), m_rig->TargetFolder()),
                      std::vector<std::string>{});
        }
        EXPECT_EQ(FilesOutside(m_temp.Path(), kAllowedFolders), std::vector<std::string>{});
    }

    TempFolder m_temp;
    LoopbackHttpServer m_server;
    RawHttpServer m_raw;
    std::unique_ptr<ServiceRig> m_rig;
};

// One package file served wrongly; the preparation ends with the code, then the file is served
// soundly and the install completes.
struct DownloadFault
{
    // Used by the instantiation's name generator as the test name suffix, so it must be a valid
    // test name and unique in the list.
    const char* name;
    // Sets up the broken answer and returns the file's URL.
    std::function<std::string(LoopbackHttpServer&, RawHttpServer&, const std::string& body)> serve;
    // The code Prepare must return for this fault.
    int32_t code;
};

// A single body serves both the broken and the mended file. The catalogue lists this body's size,
// so the final comparison with kBody works for every fault.
const std::string kBody = Pattern(300000, 7);

// Builds a raw response head, for example Headers("200 OK", "Content-Length: 1000\r\n") gives
// "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n". Each line of extra must
// end in CRLF. With Connection: close, closing the socket ends the body, so the declared length is
// what the client has to judge.
std::string Headers(const std::string& status, const std::string& extra)
{
    return "HTTP/1.1 " + status + "\r\n" + extra + "Connection: close\r\n\r\n";
}

// Each entry names the fault, builds the broken answer on one of the two servers and returns the
// URL that the catalogue will list for the single package file.
std::vector<DownloadFault> DownloadFaults()
{
    using Route = LoopbackHttpServer::Route;
    using Fault = LoopbackHttpServer::Fault;
    return {
        {"ConnectionCutMidFile",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string& body)
         {
             // The route sends the headers and then 100000 bytes of the body before the cut.
             server.SetRoute("/f/x.bin", Route{200, body, "application/octet-stream", Fault::CutMidBody, 100000});
             return server.Url("/f/x.bin");
         },
         6},
        {"StallMidFile",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string& body)
         {
             // The stall comes 100000 bytes into the body, so the transfer must be abandoned by
             // the low-speed limit set in StartRig.
             server.SetRoute("/f/x.bin", Route{200, body, "application/octet-stream", Fault::StallMidBody, 100000});
             return server.Url("/f/x.bin");
         },
         6},
        {"StallBeforeHeaders",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string& body)
         {
             server.SetRoute("/f/x.bin", Route{200, body, "application/octet-stream", Fault::StallBeforeHeaders});
             return server.Url("/f/x.bin");
         },
         6},
        {"ContentLengthShorterThanBody",
         [](LoopbackHttpServer&, RawHttpServer& raw, const std::string& body)
         {
             // The declared length of 1000 is far below what is sent, so the client keeps only the
             // first 1000 bytes and a truncated file arrives.
             raw.SetRaw("/f/x.bin", Headers("200 OK", "Content-Length: 1000\r\n"), body);
             return raw.Url("/f/x.bin");
         },
         19},
        {"ContentLengthLongerThanBody",
         [](LoopbackHttpServer&, RawHttpServer& raw, const std::string& body)
         {
             // The declared length is 5000 bytes more than is sent, so the closed connection ends
             // the transfer short of what the header promised.
             raw.SetRaw("/f/x.bin", Headers("200 OK", "Content-Length: " + std::to_string(body.size() + 5000) + "\r\n"),
                        body);
             return raw.Url("/f/x.bin");
         },
         6},
        {"BodyLargerThanCatalogueSize",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string& body)
         {
             // The file sent is 200000 bytes longer than the size the catalogue lists for it,
             // which was computed from kBody alone.
             server.SetBody("/f/x.bin", body + Pattern(200000, 8));
             return server.Url("/f/x.bin");
         },
         19},
        {"RedirectLoop",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         {
             // The two routes redirect to each other endlessly; only a limit on redirects can end
             // the download.
             server.SetRoute("/f/x.bin", Route{302, "", "text/plain", Fault::None, 0, server.Url("/f/loop")});
             server.SetRoute("/f/loop", Route{302, "", "text/plain", Fault::None, 0, server.Url("/f/x.bin")});
             return server.Url("/f/x.bin");
         },
         6},
        {"NotFoundPageWithStatus200",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         {
             // The status claims success, but the body is a small HTML page, not the file the
             // catalogue describes.
             server.SetRoute("/f/x.bin", Route{200, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"});
             return server.Url("/f/x.bin");
         },
         6},
        {"ErrorPageWithStatus200",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         {
             server.SetRoute("/f/x.bin",
                             Route{200, "<html><body>Service busy, try again later</body></html>", "text/html"});
             return server.Url("/f/x.bin");
         },
         19},
        {"ServerError",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         {
             server.SetRoute("/f/x.bin", Route{503, "busy", "text/plain"});
             return server.Url("/f/x.bin");
         },
         6},
        {"FileUrlRefused",
         [](LoopbackHttpServer&, RawHttpServer&, const std::string&) { return std::string("file:///etc/passwd"); },
         6},
    };
}

class DownloadFaultTest : public HostileServerTest, public ::testing::WithParamInterface<DownloadFault>
{
};

TEST_P(DownloadFaultTest, EndsAndRerunCompletes)
{
    const DownloadFault& fault = GetParam();
    const ServedPackage package{"map-x", "1.0", "map", {{"maps", "x.bin", kBody}}};
    // The fault is set up first because its returned URL is what the catalogue lists for x.bin.
    const std::string brokenUrl = fault.serve(m_server, m_raw, kBody);
    ServeCatalogue({package}, [&](const ServedPackage&, const ServedFile&) { return brokenUrl; });
    StartRig();
    // Synchronisation must still succeed here, because only the file's URL is broken, not the
    // catalogue.
    ASSERT_EQ(m_rig->Synchronize(), 0);
    const auto choice = m_rig->InstallChoice();
    ASSERT_EQ(choice.size(), 1u);

    EXPECT_EQ(m_rig->Prepare(choice), fault.code);
    EXPECT_FALSE(std::filesystem::exists(m_rig->TargetFolder() + "/maps/x.bin"));
    ExpectTruthfulAndContained();

    // The server is mended: the same choice installs.
    m_server.SetBody("/f/good.bin", kBody);
    ServeCatalogue({package}, [&](const ServedPackage&, const ServedFile&) { return m_server.Url("/f/good.bin"); });
    ASSERT_EQ(m_rig->Synchronize(), 0);
    ASSERT_EQ(m_rig->Prepare(m_rig->InstallChoice()), 0);
    ASSERT_EQ(m_rig->Process(), 0);
    EXPECT_EQ(ReadBytes(m_rig->TargetFolder() + "/maps/x.bin"), kBody);
    EXPECT_EQ(Query(m_rig->TargetDatabase(), "SELECT status FROM rov_packages WHERE name = 'map-x'"),
              (std::vector<std::vector<std::string>>{{"4"}}));
    ExpectTruthfulAndContained();
}

// Test names end in the fault's name, for example
// Server/DownloadFaultTest.EndsAndRerunCompletes/RedirectLoop.
INSTANTIATE_TEST_SUITE_P(Server, DownloadFaultTest, ::testing::ValuesIn(DownloadFaults()),
                         [](const ::testing::TestParamInfo<DownloadFault>& info) { return std::string(info.param.name); });

// The catalogue itself served wrongly: the synchronisation ends with its code and leaves the
// database as it was.
struct CatalogueFault
{
    const char* name;
    // Receives the sound catalogue that the second synchronisation would apply, to break it or to
    // serve it in an unusual way.
    std::function<void(LoopbackHttpServer&, RawHttpServer&, const std::string& goodCatalogue)> serve;
    int32_t code;
};

// A catalogue of 100 MB: a sound head and tail around comments, streamed as it is sent.
void ServeHugeCatalogue(RawHttpServer& raw, const std::string& goodCatalogue)
{
    // The handler writes the response itself. Each write returns false once the client has gone,
    // and the handler then stops instead of sending the rest.
    raw.SetHandler("/updates.xml",
                   [goodCatalogue](const RawHttpServer::Writer& write)
                   {
                       // The catalogue must contain "<packages>". The filler goes between the head
                       // and the tail, so the document stays well formed.
                       const size_t split = goodCatalogue.find("<packages>");
                       const std::string head = goodCatalogue.substr(0, split);
                       const std::string tail = goodCatalogue.substr(split);
                       // Each chunk is 4 + 65529 + 3 = 65536 bytes: an XML comment that a parser
                       // has to skip.
                       const std::string filler = "<!--" + std::string(65536 - 7, 'x') + "-->";
                       // 1600 chunks of 65536 bytes each make 104857600 bytes of filler.
                       constexpr uint64_t kChunks = 1600; // 100 MiB of filler
                       // The exact total is computed before anything is sent, because the
                       // Content-Length header goes out first.
                       const uint64_t length = head.size() + tail.size() + kChunks * filler.size();
                       const std::string headers = Headers("200 OK", "Content-Type: text/xml\r\nContent-Length: " +
                                                                         std::to_string(length) + "\r\n");
                       if (!write(headers.data(), headers.size()) || !write(head.data(), head.size()))
                           return;
                       for (uint64_t i = 0; i < kChunks; ++i)
                       {
                           if (!write(filler.data(), filler.size()))
                               return;
                       }
                       write(tail.data(), tail.size());
                   });
}

std::vector<CatalogueFault> CatalogueFaults()
{
    using Route = LoopbackHttpServer::Route;
    using Fault = LoopbackHttpServer::Fault;
    return {
        {"CutMidCatalogue",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string& good)
         { server.SetRoute("/updates.xml", Route{200, good, "text/xml", Fault::CutMidBody, good.size() / 2}); },
         6},
        {"StalledCatalogue",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string& good)
         { server.SetRoute("/updates.xml", Route{200, good, "text/xml", Fault::StallMidBody, good.size() / 2}); },
         6},
        {"NotFoundPageWithStatus200",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         { server.SetRoute("/updates.xml", Route{200, "<html><body>404 Not Found</body></html>", "text/html"}); },
         6},
        {"HtmlErrorPageWithStatus200",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         { server.SetRoute("/updates.xml", Route{200, "<html><body>Maintenance<br></body></html>", "text/html"}); },
         7},
        {"HundredMegabytesOfNoise",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         {
             // There is no body; the route's generatedSize of 100 << 20 = 104857600 bytes decides
             // what is sent instead.
             Route route{200, "", "text/xml"};
             route.generatedSize = uint64_t(100) << 20;
             server.SetRoute("/updates.xml", route);
         },
         7},
        {"HundredMegabytesWellFormed",
         [](LoopbackHttpServer& server, RawHttpServer& raw, const std::string& good)
         {
             // Streamed by the bare server, reached through a redirect.
             ServeHugeCatalogue(raw, good);
             // The catalogue URL known to the rig stays the same; a redirect leads to the
             // streaming handler on the raw server.
             server.SetRoute("/updates.xml", Route{302, "", "text/plain", Fault::None, 0, raw.Url("/updates.xml")});
         },
         0},
        {"RedirectLoop",
         [](LoopbackHttpServer& server, RawHttpServer&, const std::string&)
         { server.SetRoute("/updates.xml", Route{301, "", "text/plain", Fault::None, 0, server.Url("/updates.xml")}); },
         6},
    };
}

class CatalogueFaultTest : public HostileServerTest, public ::testing::WithParamInterface<CatalogueFault>
{
};

TEST_P(CatalogueFaultTest, KeepsTheDatabase)
{
    const CatalogueFault& fault = GetParam();
    // The first, sound synchronisation records only app; the faulty catalogue would add map-y.
    const ServedPackage first{"app", "1.0", "application", {{"", "app.bin", Pattern(5000, 1)}}};
    const ServedPackage second{"map-y", "1.0", "map", {{"maps", "y.bin", Pattern(7000, 2)}}};
    // Every file is listed at /f/<name>, but only app.bin is served, since map-y is never prepared
    // here.
    const auto url = [&](const ServedPackage&, const ServedFile& file) { return m_server.Url("/f/" + file.name); };
    m_server.SetBody("/f/app.bin", first.files[0].body);
    ServeCatalogue({first}, url);
    StartRig();
    ASSERT_EQ(m_rig->Synchronize(), 0);

    const std::string next = CatalogueXml({first, second}, url);
    fault.serve(m_server, m_raw, next);
    std::string text;
    // On failure, the message text the rig returns is printed with the code.
    EXPECT_EQ(m_rig->Synchronize(&text), fault.code) << text;
    if (fault.code == 6)
    {
        EXPECT_NE(text, "");
    }
    const auto names = Query(m_rig->WorkDatabase(), "SELECT name FROM rov_packages ORDER BY name");
    // Only the well-formed huge catalogue expects code 0; there the second package is applied.
    // With every other fault the database must still hold app alone.
    if (fault.code == 0)
    {
        EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"app"}, {"map-y"}}));
    }
    else
    {
        EXPECT_EQ(names, (std::vector<std::vector<std::string>>{{"app"}}));
    }
    ExpectTruthfulAndContained();
}

INSTANTIATE_TEST_SUITE_P(Server, CatalogueFaultTest, ::testing::ValuesIn(CatalogueFaults()),
                         [](const ::testing::TestParamInfo<CatalogueFault>& info) { return std::string(info.param.name); });

TEST_F(HostileServerTest, PathsLeavingTheTargetAreRefusedAndTheRestInstalls)
{
    struct Escape
    {
        const char* folder;
        const char* name;
    };
    // Each case tries a different way out of the target: a parent step in the name, absolute Unix
    // and drive paths, parent and climbing folders, an absolute folder, a climb written with
    // backslashes, and an empty folder with an empty name.
    const Escape escapes[] = {{"", "../escaped.bin"},   {"", "/tmp/absolute.bin"}, {"", "C:\\drive.bin"},
                              {"..", "up.bin"},         {"maps/../..", "x.bin"},   {"/etc", "y.bin"},
                              {"", "maps\\..\\..\\z.bin"}, {"", ""}};
    std::vector<ServedPackage> packages;
    int index = 0;
    for (const Escape& escape : escapes)
    {
        // Each escape becomes a package of its own, evil-0 to evil-7, so each is accepted or
        // refused on its own.
        packages.push_back({"evil-" + std::to_string(index++), "1.0", "map", {{escape.folder, escape.name, "payload"}}});
    }
    packages.push_back({"good", "1.0", "map", {{"maps", "good.bin", Pattern(4000, 3)}}});
    // All evil packages point at one shared URL, so a single hit count covers every one of them.
    m_server.SetBody("/f/any", "payload");
    m_server.SetBody("/f/good.bin", packages.back().files[0].body);
    ServeCatalogue(packages, [&](const ServedPackage& package, const ServedFile&)
                   { return m_server.Url(package.name == "good" ? "/f/good.bin" : "/f/any"); });
    StartRig();

    ASSERT_EQ(m_rig->Synchronize(), 0);
    // Synchronisation must already drop every evil package and keep only good.
    EXPECT_EQ(Query(m_rig->WorkDatabase(), "SELECT name FROM rov_packages"),
              (std::vector<std::vector<std::string>>{{"good"}}));
    ASSERT_EQ(m_rig->Prepare(m_rig->InstallChoice()), 0);
    ASSERT_EQ(m_rig->Process(), 0);
    EXPECT_EQ(ReadBytes(m_rig->TargetFolder() + "/maps/good.bin"), packages.back().files[0].body);
    // No request ever reached /f/any, so no escaping file was even downloaded, let alone written.
    EXPECT_EQ(m_server.GetHitCount("/f/any"), 0u);
    ExpectTruthfulAndContained();
}

} // namespace
} // namespace reliability
