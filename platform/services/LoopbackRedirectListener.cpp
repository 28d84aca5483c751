#include "platform/services/LoopbackRedirectListener.h"

#include <httplib.h>

#include <chrono>

#include "platform/foundation/DispatchQueue.h"

namespace platform {

LoopbackRedirectListener::LoopbackRedirectListener(std::string path, std::string state,
                                                   std::function<void(const std::string&)> handed,
                                                   std::function<void(const std::string&)> ended)
    : m_path(std::move(path)),
      m_state(std::move(state)),
      m_handed(std::move(handed)),
      m_ended(std::move(ended)),
      m_server(std::make_unique<httplib::Server>()) {}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    {
        std::lock_guard guard(m_mutex);
        m_finished = true;
        m_handed = nullptr;
        m_ended = nullptr;
    }
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    if (m_timer.joinable()) m_timer.join();
}

int LoopbackRedirectListener::start(int port, double seconds) {
    m_server->new_task_queue = [] { return new httplib::ThreadPool(2); };
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        bool matches = request.path == m_path && request.has_param("state") &&
                       request.get_param_value("state") == m_state;
        if (!matches) {
            response.status = 400;
            response.set_content("This is not the sign-in this application is waiting for.", "text/plain");
            return;
        }
        response.set_content("Signed in. You may close this window and return to the application.",
                             "text/plain");
        std::string url = "http://127.0.0.1:" + std::to_string(m_port) + request.target;
        finish(true, url);
    });
    m_port = port > 0 ? (m_server->bind_to_port("127.0.0.1", port) ? port : 0)
                      : m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return 0;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop() before the server runs is lost, and the destructor's join would then wait for ever.
    for (int waited = 0; !m_server->is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_timer = std::thread([this, seconds] {
        std::unique_lock lock(m_mutex);
        bool ended =
            m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_finished; });
        lock.unlock();
        if (!ended) finish(false, "timed out");
    });
    return m_port;
}

void LoopbackRedirectListener::cancel() { finish(false, "cancelled"); }

void LoopbackRedirectListener::finish(bool handed, const std::string& text) {
    std::function<void(const std::string&)> call;
    {
        std::lock_guard guard(m_mutex);
        if (m_finished) return;
        m_finished = true;
        call = handed ? std::move(m_handed) : std::move(m_ended);
        m_handed = nullptr;
        m_ended = nullptr;
    }
    m_wake.notify_all();
    if (call) DispatchQueue::main().async([call, text] { call(text); });
}

}  // namespace platform
