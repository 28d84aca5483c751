// The sign-in listener on 127.0.0.1 against raw and hostile browsers: bodies are not read, heads are
// capped, the hand-back's page waits for the exchange's outcome, a connection that could not be accepted
// is taken later, and after its time or a cancel the listener is gone, so a late hand-back is never
// answered "Signed in".
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/LoopbackRedirectListener.h"
#include "tests/support/MeasuredChild.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using platform::LoopbackRedirectListener;
using platform::RunLoop;

// One connection to the listener: sends, then reads what comes back within seconds (empty when nothing).
class RawBrowser {
public:
    explicit RawBrowser(int port) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawBrowser() { ::close(m_socket); }
    bool connected() const { return m_connected; }
    // False once the listener stopped taking bytes.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            pollfd ready{ m_socket, POLLOUT, 0 };
            if (::poll(&ready, 1, 2000) <= 0) return false;
            const ssize_t wrote = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) return false;
            sent += size_t(wrote);
        }
        return true;
    }
    std::string reply(double seconds) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready{ m_socket, POLLIN, 0 };
            if (::poll(&ready, 1, 20) <= 0) continue;
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            text.append(buffer, size_t(got));
        }
        return text;
    }

private:
    int m_socket{ -1 };
    bool m_connected{ false };
};

// While it lives, the process can open no descriptor more (a low cap, and every one below it taken), as
// under a flood of connections; room() gives back one, for a socket of the test's own.
class DescriptorsTaken {
public:
    DescriptorsTaken() {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit low = m_limit;
        low.rlim_cur = rlim_t(highest) + 1;
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_taken.push_back(fd);
        m_full = errno == EMFILE;
    }
    ~DescriptorsTaken() {
        for (int fd : m_taken) ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    bool full() const { return m_full; }
    void room() {
        ::close(m_taken.back());
        m_taken.pop_back();
    }

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
    bool m_full{ false };
};

class LoopbackRedirectListenerTest : public TestSandbox {
protected:
    void start(double seconds = 60) {
        m_listener = std::make_unique<LoopbackRedirectListener>(
            "/cb", "S", [this](const std::string& url) { m_handed.push_back(url); },
            [this](const std::string& why) { m_ended.push_back(why); });
        m_port = m_listener->start(0, seconds);
        ASSERT_GT(m_port, 0);
    }
    std::string handBack() const { return "GET /cb?state=S&code=C HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

    std::unique_ptr<LoopbackRedirectListener> m_listener;
    int m_port{ 0 };
    std::vector<std::string> m_handed, m_ended;
};

TEST_F(LoopbackRedirectListenerTest, ARequestWithABodyIsTurnedAwayWithoutItsBodyBeingRead) {
    start();
    for (const std::string head :
         { "POST /cb?state=S&code=C HTTP/1.1\r\nHost: x\r\nContent-Length: 314572800\r\n\r\n",
           "GET /cb?state=S&code=C HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n",
           "GET /cb?state=S&code=C HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" }) {
        RawBrowser browser(m_port);
        ASSERT_TRUE(browser.send(head));
        // Answered from the head alone, before a byte of the announced body.
        const std::string reply = browser.reply(3);
        EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << head << reply;
    }
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(m_handed.empty());
}

TEST_F(LoopbackRedirectListenerTest, AHeadPastItsCapEndsTheConnection) {
    start();
    RawBrowser browser(m_port);
    ASSERT_TRUE(browser.send("GET /cb?state=S&code=C HTTP/1.1\r\nHost: x\r\n"));
    const std::string line = "X-Padding: " + std::string(100, 'a') + "\r\n";
    std::string block;
    while (block.size() < (1 << 20)) block += line;
    for (int i = 0; i < 64 && browser.send(block); ++i) {
    }
    EXPECT_EQ(browser.reply(3).rfind("HTTP/1.1 431", 0), 0u);
    RunLoop::main().runFor(0.1);
    EXPECT_TRUE(m_handed.empty());
}

TEST_F(LoopbackRedirectListenerTest, HostileBrowsersCostLittleMemory) {
    struct Case {
        const char* name;
        std::function<void(RawBrowser&)> send;
    } cases[] = {
        { "300 MiB body",
          [](RawBrowser& browser) {
              browser.send("POST /cb HTTP/1.1\r\nHost: x\r\nContent-Length: 314572800\r\n\r\n");
              const std::string block(1 << 20, 'b');
              for (int i = 0; i < 300 && browser.send(block); ++i) {
              }
          } },
        { "200 MiB head",
          [](RawBrowser& browser) {
              browser.send("GET /cb HTTP/1.1\r\nHost: x\r\n");
              std::string block;
              while (block.size() < (1 << 20)) block += "X-Padding: " + std::string(100, 'a') + "\r\n";
              for (int i = 0; i < 200 && browser.send(block); ++i) {
              }
          } },
    };
    for (auto& c : cases) {
        const ChildCost cost = runInChild([&] {
            LoopbackRedirectListener listener(
                "/cb", "S", [](const std::string&) {}, [](const std::string&) {});
            const int port = listener.start(0, 60);
            RawBrowser browser(port);
            c.send(browser);
            browser.reply(1);
            return 0;
        });
        EXPECT_TRUE(cost.finished) << c.name;
        EXPECT_LT(cost.peakGrowthMB, 100) << c.name;
        std::printf("[ memory ] sign-in listener, %s: peak %.1f MB over idle\n", c.name, cost.peakGrowthMB);
    }
}

TEST_F(LoopbackRedirectListenerTest, TheHandBacksPageWaitsForTheExchangesOutcome) {
    struct Case {
        bool signedIn;
        const char* reason;
        const char* page;
    } cases[] = {
        { true, "", "HTTP/1.1 200" },
        { false, "The service refused the code.", "HTTP/1.1 400" },
    };
    for (const auto& c : cases) {
        m_handed.clear();
        start();
        RawBrowser browser(m_port);
        ASSERT_TRUE(browser.send(handBack()));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !m_handed.empty(); }, 5));
        EXPECT_EQ(m_handed[0], "http://127.0.0.1:" + std::to_string(m_port) + "/cb?state=S&code=C");
        // Nothing is said before the exchange is over.
        EXPECT_EQ(browser.reply(0.3), "");
        m_listener->answer(c.signedIn, c.reason);
        const std::string page = browser.reply(3);
        EXPECT_EQ(page.rfind(c.page, 0), 0u) << page;
        if (c.signedIn) {
            EXPECT_NE(page.find("Signed in."), std::string::npos) << page;
        } else {
            EXPECT_EQ(page.find("Signed in"), std::string::npos) << page;
            EXPECT_NE(page.find("The sign-in failed: The service refused the code."), std::string::npos)
                << page;
        }
        m_listener.reset();
    }
}

