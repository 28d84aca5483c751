/*
 * Drives a non-blocking IPv4 socket from Idle through Resolving (skipped for a numeric address)
 * and Connecting to Open, and at last to Closed, which it never leaves. open() finds the address
 * and connectTo() registers the descriptor with the run loop; from then on handleReady() turns
 * poll results into events. read() and write() only note an end or error in members, which
 * handleReady() reports on a later step. Loop and worker callbacks hold weak pointers, so they do
 * not keep a dropped stream alive.
 */
#include "platform/net/SocketStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/DispatchQueue.h"

namespace platform {
namespace {

std::optional<std::uint32_t> parseIPv4(const std::string& text) {
    in_addr address{};
    // A host name is not an error here: inet_pton answers 0 for it, and open() goes on to the
    // resolver. The address stays in network byte order, as connectTo() needs it.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address.s_addr;
}

// Blocking: runs on a worker. Only IPv4 addresses are wanted.
std::optional<std::uint32_t> resolveIPv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return std::nullopt;
    // The AF_INET hint is what makes this cast valid. The first address is taken, and copied out
    // before the list is freed.
    std::uint32_t address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return address;
}

}  // namespace

std::shared_ptr<SocketStream> SocketStream::make(std::string host, int port, Listener listener) {
    return std::shared_ptr<SocketStream>(new SocketStream(std::move(host), port, std::move(listener)));
}

SocketStream::SocketStream(std::string host, int port, Listener listener)
    : m_host(std::move(host)), m_port(port), m_listener(std::move(listener)) {}

SocketStream::~SocketStream() { close(); }

void SocketStream::open() {
    // A second call does nothing, and neither does one after close().
    if (m_state != State::Idle) return;
    RunLoop& loop = RunLoop::current();
    m_loop = loop.weak_from_this();
    m_hold.emplace();
    std::weak_ptr<SocketStream> weak = weak_from_this();
    // One timer covers both resolving and connecting: a lookup of 4 seconds leaves 6 for the
    // connection.
    m_connectTimer = loop.schedule(connectTimeoutSeconds, false, [weak] {
        if (auto self = weak.lock()) self->fail(ETIMEDOUT);
    });
    if (auto address = parseIPv4(m_host)) {
        connectTo(*address);
        return;
    }
    m_state = State::Resolving;
    // The worker touches no member of the stream, since nothing here is locked: it takes a copy of
    // the host and carries the answer back to the loop's thread.
    DispatchQueue::global().async([weak, host = m_host, loop = m_loop] {
        auto address = resolveIPv4(host);
        if (auto target = loop.lock()) {
            target->perform([weak, address] {
                auto self = weak.lock();
                // The time-out or a close() may have come during the lookup; the state is then
                // Closed and the late address is dropped.
                if (!self || self->m_state != State::Resolving) return;
                if (address)
                    self->connectTo(*address);
                else
                    self->fail(EHOSTUNREACH);
            });
        }
    });
}

void SocketStream::connectTo(std::uint32_t address) {
    m_state = State::Connecting;
    std::weak_ptr<SocketStream> weak = weak_from_this();
    auto loop = m_loop.lock();
    if (!loop) return;
    auto failLater = [&](int error) {
        // The opener hears of the failure from the loop, not from inside its own call.
        loop->perform([weak, error] {
            if (auto self = weak.lock()) self->fail(error);
        });
    };
    // Checked before the cast to 16 bits below, which would turn 65537 into port 1.
    if (m_port <= 0 || m_port > 65535) return failLater(EINVAL);
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return failLater(errno);
    int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(m_port));
    peer.sin_addr.s_addr = address;
    // EINPROGRESS is the usual answer of a non-blocking connect. The socket turns writable once
    // the attempt ends, and handleReady() then asks how it went.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS)
        return failLater(errno);
    m_source = loop->addSource(m_fd, POLLOUT, [weak](short revents) {
        if (auto self = weak.lock()) self->handleReady(revents);
    });
}

void SocketStream::watch(short events) {
    if (auto loop = m_loop.lock(); loop && m_source) loop->setSourceEvents(m_source, events);
}

