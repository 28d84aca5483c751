#pragma once
// An HTTP server on 127.0.0.1 and a free port, for tests of network clients: set replies per path (status,
// body, headers, a delay before answering, a gzip-compressed body, a body cut off after some bytes),
// redirects, and a record of every request with its headers and of how many were answered at once. Runs on
// its own threads; stopped, its delays cut short, when destroyed.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace folivan::testing {

class LoopbackHttpServer {
public:
    struct Reply {
        Reply(int status = 200, std::string body = {}, std::string contentType = "application/json",
              double delay = 0)
            : status(status), body(std::move(body)), contentType(std::move(contentType)), delay(delay) {}
        int status;
        std::string body;
        std::string contentType;
        // Seconds to wait before answering.
        double delay;
        std::vector<std::pair<std::string, std::string>> headers;
        // Sends the body gzip-compressed, with "Content-Encoding: gzip".
        bool gzip{ false };
        // When set, announces the whole length but sends only this many bytes, then closes.
        std::optional<std::size_t> cutAfter;
    };
    struct Request {
        std::string path;
        // Header names in lower case.
        std::map<std::string, std::string> headers;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string baseURL() const;
    // Paths without a reply answer 404.
    void setReply(const std::string& path, Reply reply);
    void setRedirect(const std::string& path, const std::string& location, int status = 302);

    std::vector<Request> requests() const;
    int requestCount(const std::string& path) const;
    // The most requests that were being answered at the same moment.
    int maxConcurrentRequests() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port{ 0 };
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped{ false };
    std::map<std::string, Reply> m_replies;
    std::vector<Request> m_requests;
    int m_running{ 0 };
    int m_maxRunning{ 0 };
};

}  // namespace folivan::testing
