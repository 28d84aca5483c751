/*
 * Runs an HTTP server on a thread of its own and passes its requests to one handler. The handler
 * copies what came in, lets answer() record it and choose a reply, waits out the reply's delay,
 * then sends it or breaks it off. The record, scripts, routes and stop flag are shared between the
 * workers and the test under one mutex.
 */
#include "tests/support/ServiceFakeServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace folivan::testing {
namespace {

// One origin for the whole process, so the request times of several servers can be compared.
const auto started = std::chrono::steady_clock::now();

}  // namespace

ServiceFakeServer::ServiceFakeServer() : m_server(std::make_unique<httplib::Server>()) {
    // A delayed reply holds its worker until it is sent; the other workers go on answering
    // meanwhile.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    auto handler = [this](const httplib::Request& incoming, httplib::Response& response) {
        Request request;
        request.method = incoming.method;
        request.path = incoming.path;
        for (const auto& [name, value] : incoming.params) request.query[name] = value;
        for (const auto& [name, value] : incoming.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            request.headers[lower] = value;
        }
        request.body = incoming.body;
        request.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        Reply reply = answer(request);
        if (reply.delay > 0) {
            // The wait lets go of the mutex, so other requests are answered meanwhile. The flag in
            // the condition also ends at once a delay that begins after the stop.
            std::unique_lock lock(m_mutex);
            m_stopping.wait_for(lock, std::chrono::duration<double>(reply.delay),
                                [this] { return m_stopped; });
        }
        if (reply.drop) {
            // The connection closes in the middle of the answer's body.
            response.set_content_provider(64, "application/json",
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, reply.contentType);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    // Bound before the thread starts, so the port is known on return; if binding fails it is not
    // positive and the loop below does not wait.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (m_port > 0 && !m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ServiceFakeServer::~ServiceFakeServer() {
    {
        // Delays must end before the join, as the listening thread waits for its workers. Setting
        // the flag under the mutex keeps a handler about to wait from missing the notice.
        std::lock_guard guard(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string ServiceFakeServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void ServiceFakeServer::route(const std::string& method, const std::string& path, Route route) {
    std::lock_guard guard(m_mutex);
    m_routes[method + " " + path] = std::move(route);
}

void ServiceFakeServer::script(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard guard(m_mutex);
    auto& queue = m_scripts[path];
    queue.insert(queue.end(), replies.begin(), replies.end());
}

ServiceFakeServer::Reply ServiceFakeServer::answer(const Request& request) {
    Route route;
    {
        std::lock_guard guard(m_mutex);
        // Recorded before a reply is chosen, so a request that meets the 404 is in the record too.
        m_requests.push_back(request);
        auto& scripted = m_scripts[request.path];
        if (!scripted.empty()) {
            Reply reply = scripted.front();
            scripted.pop_front();
            return reply;
        }
        auto found = m_routes.find(request.method + " " + request.path);
        if (found == m_routes.end()) return Reply{ 404, R"({"error_summary": "not_found/"})" };
        // Copied out to run without the lock: a route may itself call requests() or script(), and
        // may run on several workers at once.
        route = found->second;
    }
    return route(request);
}

std::vector<ServiceFakeServer::Request> ServiceFakeServer::requests() const {
    std::lock_guard guard(m_mutex);
    return m_requests;
}

std::vector<ServiceFakeServer::Request> ServiceFakeServer::requests(const std::string& path) const {
    std::lock_guard guard(m_mutex);
    std::vector<Request> found;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(found),
                 [&](const Request& request) { return request.path == path; });
    return found;
}

}  // namespace folivan::testing
