/*
 * Puts a time limit on each request of a neon session by shutting the connection's socket from a
 * watcher thread, which makes a blocked read or write return. Request hooks arm and disarm the
 * clock, while the status notifier finds the descriptor by comparing the open sockets before and
 * after the connect. The mutex guards the clock and the descriptor; the peer address and the
 * earlier sockets are used only by the notifier's two steps.
 */
#include "export/webdav/RequestDeadline.h"

#include <arpa/inet.h>
#include <ne_request.h>
#include <ne_session.h>
#include <ne_socket.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace folivan {
namespace {

// A descriptor number is reused after a close, so the inode is kept to tell one socket from the
// next.
struct OpenSocket {
    int fd;
    ino_t inode;
};

std::vector<OpenSocket> openSockets() {
    std::vector<OpenSocket> sockets;
    std::error_code error;
    // If the directory cannot be opened, the error code turns that into an empty range instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0') continue;
        struct stat info {};
        // A descriptor may close between the listing and this call; fstat then fails and the entry
        // is skipped.
        if (::fstat(int(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.push_back({ int(fd), info.st_ino });
    }
    return sockets;
}

// The address is in network byte order and the port in host order. A socket without a peer fails
// getpeername and does not match.
bool connectedTo(int fd, const unsigned char* address, size_t length, unsigned port) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
    if (peer.ss_family == AF_INET && length == 4) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        return ntohs(in->sin_port) == port && std::memcmp(&in->sin_addr, address, 4) == 0;
    }
    if (peer.ss_family == AF_INET6 && length == 16) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&peer);
        return ntohs(in->sin6_port) == port && std::memcmp(&in->sin6_addr, address, 16) == 0;
    }
    return false;
}

}  // namespace

// Static functions with neon's callback signatures; self is the pointer that the constructor
// registered.
struct RequestDeadline::Hooks {
    static void created(ne_request*, void* self, const char*, const char*) {
        auto* deadline = static_cast<RequestDeadline*>(self);
        {
            std::lock_guard guard(deadline->m_mutex);
            deadline->m_armed = true;
            deadline->m_expired = false;
            deadline->m_start = Clock::now();
            // Starts again from the base time, so allowBody() has to come after the request is
            // created or its extra time is overwritten here.
            deadline->m_allowed = std::chrono::seconds(deadline->m_seconds);
        }
        deadline->m_changed.notify_all();
    }
    static void destroyed(ne_request*, void* self) {
        auto* deadline = static_cast<RequestDeadline*>(self);
        {
            std::lock_guard guard(deadline->m_mutex);
            // m_expired is left alone, so expired() still answers for this request until the next
            // one is created.
            deadline->m_armed = false;
        }
        deadline->m_changed.notify_all();
    }
    static void status(void* self, ne_session_status status, const ne_session_status_info* info) {
        auto* deadline = static_cast<RequestDeadline*>(self);
        if (status == ne_status_connecting && info && info->ci.address) {
            // Sixteen bytes hold an IPv6 address; an IPv4 one fills the first four.
            unsigned char raw[16];
            ne_iaddr_raw(info->ci.address, raw);
            deadline->connecting(raw, ne_iaddr_typeof(info->ci.address) == ne_iaddr_ipv6 ? 16 : 4);
        } else if (status == ne_status_connected) {
            deadline->connected();
        } else if (status == ne_status_disconnected) {
            closed(self);
        }
    }
    static void closed(void* self) {
        auto* deadline = static_cast<RequestDeadline*>(self);
        std::lock_guard guard(deadline->m_mutex);
        deadline->m_socket = -1;
    }
};

RequestDeadline::RequestDeadline(ne_session_s* session, unsigned port, int seconds, size_t bytesPerSecond)
    : m_port(port), m_seconds(seconds), m_bytesPerSecond(bytesPerSecond ? bytesPerSecond : 1) {
    // The session keeps this raw pointer, so the object has to stay alive for as long as the
    // session can call the hooks.
    ne_hook_create_request(session, Hooks::created, this);
    ne_hook_destroy_request(session, Hooks::destroyed, this);
    ne_hook_close_conn(session, Hooks::closed, this);
    ne_set_notifier(session, Hooks::status, this);
    m_thread = std::thread([this] { watch(); });
}

RequestDeadline::~RequestDeadline() {
    {
        std::lock_guard guard(m_mutex);
        // Set under the lock, so the watcher cannot miss the wake-up between testing the flag and
        // starting to wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RequestDeadline::allowBody(uint64_t bytes) {
    std::lock_guard guard(m_mutex);
    // Rounds up to whole seconds: 2500 bytes at 1000 a second add (2500 + 999) / 1000 = 3, and 0
    // bytes add none. No wake-up is needed, as the watcher works out the end again when the old
    // one passes.
    m_allowed += std::chrono::seconds((bytes + m_bytesPerSecond - 1) / m_bytesPerSecond);
}

bool RequestDeadline::expired() const {
    std::lock_guard guard(m_mutex);
    return m_expired;
}

long RequestDeadline::allowedSeconds() const {
    std::lock_guard guard(m_mutex);
    return long(std::chrono::duration_cast<std::chrono::seconds>(m_allowed).count());
}

void RequestDeadline::connecting(const unsigned char* address, size_t length) {
    std::memcpy(m_address, address, length);
    m_addressLength = length;
    // Each connection attempt starts a fresh list, so sockets opened since are the only candidates
    // in connected().
    m_socketsBefore.clear();
    for (const auto& socket : openSockets()) m_socketsBefore.insert(socket.inode);
}

void RequestDeadline::connected() {
    int found = 0;
    OpenSocket ours{ -1, 0 };
    for (const auto& socket : openSockets()) {
        if (m_socketsBefore.count(socket.inode) ||
            !connectedTo(socket.fd, m_address, m_addressLength, m_port))
            continue;
        ours = socket;
        ++found;
    }
    // With no match or several, the right descriptor cannot be told, and a wrong guess would cut
    // another connection; m_socket is left as it was.
    if (found != 1) return;
    std::lock_guard guard(m_mutex);
    m_socket = ours.fd;
    m_socketInode = ours.inode;
    // The time ran out while neon was still connecting.
    if (m_armed && m_expired) shutConnection();
}

// The caller holds the mutex. The inode test skips a descriptor that now belongs to something
// else. The socket is shut down and not closed, because neon still owns the descriptor.
void RequestDeadline::shutConnection() {
    struct stat info {};
    if (m_socket >= 0 && ::fstat(m_socket, &info) == 0 && info.st_ino == m_socketInode)
        ::shutdown(m_socket, SHUT_RDWR);
}

void RequestDeadline::watch() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // Nothing to time: sleeps until a hook or the destructor notifies. An expired request
        // stays here, so it is shut only once.
        if (!m_armed || m_expired) {
            m_changed.wait(lock);
            continue;
        }
        const auto end = m_start + m_allowed;
        if (Clock::now() < end) {
            m_changed.wait_until(lock, end);
            continue;
        }
        // Set before the shutdown, so whoever is woken by the broken connection finds expired()
        // true. If no socket is known yet, connected() does the shutting later.
        m_expired = true;
        shutConnection();
    }
}

}  // namespace folivan
