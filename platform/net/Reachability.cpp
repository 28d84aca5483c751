/*
 * Works out the reachability flags from the kernel's route table and reports when they change.
 * flagsForRouteTable() does the parsing, and SystemReachability feeds it /proc/net/route, both for
 * flags() and from its watch thread. The watch treats netlink messages as a mere hint to read the
 * table again and compares the result with m_last. An eventfd ends the watch, and stop() waits for
 * that end, so at most one watch uses the object at a time. withZeroAddress() picks between this
 * class and an installed maker.
 */
#include "platform/net/Reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/DispatchQueue.h"

namespace platform {
namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool interfaceIsUp(const std::string& interface) {
    // The name becomes part of a path, so one that could lead outside its own directory entry is
    // refused.
    if (interface.empty() || interface.find('/') != std::string::npos || interface[0] == '.') return false;
    auto text = readFile("/sys/class/net/" + interface + "/flags");
    if (!text) return false;
    try {
        // The file holds hexadecimal text such as "0x1003", whose lowest bit is IFF_UP.
        return (std::stoul(*text, nullptr, 16) & IFF_UP) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::uint32_t> systemFlags() {
    auto table = readFile("/proc/net/route");
    if (!table) return std::nullopt;
    return Reachability::flagsForRouteTable(*table, interfaceIsUp);
}

// Watches the kernel's netlink route and link groups on a thread of its own and reports changed flags.
class SystemReachability : public Reachability {
public:
    // The watch thread uses this object, so it must have ended before the members go.
    ~SystemReachability() override { stop(); }

    std::optional<std::uint32_t> flags() override { return systemFlags(); }

    void setCallbackOnMainQueue(Callback callback) override {
        // The old watch ends before m_last is written below, because the thread reads and writes
        // it without a lock.
        stop();
        if (!callback) return;
        auto wake = std::make_shared<Wake>();
        // Without the eventfd stop() could not wake the thread, so no watch is started.
        if (wake->fd < 0) return;
        m_wake = wake;
        // Taken before the thread starts, so the present flags are the baseline and only a later
        // change is reported.
        m_last = systemFlags();
        auto shared = std::make_shared<Callback>(std::move(callback));
        auto ended = std::make_shared<std::promise<void>>();
        m_ended = ended->get_future();
        auto body = [this, shared, wake, ended] {
            watch(shared, wake->fd);
            ended->set_value();
        };
        // An uploader that lives to the end of the process has its watch ended by the process.
        if (!BackgroundThreads::start(body, [wake] { wake->signal(); })) ended->set_value();
    }

private:
    // Whoever may still signal it keeps it open.
    struct Wake {
        int fd{ eventfd(0, EFD_CLOEXEC) };
        ~Wake() {
            if (fd >= 0) close(fd);
        }
        void signal() const {
            std::uint64_t one = 1;
            (void)!write(fd, &one, sizeof one);
        }
    };

    // get() returns once watch() is done and leaves the future invalid, which makes a second
    // stop() return at once.
    void stop() {
        if (!m_ended.valid()) return;
        m_wake->signal();
        m_ended.get();
        m_wake.reset();
    }

    void watch(const std::shared_ptr<Callback>& callback, int wake) {
        int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (sock >= 0) {
            sockaddr_nl address{};
            address.nl_family = AF_NETLINK;
            address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV4_IFADDR;
            // A failed bind is treated like a missing socket: sock becomes -1 and the loop below
            // falls back to its timer.
            if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(sock);
                sock = -1;
            }
        }
        for (;;) {
            pollfd fds[2] = { { wake, POLLIN, 0 }, { sock, POLLIN, 0 } };
            // Without netlink the table is read every few seconds instead.
            int ready = poll(fds, sock >= 0 ? 2 : 1, sock >= 0 ? 30000 : 3000);
            if (ready < 0 && errno != EINTR) break;
            // The eventfd is never read, so a signal sent before poll() begins is still seen.
            if (fds[0].revents) break;
            if (sock >= 0 && (fds[1].revents & POLLIN)) {
                char buffer[8192];
                // Empties the socket, or poll() would return at once again. The contents do not
                // matter, and a burst of messages costs one read of the table.
                while (recv(sock, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
            }
            auto now = systemFlags();
            if (now == m_last) continue;
            m_last = now;
            // An unreadable table is reported as 0, the same as having no default route.
            std::uint32_t value = now.value_or(0);
            DispatchQueue::main().async([callback, value] { (*callback)(value); });
        }
        if (sock >= 0) close(sock);
    }

    std::shared_ptr<Wake> m_wake;
    // Ready once the watch has ended.
    std::future<void> m_ended;
    std::optional<std::uint32_t> m_last;
};

// Never destroyed, so it can still be locked while other static objects are being torn down. The
// maker below is kept the same way.
std::mutex& makerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::function<std::shared_ptr<Reachability>()>& installedMaker() {
    static auto* maker = new std::function<std::shared_ptr<Reachability>()>;
    return *maker;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::withZeroAddress() {
    std::function<std::shared_ptr<Reachability>()> maker;
    {
        std::lock_guard guard(makerMutex());
        // Copied under the lock and called outside it, so a maker may itself call setMaker()
        // without a deadlock.
        maker = installedMaker();
    }
    return maker ? maker() : std::make_shared<SystemReachability>();
}

void Reachability::setMaker(std::function<std::shared_ptr<Reachability>()> maker) {
    std::lock_guard guard(makerMutex());
    installedMaker() = std::move(maker);
}

std::optional<std::uint32_t> Reachability::flagsForRouteTable(
    const std::string& table, const std::function<bool(const std::string& interface)>& isUp) {
    std::istringstream lines(table);
    std::string line;
    // A table without the heading line counts as unreadable, while one with no usable default
    // route gives 0.
    if (!std::getline(lines, line) || line.rfind("Iface", 0) != 0) return std::nullopt;
    std::uint32_t flags = 0;
    // The kernel takes the default route of the lowest metric; its interface decides the cellular flag.
    unsigned long bestMetric = ~0ul;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, routeFlags;
        unsigned long refCount = 0, use = 0, metric = 0;
        if (!(fields >> interface >> destination >> gateway >> routeFlags >> refCount >> use >> metric))
            continue;
        unsigned long value = 0;
        try {
            value = std::stoul(routeFlags, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        constexpr unsigned long kRouteUp = 0x1;
        // Destination 00000000 is the default route. Routes over interfaces that are down are
        // passed over before metrics are compared, so they cannot hide a working one.
        if (destination != "00000000" || !(value & kRouteUp) || !isUp(interface)) continue;
        // On equal metrics the earlier line wins. With eth0 at 100 and wwan0 at 700 the result is
        // 0x2; with wwan0 alone it is 0x40002.
        if (metric >= bestMetric) continue;
        bestMetric = metric;
        bool cellular = interface.rfind("wwan", 0) == 0;
        flags = kReachable | (cellular ? kIsWWAN : 0);
    }
    return flags;
}

}  // namespace platform