void SocketStream::handleReady(short revents) {
    // Keeps the stream alive to the end of this call, as the listener may drop the last other
    // reference inside an event and members are read after each one.
    auto self = shared_from_this();
    if (m_state == State::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        // Being writable does not prove success; SO_ERROR holds the result of the connect, 0 when
        // it succeeded.
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0 && !(revents & (POLLOUT | POLLERR | POLLHUP))) return;
        if (error != 0 || (revents & POLLERR)) {
            // POLLERR without a stored error still needs a non-zero code for error() to show.
            fail(error ? error : ECONNREFUSED);
            return;
        }
        m_state = State::Open;
        if (m_connectTimer) m_connectTimer->invalidate();
        m_connectTimer.reset();
        m_hold.reset();
        // The first report of space follows the open.
        m_spaceWanted = true;
        watch(POLLIN | POLLOUT);
        emit(Event::Open);
        return;
    }
    if (m_state != State::Open) return;
    // An error that read() or write() met outside this method is reported here.
    if (m_error) {
        fail(m_error);
        return;
    }
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) && m_spaceWanted) {
        flush();
        if (m_state != State::Open || m_error) {
            if (m_error) fail(m_error);
            return;
        }
        // Space waits for the whole buffer: with 10 bytes queued and 6 accepted, m_outgoingSent is
        // 6 and POLLOUT stays watched for the other 4.
        if (m_outgoingSent == m_outgoing.size()) {
            m_outgoing.clear();
            m_outgoingSent = 0;
            // Cleared before the event, so that a write() made inside it can ask for Space again.
            // POLLOUT is dropped too, as an idle socket is nearly always writable and would keep
            // waking the loop.
            m_spaceWanted = false;
            watch(m_endSent ? 0 : POLLIN);
            // What was written has gone out before what arrived is told.
            emit(Event::Space);
            if (m_state != State::Open) return;
        }
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !m_endSent) {
        // The end and read errors are found by the listener's own read() inside this event, so
        // both are checked just after it.
        emit(Event::Bytes);
        if (m_state != State::Open) return;
        if (m_error) {
            fail(m_error);
            return;
        }
        if (m_atEnd) {
            // A socket at its end stays readable, so POLLIN must go or the loop would spin. The
            // state remains Open: the peer has only finished sending, and queued bytes can still
            // go out.
            m_endSent = true;
            watch(m_spaceWanted ? POLLOUT : 0);
            emit(Event::End);
            return;
        }
    }
}

size_t SocketStream::read(std::uint8_t* buffer, size_t capacity) {
    // A capacity of 0 is turned away because recv() would answer 0, which is read below as the end
    // of the stream.
    if (m_state != State::Open || m_atEnd || m_error || capacity == 0) return 0;
    ssize_t received = recv(m_fd, buffer, capacity, MSG_DONTWAIT);
    if (received > 0) return static_cast<size_t>(received);
    if (received == 0)
        m_atEnd = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        m_error = errno;
    return 0;
}

void SocketStream::write(const std::uint8_t* bytes, size_t length) {
    if (m_state != State::Open) return;
    m_outgoing.insert(m_outgoing.end(), bytes, bytes + length);
    flush();
    // Space, or the error, is told from the loop, never from inside the caller's write.
    m_spaceWanted = true;
    watch(static_cast<short>((m_endSent ? 0 : POLLIN) | POLLOUT));
}

void SocketStream::flush() {
    while (m_outgoingSent < m_outgoing.size() && !m_error) {
        ssize_t sent = send(m_fd, m_outgoing.data() + m_outgoingSent, m_outgoing.size() - m_outgoingSent,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            m_outgoingSent += static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            // A full socket buffer is no error: the rest stays queued until POLLOUT.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) m_error = errno;
            return;
        }
    }
}

void SocketStream::fail(int error) {
    // A stream that has already closed reports no further error, so Error comes at most once.
    if (m_state == State::Closed || m_state == State::Idle) return;
    m_error = error;
    close();
    if (m_listener) {
        // close() has silenced emit(); the error is the last word.
        auto self = shared_from_this();
        m_listener(Event::Error);
    }
}

void SocketStream::emit(Event event) {
    if (m_state == State::Closed || !m_listener) return;
    m_listener(event);
}

void SocketStream::close() {
    if (m_state == State::Closed) return;
    m_state = State::Closed;
    // The source is removed before the descriptor is closed, since the system may give the same
    // number to the next socket opened. This also runs from the destructor, where
    // shared_from_this() would throw.
    if (auto loop = m_loop.lock(); loop && m_source) loop->removeSource(m_source);
    m_source = 0;
    if (m_connectTimer) m_connectTimer->invalidate();
    m_connectTimer.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_hold.reset();
}

}  // namespace platform
