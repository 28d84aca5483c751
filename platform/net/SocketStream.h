#pragma once
// A TCP connection to an IPv4 peer seen as a pair of byte streams: non-blocking, on the run loop of the
// thread that opens it, which is where its events reach the one listener. A host name is resolved on a
// worker first. Owned by its user (shared only so that a listener may drop it inside an event); close()
// or destruction takes it off the loop, after which no event comes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

class SocketStream : public std::enable_shared_from_this<SocketStream> {
public:
    // Open: connected. Bytes: read() has something (or the end or an error to find). Space: after Open
    // and whenever everything handed to write() has gone out. End: the peer finished sending. Error:
    // refused, reset, unreachable or the connect time-out; error() tells which.
    enum class Event { Open, Bytes, Space, End, Error };
    using Listener = std::function<void(Event)>;

    static constexpr double connectTimeoutSeconds = 10.0;

    static std::shared_ptr<SocketStream> make(std::string host, int port, Listener listener);
    ~SocketStream();
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    // Starts resolving and connecting. REQUIRES: called once, on the thread whose loop serves the stream.
    void open();
    // No event follows; safe inside an event.
    void close();

    // Copies what has arrived, at most capacity bytes; 0 when nothing more is there now (an End or Error
    // event follows when that is why).
    size_t read(std::uint8_t* buffer, size_t capacity);
    // Takes every byte: what the socket does not accept at once goes out as it drains. Never raises
    // SIGPIPE; a failure comes as an Error event.
    void write(const std::uint8_t* bytes, size_t length);

    bool isOpen() const { return m_state == State::Open; }
    // The errno behind the Error event (ETIMEDOUT for the connect time-out).
    int error() const { return m_error; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }

private:
    enum class State { Idle, Resolving, Connecting, Open, Closed };
    SocketStream(std::string host, int port, Listener listener);
    void connectTo(std::uint32_t address);
    void handleReady(short revents);
    void flush();
    void fail(int error);
    void emit(Event event);
    void watch(short events);

    std::string m_host;
    int m_port;
    Listener m_listener;
    State m_state{ State::Idle };
    int m_fd{ -1 };
    int m_error{ 0 };
    bool m_atEnd{ false };
    bool m_endSent{ false };
    bool m_spaceWanted{ false };
    std::weak_ptr<RunLoop> m_loop;
    RunLoop::SourceId m_source{ 0 };
    std::shared_ptr<Timer> m_connectTimer;
    std::optional<RunLoop::IoHold> m_hold;
    std::vector<std::uint8_t> m_outgoing;
    size_t m_outgoingSent{ 0 };
};

}  // namespace platform
