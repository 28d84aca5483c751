#pragma once
// The one-shot listener that takes a sign-in's hand-back from the browser: cpp-httplib on 127.0.0.1 only,
// answering every other path or state with an error page and going on listening, until the one request
// with the expected path and state arrives, the time runs out, or it is cancelled. Runs on its own thread;
// the owner (an OAuthClient) stops it by destroying it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace platform {

class LoopbackRedirectListener {
public:
    // handed gets the whole hand-back URL; ended gets "timed out" or "cancelled". Exactly one of them
    // runs, on the main queue.
    LoopbackRedirectListener(std::string path, std::string state,
                             std::function<void(const std::string&)> handed,
                             std::function<void(const std::string&)> ended);
    ~LoopbackRedirectListener();

    // Answers the port listened on, or 0 when it could not be bound.
    int start(int port, double seconds);
    void cancel();

private:
    void finish(bool handed, const std::string& text);

    const std::string m_path;
    const std::string m_state;
    std::function<void(const std::string&)> m_handed;
    std::function<void(const std::string&)> m_ended;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::thread m_timer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished{ false };
    int m_port{ 0 };
};

}  // namespace platform
