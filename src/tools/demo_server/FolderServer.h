#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace httplib
{
class Server;
}

namespace tools::demo_server
{

// An HTTP server on 127.0.0.1 that answers GET requests with the files of one folder, the
// catalogue path with the folder's "updates.xml" whatever its query, and every path that would
// leave the folder with 400. Each request is logged as one line.
//
// Bind, then Listen on one thread (it blocks until Stop); Stop may come from any thread.
class FolderServer
{
public:
    FolderServer(std::string folder, std::string cataloguePath, std::ostream& log);
    ~FolderServer();
    FolderServer(const FolderServer&) = delete;
    FolderServer& operator=(const FolderServer&) = delete;

    // Binds 127.0.0.1 on the port, or on a free one for 0; the port bound, or -1 on failure.
    int Bind(int port);
    // Serves until Stop; false when the server could not run.
    bool Listen();
    void Stop();

    // The file below the folder that a request path names, or an empty text when the path is not
    // a plain relative path ("..", ".", empty segments, '\\' or NUL in it).
    static std::string ResolvePath(const std::string& folder, const std::string& requestPath);

private:
    void LogLine(const std::string& line);

    std::string m_folder;
    std::string m_cataloguePath;
    std::ostream& m_log;
    std::mutex m_logMutex;
    std::unique_ptr<httplib::Server> m_server;
};

} // namespace tools::demo_server
