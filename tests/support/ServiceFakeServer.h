#pragma once
// A fake web service on 127.0.0.1 and a free port, for tests of the service clients: routes by method and
// path answered by the test's functions, scripted replies that go first (a status, headers, a delay, or a
// dropped connection), and a record of every request with its query, headers and body. Runs on its own
// threads; stopped, its delays cut short, when destroyed.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace folivan::testing {

class ServiceFakeServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> query;
        // Names in lower case.
        std::map<std::string, std::string> headers;
        std::string body;
        double time{ 0 };  // seconds since the server started
    };
    struct Reply {
        Reply(int status = 200, std::string body = {}, double delay = 0,
              std::vector<std::pair<std::string, std::string>> headers = {})
            : status(status), body(std::move(body)), headers(std::move(headers)), delay(delay) {}
        int status;
        std::string body;
        std::string contentType{ "application/json" };
        std::vector<std::pair<std::string, std::string>> headers;
        double delay;
        // Closes the connection without an answer.
        bool drop{ false };
    };
    using Route = std::function<Reply(const Request&)>;

    ServiceFakeServer();
    ~ServiceFakeServer();
    ServiceFakeServer(const ServiceFakeServer&) = delete;
    ServiceFakeServer& operator=(const ServiceFakeServer&) = delete;

    std::string baseURL() const;
    int port() const { return m_port; }
    void route(const std::string& method, const std::string& path, Route route);
    // Replies given, in order, to the next requests of that path, before its route answers.
    void script(const std::string& path, std::vector<Reply> replies);
    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;

private:
    Reply answer(const Request& request);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port{ 0 };
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped{ false };
    std::map<std::string, Route> m_routes;
    std::map<std::string, std::deque<Reply>> m_scripts;
    std::vector<Request> m_requests;
};

}  // namespace folivan::testing
