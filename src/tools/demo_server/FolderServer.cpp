/*
 * Serves one folder read-only over HTTP through a cpp-httplib server that FolderServer holds. A
 * single GET handler covers every path. The configured catalogue path maps to the folder's
 * updates.xml; other paths go through ResolvePath and must name a regular file; ServeFile answers
 * with the file or an error status. ServeFile checks and trims any requested ranges, then hands
 * the library a content provider that reads the file in chunks as it is sent. A logger writes one
 * line per request through LogLine, whose mutex keeps lines from concurrent requests apart.
 */
#include "tools/demo_server/FolderServer.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tools::demo_server
{

namespace
{

// Upper bound on each read by the content provider, so a large file is never held in memory whole.
constexpr size_t kChunkBytes = 64 * 1024;

std::string ContentType(const std::string& path)
{
    // Only .xml gets a text type; package files are sent as raw bytes whatever their extension.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".xml")
        return "text/xml; charset=utf-8";
    return "application/octet-stream";
}

std::string TimeOfDay()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // localtime_r is used because logger calls can come from several threads at once.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// A range that starts at or after the end of the file (or an empty suffix) cannot be satisfied.
bool RangesSatisfiable(const httplib::Ranges& ranges, uint64_t size)
{
    for (const auto& [first, last] : ranges)
    {
        // When first >= 0, the range fails if it starts at or past size: with size 1000,
        // bytes=1000- is refused and bytes=999- is accepted. A negative first marks a suffix
        // range, which fails for zero length or an empty file.
        if (first >= 0 ? static_cast<uint64_t>(first) >= size : (last <= 0 || size == 0))
            return false;
    }
    return true;
}

// The server library sends a range's end as asked, even beyond the file (with a wrong length): a
// range is cut at the file's end, as HTTP asks.
void ClampRanges(httplib::Ranges& ranges, uint64_t size)
{
    for (auto& range : ranges)
    {
        // Open-ended ranges and ends past the file become size - 1: with size 1000, bytes=900-5000
        // becomes 900-999. Suffix ranges are left as they are.
        if (range.first >= 0 && (range.second < 0 || static_cast<uint64_t>(range.second) >= size))
            range.second = static_cast<ssize_t>(size) - 1;
    }
}

// Streams the file in chunks; Range requests are cut from it by the server.
void ServeFile(const std::string& path, httplib::Request& request, httplib::Response& response)
{
    std::error_code error;
    // The size is read before the file is opened, and a failure of either gives 404.
    const uint64_t size = std::filesystem::file_size(path, error);
    // The stream is shared so that the provider lambda keeps it open for as long as the library
    // may call it, after ServeFile has returned.
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (error || !*in)
    {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    if (!RangesSatisfiable(request.ranges, size))
    {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("range not satisfiable\n", "text/plain");
        return;
    }
    // Clamping comes after the satisfiability check, so each range's start is already inside the
    // file and size - 1 is never below it.
    ClampRanges(request.ranges, size);
    // The status stays unset so that the server answers 206 to a Range request and 200 otherwise.
    response.set_content_provider(static_cast<size_t>(size), ContentType(path),
                                  [in](size_t offset, size_t length, httplib::DataSink& sink)
                                  {
                                      // Each call reads at most one chunk, even when the library
                                      // asks for more; the library calls again for the rest.
                                      std::vector<char> buffer(std::min(length, kChunkBytes));
                                      // clear resets the eof or fail bits left by an earlier read,
                                      // which would otherwise make seekg and read do nothing.
                                      in->clear();
                                      in->seekg(static_cast<std::streamoff>(offset));
                                      in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                      const std::streamsize got = in->gcount();
                                      // Returning false ends the transfer, both when nothing could
                                      // be read and when the sink refuses the bytes.
                                      return got > 0 && sink.write(buffer.data(), static_cast<size_t>(got));
                                  });
}

} // namespace

FolderServer::FolderServer(std::string folder, std::string cataloguePath, std::ostream& log)
    : m_folder(std::move(folder)), m_cataloguePath(std::move(cataloguePath)), m_log(log),
      m_server(std::make_unique<httplib::Server>())
{
    // One handler for every GET path. The catalogue path is compared with request.path, which
    // excludes the query string, so any query still gets updates.xml.
    m_server->Get(R"(/.*)",
                  [this](const httplib::Request& constRequest, httplib::Response& response)
                  {
                      // The request belongs to the server's connection loop and is not itself
                      // const; its ranges are adjusted before the library applies them.
                      httplib::Request& request = const_cast<httplib::Request&>(constRequest);
                      if (request.path == m_cataloguePath)
                      {
                          ServeFile(m_folder + "/updates.xml", request, response);
                          return;
                      }
                      const std::string file = ResolvePath(m_folder, request.path);
                      // An empty result means the path has a forbidden segment; it is answered
                      // with 400 before the file system is touched.
                      if (file.empty())
                      {
                          response.status = 400;
                          response.set_content("bad path\n", "text/plain");
                          return;
                      }
                      // Folders and missing files both give 404.
                      if (!std::filesystem::is_regular_file(file))
                      {
                          response.status = 404;
                          response.set_content("not found\n", "text/plain");
                          return;
                      }
                      ServeFile(file, request, response);
                  });
    m_server->set_logger(
        [this](const httplib::Request& request, const httplib::Response& response)
        {
            std::string line = TimeOfDay() + " " + request.method + " " + request.target + " -> " +
                               std::to_string(response.status);
            // The byte count is logged only when the response carries a Content-Length header.
            if (response.has_header("Content-Length"))
                line += ", " + response.get_header_value("Content-Length") + " bytes";
            if (request.has_header("Range"))
                line += " (Range " + request.get_header_value("Range") + ")";
            LogLine(line);
        });
}

FolderServer::~FolderServer() = default;

int FolderServer::Bind(int port)
{
    // Both binds use the loopback address, so only local clients can connect.
    if (port == 0)
        return m_server->bind_to_any_port("127.0.0.1");
    return m_server->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool FolderServer::Listen()
{
    return m_server->listen_after_bind();
}

void FolderServer::Stop()
{
    m_server->stop();
}

std::string FolderServer::ResolvePath(const std::string& folder, const std::string& requestPath)
{
    // An empty path, "/" alone, or a path not starting with '/' is refused.
    if (requestPath.size() < 2 || requestPath[0] != '/')
        return {};
    std::string relative = requestPath.substr(1);
    size_t start = 0;
    // Segments are checked one by one, and after the last one start becomes size + 1 and ends the
    // loop. "/maps/a.map" gives folder + "/maps/a.map"; "/maps//a.map", "/maps/" (empty last
    // segment) and "/../x" give an empty text.
    while (start <= relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string segment = relative.substr(start, end - start);
        // The two-character set holds a backslash and a NUL; the explicit length of 2 keeps the
        // NUL, which a plain string literal would drop.
        if (segment.empty() || segment == "." || segment == ".." ||
            segment.find_first_of(std::string("\\\0", 2)) != std::string::npos)
        {
            return {};
        }
        start = end + 1;
    }
    return folder + "/" + relative;
}

void FolderServer::LogLine(const std::string& line)
{
    // The lock keeps lines from concurrent requests whole, and std::endl flushes each line so the
    // log is current while the server runs.
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_log << line << std::endl;
}

} // namespace tools::demo_server