// Whether a socket of this process listens on the loopback port. A connection alone cannot tell: once
// the listener lets the port go, another program on the machine may take it.
bool thisProcessListensOn(int port) {
    std::set<std::string> listening;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >>
            inode;
        const size_t colon = local.find(':');
        if (state == "0A" && colon != std::string::npos &&
            std::stoi(local.substr(colon + 1), nullptr, 16) == port)
            listening.insert("socket:[" + inode + "]");
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && listening.count(target.string())) return true;
    }
    return false;
}

TEST_F(LoopbackRedirectListenerTest, AfterItsTimeOrACancelTheListenerIsGone) {
    for (bool cancel : { false, true }) {
        m_ended.clear();
        start(cancel ? 60 : 0.2);
        if (cancel) m_listener->cancel();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !m_ended.empty(); }, 5));
        EXPECT_EQ(m_ended[0], cancel ? "cancelled" : "timed out");
        RunLoop::main().runFor(0.1);
        RawBrowser late(m_port);
        if (late.connected()) {
            late.send(handBack());
            EXPECT_EQ(late.reply(1).find("Signed in"), std::string::npos);
        }
        EXPECT_FALSE(thisProcessListensOn(m_port)) << "the listener still holds its port";
        RunLoop::main().runFor(0.1);
        EXPECT_TRUE(m_handed.empty());
        m_listener.reset();
    }
}

TEST_F(LoopbackRedirectListenerTest, AConnectionThatCouldNotBeAcceptedIsServedOnceDescriptorsAreFree) {
    start();
    platform::ConsoleCapture::start();
    // The main loop's own descriptor is made before none is left.
    RunLoop::main();
    std::optional<RawBrowser> waiting;
    {
        DescriptorsTaken taken;
        ASSERT_TRUE(taken.full());
        taken.room();
        waiting.emplace(m_port);
        ASSERT_TRUE(waiting->connected());
        // The listener has no descriptor for it: its accept fails.
        ASSERT_TRUE(RunLoop::main().runUntil(
            [] { return platform::ConsoleCapture::hasLineContaining("could not be accepted"); }, 5));
    }
    // The connection that waited meanwhile is taken, and so are new ones, up to the hand-back.
    ASSERT_TRUE(waiting->send("GET /cb?state=forged HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(waiting->reply(5).rfind("HTTP/1.1 400", 0), 0u);
    RawBrowser browser(m_port);
    ASSERT_TRUE(browser.send(handBack()));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !m_handed.empty(); }, 5));
    m_listener->answer(true, "");
    EXPECT_EQ(browser.reply(5).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(LoopbackRedirectListenerTest, AnotherPathOrStateIsTurnedAwayAndTheListenerGoesOn) {
    start();
    for (const std::string target : { "/cb?state=forged&code=C", "/other?state=S&code=C", "/cb?code=C" }) {
        RawBrowser browser(m_port);
        ASSERT_TRUE(browser.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(browser.reply(3).rfind("HTTP/1.1 400", 0), 0u) << target;
    }
    RawBrowser browser(m_port);
    ASSERT_TRUE(browser.send(handBack()));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !m_handed.empty(); }, 5));
    // The listener goes when its owner does; the waiting page says the sign-in did not finish.
    m_listener.reset();
    EXPECT_EQ(browser.reply(3).find("Signed in"), std::string::npos);
}

// A browser, or anything else on the machine, may connect many times while the sign-in waits: what the
// listener keeps of a connection goes with it, so 20,000 of them, each turned away and closed, leave the
// memory in use where a thousand did.
TEST_F(LoopbackRedirectListenerTest, ClosedConnectionsLeaveNothingBehind) {
    start();
    auto turnAway = [&](int times) {
        for (int i = 0; i < times; ++i) {
            RawBrowser browser(m_port);
            if (!browser.send("GET /other HTTP/1.1\r\nHost: x\r\n\r\n")) return false;
            if (browser.reply(5).rfind("HTTP/1.1 400", 0) != 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(turnAway(1000));
    const size_t before = mallinfo2().uordblks;
    ASSERT_TRUE(turnAway(20000));
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(double(after) - double(before), 1e6) << "bytes kept for 20,000 closed connections";
    EXPECT_TRUE(m_handed.empty());
}

}  // namespace
}  // namespace folivan::testing
