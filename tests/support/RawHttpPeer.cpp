/*
 * Accepts loopback connections one at a time on a single thread and hands each socket to a
 * handler. An Answer is wrapped into such a handler, which reads the request first and then passes
 * the answer a send function. Loops here check m_stopping between short steps; the destructor sets
 * it, shuts down the current client to wake a blocked call, and joins the thread before closing
 * the listener.
 */
#include "tests/support/RawHttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace folivan::testing {
namespace {

// The request head and as much of the body as its Content-Length announces (bounded: tests send little).
std::string readRequest(int socket, const std::atomic<bool>& stopping) {
    std::string request;
    size_t wanted = std::string::npos;
    char buffer[8192];
    while (!stopping && (wanted == std::string::npos || request.size() < wanted)) {
        pollfd ready{ socket, POLLIN, 0 };
        // The short timeout lets the loop notice m_stopping even when the client sends nothing.
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, size_t(got));
        const size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            size_t length = 0;
            // Both spellings are 15 characters long, which is the offset to the number. A match
            // behind the head's end belongs to the body and is ignored.
            for (const char* name : { "Content-Length:", "content-length:" }) {
                const size_t at = request.find(name);
                if (at != std::string::npos && at < end)
                    length = std::strtoul(request.c_str() + at + 15, nullptr, 10);
            }
            // With the blank line found at 100 and a length of 20, the request is whole at 124
            // bytes. The body is capped at 1 MiB.
            wanted = end + 4 + std::min<size_t>(length, 1 << 20);
        }
    }
    return request;
}

}  // namespace

RawHttpPeer::Answer RawHttpPeer::silence() {
    return [](const std::string&, const std::function<bool(const std::string&)>& send) {
        while (send("")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
}

RawHttpPeer::RawHttpPeer(Answer answer)
    : RawHttpPeer(Handler([this, answer = std::move(answer)](int client) {
          const std::string request = readRequest(client, m_stopping);
          auto send = [this, client](const std::string& bytes) {
              size_t sent = 0;
              while (sent < bytes.size() && !m_stopping) {
                  // MSG_NOSIGNAL turns a write to a client that has gone into an error, where
                  // SIGPIPE would end the test process. A partial write goes round the loop again.
                  const ssize_t wrote =
                      ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                  if (wrote <= 0) return false;
                  sent += size_t(wrote);
              }
              return !m_stopping;
          };
          if (!request.empty()) answer(request, send);
      })) {}

RawHttpPeer::RawHttpPeer(Handler handler) : m_handler(std::move(handler)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0, so the system picks a free one and getsockname reads it back. On
    // failure m_port stays 0 and no thread starts.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

RawHttpPeer::~RawHttpPeer() {
    m_stopping = true;
    // Shut down but not closed: serve() still owns the descriptor and closes it.
    if (int client = m_client.load(); client >= 0) ::shutdown(client, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
}

std::string RawHttpPeer::baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void RawHttpPeer::serve() {
    while (!m_stopping) {
        pollfd ready{ m_listener, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++m_connections;
        m_client = client;
        m_handler(client);
        // Cleared before the close, so a destructor that reads m_client after this finds no closed
        // descriptor.
        m_client = -1;
        ::close(client);
    }
}

}  // namespace folivan::testing
