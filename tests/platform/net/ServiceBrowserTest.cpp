#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceBrowser.h"

using platform::RunLoop;
using platform::ServiceBrowser;

namespace {

struct Outcome : platform::ServiceBrowserListener {
    bool notStarted{ false };
    void didNotSearch(ServiceBrowser&) override { notStarted = true; }
};

TEST(ServiceBrowserTest, WithoutAnAvahiDaemonTheSearchDoesNotStart) {
    if (access("/run/avahi-daemon/socket", F_OK) == 0 || access("/var/run/avahi-daemon/socket", F_OK) == 0)
        GTEST_SKIP() << "an avahi daemon runs here";
    Outcome outcome;
    auto browser = ServiceBrowser::make();
    browser->setListener(&outcome);
    browser->search("_scanner._tcp", "local.");
    EXPECT_FALSE(outcome.notStarted);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return outcome.notStarted; }, 5));
}

}  // namespace
