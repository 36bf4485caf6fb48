// demo_server: serves a folder over HTTP on 127.0.0.1 for the wizard's demo, optionally after writing
// the demo update repository into it. Runs until SIGINT or SIGTERM.

#include "tools/demo_server/DemoRepository.h"
#include "tools/demo_server/FolderServer.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace
{

// Command-line settings: port 0 asks for a free port, and the catalogue path defaults to
// /updates.xml.
struct Options
{
    std::string root;
    bool generate = false;
    int port = 0;
    std::string portFile;
    std::string logFile;
    std::string cataloguePath = "/updates.xml";
};

void Usage()
{
    std::cerr << "usage: demo_server --root FOLDER [--generate] [--port N] [--port-file FILE] [--log FILE]\n"
                 "                   [--catalogue URL-PATH]\n"
                 "  --generate   write the demo update repository (package files and updates.xml) into\n"
                 "               FOLDER first, with download URLs on the port bound\n"
                 "  --port N     port on 127.0.0.1; 0 or none: a free port\n"
                 "  --port-file  write the port bound to FILE once the server is ready\n"
                 "  --log FILE   append one line per request to FILE instead of standard output\n"
                 "  --catalogue  the URL path answered with FOLDER/updates.xml whatever its query\n"
                 "               (default /updates.xml)\n";
}

// A flag that takes a value needs one after it; such a flag given last without its value falls
// into the unknown-or-incomplete branch. Parsing returns false on the first bad argument.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--generate")
            options.generate = true;
        else if (arg == "--root" && hasValue)
            options.root = argv[++i];
        else if (arg == "--port-file" && hasValue)
            options.portFile = argv[++i];
        else if (arg == "--log" && hasValue)
            options.logFile = argv[++i];
        else if (arg == "--catalogue" && hasValue)
            options.cataloguePath = argv[++i];
        else if (arg == "--port" && hasValue)
        {
            const std::string text = argv[++i];
            // At most five digits keeps std::stoi in range; "70000" passes the digit check but
            // fails the 65535 limit.
            if (text.empty() || text.size() > 5 ||
                text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) > 65535)
            {
                std::cerr << "demo_server: bad port '" << text << "'\n";
                return false;
            }
            options.port = std::stoi(text);
        }
        else
        {
            std::cerr << "demo_server: unknown or incomplete argument '" << arg << "'\n";
            return false;
        }
    }
    // --root must be given and the catalogue path must begin with '/', because it is compared with
    // request paths, which do.
    if (options.root.empty() || options.cataloguePath.empty() || options.cataloguePath[0] != '/')
    {
        std::cerr << "demo_server: --root is required and --catalogue must start with '/'\n";
        return false;
    }
    // Trailing slashes are dropped so that later joins with "/" give single separators: "out//"
    // becomes "out", while "/" stays as it is.
    while (options.root.size() > 1 && options.root.back() == '/')
        options.root.pop_back();
    return true;
}

// Written under a temporary name and renamed, so a reader never sees a partial port.
bool WritePortFile(const std::string& path, int port)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        out.close();
        if (!out)
            return false;
    }
    // Returns false when the rename fails, leaving no port file under the final name.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        Usage();
        return 2;
    }

    // The stop signals are taken by one waiting thread, which stops the server; every thread the
    // server starts inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::ofstream logFile;
    if (!options.logFile.empty())
    {
        logFile.open(options.logFile, std::ios::app);
        if (!logFile)
        {
            std::cerr << "demo_server: cannot open log file '" << options.logFile << "'\n";
            return 1;
        }
    }
    // log may refer to logFile, which must outlive the server that writes to it; both live until
    // main ends.
    std::ostream& log = options.logFile.empty() ? std::cout : logFile;

    tools::demo_server::FolderServer server(options.root, options.cataloguePath, log);
    // Binding comes before generation because the download URLs in updates.xml carry the bound
    // port, which is only known here when --port is 0 or absent.
    const int port = server.Bind(options.port);
    if (port <= 0)
    {
        std::cerr << "demo_server: cannot bind 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    const std::string baseUrl = "http://127.0.0.1:" + std::to_string(port);
    if (options.generate)
    {
        const std::string failure = tools::demo_server::WriteDemoRepository(options.root, baseUrl);
        if (!failure.empty())
        {
            std::cerr << "demo_server: cannot write the demo repository: " << failure << "\n";
            return 1;
        }
    }
    // The port file is written only after the repository is complete, so a reader that sees the
    // port can fetch the catalogue at once.
    if (!options.portFile.empty() && !WritePortFile(options.portFile, port))
    {
        std::cerr << "demo_server: cannot write port file '" << options.portFile << "'\n";
        return 1;
    }

    std::atomic<bool> listenEnded{false};
    std::thread waiter(
        [&]
        {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            // A stop that comes before the server runs is repeated until it takes.
            while (!listenEnded)
            {
                server.Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });

    std::cout << "demo_server: serving " << options.root << " on " << baseUrl << "/ (catalogue " << baseUrl
              << options.cataloguePath << ")" << std::endl;
    // Blocks until Stop takes effect, and returns false when the server cannot run.
    const bool ran = server.Listen();
    // Set before the waiter is woken, so its loop ends after at most one more Stop.
    listenEnded = true;
    // SIGTERM is blocked in the waiter, so this signal is taken by its sigwait. It wakes the
    // waiter when no stop signal ever came, for example when Listen failed, so that join does not
    // hang.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::cout << "demo_server: stopped" << std::endl;
    return ran ? 0 : 1;
}
