#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/SocketStream.h"

namespace {

using platform::RunLoop;
using platform::SocketStream;
using Event = SocketStream::Event;

// A listening socket on 127.0.0.1 and an ephemeral port.
struct Listener {
    int fd{ socket(AF_INET, SOCK_STREAM, 0) };
    int port{ 0 };
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 4);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
};

struct Events {
    std::vector<Event> events;
    std::string received;
    std::shared_ptr<SocketStream> stream;
    bool has(Event event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    SocketStream::Listener listener() {
        return [this](Event event) {
            events.push_back(event);
            if (event != Event::Bytes) return;
            char buffer[4096];
            while (size_t n = stream->read(reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer))
                received.append(buffer, n);
        };
    }
};

TEST(SocketStreamTest, OpensThenReportsSpaceAndCarriesBytesBothWays) {
    for (const char* host : { "127.0.0.1", "localhost" }) {
        Listener server;
        Events seen;
        seen.stream = SocketStream::make(host, server.port, seen.listener());
        seen.stream->open();
        // The kernel completes the handshake before accept(); a host name is resolved on the loop's time.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.has(Event::Space); }, 10)) << host;
        int peer = accept(server.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        EXPECT_EQ(seen.events, (std::vector<Event>{ Event::Open, Event::Space })) << host;
        const std::string hello = "hello";
        seen.stream->write(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size());
        char buffer[5];
        ASSERT_EQ(recv(peer, buffer, 5, MSG_WAITALL), 5);
        ASSERT_EQ(send(peer, "world", 5, 0), 5);
        shutdown(peer, SHUT_WR);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.has(Event::End); }, 10));
        EXPECT_EQ(seen.received, "world");
        EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), Event::Space), 2) << host;
        close(peer);
    }
}

TEST(SocketStreamTest, ARefusedConnectIsAnError) {
    int port;
    {
        Listener gone;
        port = gone.port;
    }
    Events seen;
    seen.stream = SocketStream::make("127.0.0.1", port, seen.listener());
    seen.stream->open();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.has(Event::Error); }, 10));
    EXPECT_EQ(seen.stream->error(), ECONNREFUSED);
    EXPECT_FALSE(seen.has(Event::Open));
}

TEST(SocketStreamTest, AResetMidWriteIsAnErrorAndNoSignal) {
    Listener server;
    Events seen;
    seen.stream = SocketStream::make("127.0.0.1", server.port, seen.listener());
    seen.stream->open();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.has(Event::Space); }, 10));
    int peer = accept(server.fd, nullptr, nullptr);
    // More than the socket buffers hold, then the peer resets: the rest can never be written.
    std::vector<std::uint8_t> big(32 * 1024 * 1024, 'x');
    seen.stream->write(big.data(), big.size());
    linger hard{ 1, 0 };
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.has(Event::Error); }, 10));
    EXPECT_TRUE(seen.stream->error() == ECONNRESET || seen.stream->error() == EPIPE) << seen.stream->error();
}

TEST(SocketStreamTest, AnUnknownHostIsAnError) {
    Events seen;
    seen.stream = SocketStream::make("no-such-host.invalid", 80, seen.listener());
    seen.stream->open();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.has(Event::Error); }, 20));
}

}  // namespace
