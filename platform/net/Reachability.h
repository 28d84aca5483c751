#pragma once
// Whether the IPv4 internet (the zero address) can be reached: a default IPv4 route on an interface that is
// up gives the reachable flag, and such a route over a mobile-broadband interface ("wwan*") adds the
// cellular flag. The system's reachability watches the kernel's route and link changes over netlink (a
// slow poll when netlink is unavailable) and reports each change of the flags on the main queue. Tests
// install a maker of their own. Safe from any thread; the owner keeps it alive while it reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Reachability {
public:
    static constexpr std::uint32_t kReachable = 0x2;
    static constexpr std::uint32_t kIsWWAN = 0x40000;
    using Callback = std::function<void(std::uint32_t flags)>;

    virtual ~Reachability() = default;

    // The flags now; nothing when they cannot be read.
    virtual std::optional<std::uint32_t> flags() = 0;
    // From now on every change of the flags is reported on the main queue; an empty callback stops it.
    virtual void setCallbackOnMainQueue(Callback callback) = 0;

    // The reachability of 0.0.0.0: the installed maker's, else the system's.
    static std::shared_ptr<Reachability> withZeroAddress();
    // An empty maker brings back the system's.
    static void setMaker(std::function<std::shared_ptr<Reachability>()> maker);

    // The flags for a route table in the form of /proc/net/route; nothing when it cannot be read.
    static std::optional<std::uint32_t> flagsForRouteTable(
        const std::string& table, const std::function<bool(const std::string& interface)>& isUp);
};

}  // namespace platform
