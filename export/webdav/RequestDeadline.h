#pragma once
// An end time for every request of one neon session, however slowly the server answers. neon bounds only
// the silence between two reads, so a server that trickles a byte at a time could hold a request for as
// long as it liked. A request may take `seconds`, plus the time its body needs at `bytesPerSecond`, so a
// big upload keeps the time it needs; past that, the request's connection is shut, which ends neon's wait
// at once, and the request fails as timed out. neon hands out no socket, so the connection is recognised
// as the one socket to the server that appeared while neon connected; when that is not clear (another
// thread connected to the same server at the same moment) that connection keeps only neon's bounds.
// One thread of its own waits for the end times. Made after the neon session and destroyed after it.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

struct ne_session_s;

namespace folivan {

class RequestDeadline {
public:
    RequestDeadline(ne_session_s* session, unsigned port, int seconds, size_t bytesPerSecond);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // Gives the request under way the time that a body of that many bytes needs.
    void allowBody(uint64_t bytes);
    // Whether the last request was ended by its end time, and how many seconds it had.
    bool expired() const;
    long allowedSeconds() const;

private:
    using Clock = std::chrono::steady_clock;

    // neon's callbacks, which reach the members below.
    struct Hooks;

    void connecting(const unsigned char* address, size_t length);
    void connected();
    void shutConnection();
    void watch();

    const unsigned m_port;
    const int m_seconds;
    const size_t m_bytesPerSecond;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping{ false };
    bool m_armed{ false };
    bool m_expired{ false };
    Clock::time_point m_start;
    Clock::duration m_allowed{};
    // The connection neon uses, and the socket's inode so that a number reused meanwhile is not shut.
    int m_socket{ -1 };
    ino_t m_socketInode{ 0 };
    // What neon is connecting to, and the sockets that were there before.
    unsigned char m_address[16]{};
    size_t m_addressLength{ 0 };
    std::set<ino_t> m_socketsBefore;
    std::thread m_thread;
};

}  // namespace folivan
