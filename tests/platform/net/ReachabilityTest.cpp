#include <gtest/gtest.h>

#include <set>

#include "platform/net/Reachability.h"

namespace platform {
namespace {

const char* const kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string table(std::initializer_list<std::string> rows) {
    std::string text = kHeader;
    for (const auto& row : rows) text += row + "\n";
    return text;
}

TEST(ReachabilityTest, ADefaultRouteOnAnUpInterfaceIsReachableAndMobileBroadbandIsCellular) {
    std::set<std::string> up = { "eth0", "wlan0", "wwan0" };
    auto isUp = [&](const std::string& name) { return up.count(name) > 0; };
    struct Case {
        std::string text;
        std::optional<std::uint32_t> flags;
    };
    const std::string lan = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0";
    const std::string wired = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0";
    const std::string cellular = "wwan0\t00000000\t01000A0A\t0003\t0\t0\t700\t00000000\t0\t0\t0";
    const std::string cellularFirst = "wwan0\t00000000\t01000A0A\t0003\t0\t0\t50\t00000000\t0\t0\t0";
    const std::string downInterface = "eth9\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0";
    const std::string routeDown = "wlan0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0";
    for (const Case& c : {
             Case{ table({ lan }), 0u },
             Case{ table({ lan, wired }), Reachability::kReachable },
             Case{ table({ cellular }), Reachability::kReachable | Reachability::kIsWWAN },
             Case{ table({ wired, cellular }), Reachability::kReachable },
             Case{ table({ wired, cellularFirst }), Reachability::kReachable | Reachability::kIsWWAN },
             Case{ table({ downInterface }), 0u },
             Case{ table({ routeDown }), 0u },
             Case{ table({ "garbage line", "eth0 zz" }), 0u },
             Case{ "", std::nullopt },
             Case{ "not a route table\n", std::nullopt },
         }) {
        EXPECT_EQ(Reachability::flagsForRouteTable(c.text, isUp), c.flags) << c.text;
    }
}

TEST(ReachabilityTest, TheSystemsFlagsCanBeReadAndAnInstalledMakerTakesOver) {
    auto system = Reachability::withZeroAddress();
    EXPECT_TRUE(system->flags().has_value());
    system->setCallbackOnMainQueue([](std::uint32_t) {});
    system->setCallbackOnMainQueue({});

    struct Fixed : Reachability {
        std::optional<std::uint32_t> flags() override { return 0x2; }
        void setCallbackOnMainQueue(Callback) override {}
    };
    Reachability::setMaker([] { return std::make_shared<Fixed>(); });
    EXPECT_EQ(Reachability::withZeroAddress()->flags(), 0x2u);
    Reachability::setMaker({});
}

}  // namespace
}  // namespace platform
