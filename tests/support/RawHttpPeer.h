#pragma once
// A hostile or broken HTTP peer on 127.0.0.1 and a free port, for methods and replies an HTTP library
// will not serve (PROPFIND, silence, endless bodies): plain POSIX sockets on its own thread, one
// connection at a time. Each connection's request head (and a body its Content-Length announces) is read,
// then the test's function writes whatever it likes to the socket; or the test's function gets the socket
// itself. Stopped when destroyed; writes fail
// from then on, so a function that streams ends.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace folivan::testing {

class RawHttpPeer {
public:
    // Gets the request (head and body) and writes the answer through send, which answers false once the
    // client or the peer has gone.
    using Answer =
        std::function<void(const std::string& request, const std::function<bool(const std::string&)>& send)>;

    // Gets each connection's socket to read and write as it likes; the peer closes it afterwards.
    using Handler = std::function<void(int socket)>;

    // An answer that sends nothing and holds the connection until the peer stops.
    static Answer silence();

    explicit RawHttpPeer(Answer answer);
    explicit RawHttpPeer(Handler handler);
    ~RawHttpPeer();
    RawHttpPeer(const RawHttpPeer&) = delete;
    RawHttpPeer& operator=(const RawHttpPeer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>".
    std::string baseURL() const;
    int connections() const { return m_connections; }
    // Whether the peer is stopping: an answer that waits should return.
    bool stopping() const { return m_stopping; }

private:
    void serve();

    Handler m_handler;
    int m_listener{ -1 };
    int m_port{ 0 };
    std::atomic<bool> m_stopping{ false };
    std::atomic<int> m_connections{ 0 };
    std::atomic<int> m_client{ -1 };
    std::thread m_thread;
};

}  // namespace folivan::testing
