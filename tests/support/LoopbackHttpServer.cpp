/*
 * Answers GET requests from a table of canned replies keyed by path, and records each request as
 * it comes in. The handler set up in the constructor runs on the library's pool threads while the
 * test thread sets replies and reads the record, so m_mutex guards the state they share. The
 * handler lets go of the lock while it waits out a delay, and builds the response without it from
 * its own copy of the reply. The destructor sets m_stopped and wakes the waiting handlers before
 * it stops the server and joins its thread.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace folivan::testing {
namespace {

std::string gzipped(const std::string& text) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after the init. It leaves
    // room for the whole output, which lets one deflate call with Z_FINISH do the work without a
    // loop; total_out then trims the rest.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() : m_server(std::make_unique<httplib::Server>()) {
    // A delayed reply keeps its worker for the whole delay, so up to sixteen can overlap. The
    // server owns the pool returned here.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Request seen{ request.path, {} };
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            seen.headers[lower] = value;
        }
        std::unique_lock lock(m_mutex);
        m_requests.push_back(seen);
        // Counted before the wait, so two overlapping delayed requests give 2. A reply without a
        // delay is counted up and down under one hold of the lock, so the maximum passes 1 only
        // while some delayed reply waits.
        m_maxRunning = std::max(m_maxRunning, ++m_running);
        auto found = m_replies.find(request.path);
        // A copy, because setReply may replace the entry while the wait below has released the
        // lock.
        Reply reply = found != m_replies.end() ? found->second : Reply(404, "not found", "text/plain");
        if (reply.delay > 0)
            m_stopping.wait_for(lock, std::chrono::duration<double>(reply.delay),
                                [this] { return m_stopped; });
        --m_running;
        lock.unlock();
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        std::string body = reply.gzip ? gzipped(reply.body) : reply.body;
        if (reply.gzip) response.set_header("Content-Encoding", "gzip");
        if (!reply.cutAfter) {
            response.set_content(body, reply.contentType);
            return;
        }
        // The cut counts bytes as sent, after any compression. With a body of 10 and a cut of 4,
        // the length announced is 10, the call at offset 0 writes 4 bytes, and the call at offset
        // 4 fails.
        std::string sent = body.substr(0, std::min(*reply.cutAfter, body.size()));
        response.set_content_provider(body.size(), reply.contentType,
                                      [sent](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset < sent.size())
                                              sink.write(sent.data() + offset, sent.size() - offset);
                                          // Failing the provider makes the server drop the connection.
                                          return offset < sent.size();
                                      });
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (m_port > 0 && !m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard guard(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void LoopbackHttpServer::setReply(const std::string& path, Reply reply) {
    std::lock_guard guard(m_mutex);
    m_replies[path] = std::move(reply);
}

void LoopbackHttpServer::setRedirect(const std::string& path, const std::string& location, int status) {
    Reply reply(status, "", "text/html");
    reply.headers.emplace_back("Location", location);
    setReply(path, std::move(reply));
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard guard(m_mutex);
    return m_requests;
}

int LoopbackHttpServer::requestCount(const std::string& path) const {
    std::lock_guard guard(m_mutex);
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                          [&](const Request& r) { return r.path == path; }));
}

int LoopbackHttpServer::maxConcurrentRequests() const {
    std::lock_guard guard(m_mutex);
    return m_maxRunning;
}

}  // namespace folivan::testing
