#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"
#include "platform/net/ListedServiceBrowser.h"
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

namespace {

using platform::ListedServiceBrowser;

struct Found : platform::ServiceBrowserListener, platform::DiscoveredServiceListener {
    std::vector<std::shared_ptr<platform::DiscoveredService>> services;
    std::vector<std::string> resolved;
    bool stopped{ false };
    void didFindService(ServiceBrowser&, const std::shared_ptr<platform::DiscoveredService>& service,
                        bool) override {
        services.push_back(service);
        service->setListener(this);
        service->resolve(5);
    }
    void didStopSearch(ServiceBrowser&) override { stopped = true; }
    void serviceDidResolve(platform::DiscoveredService& service) override {
        resolved.push_back(service.name() + "@" + service.hostName());
    }
};

TEST(ServiceBrowserTest, AListedServiceIsReadOnlyFromAWellFormedEntry) {
    struct Case {
        std::string list;
        std::vector<std::string> entries;  // type|name|address
    };
    for (const Case& c : {
             Case{ "_scanner._tcp Office Jet@127.0.0.1", { "_scanner._tcp|Office Jet|127.0.0.1" } },
             Case{ "_scanner._tcp A@10.0.0.1;_http._tcp B@10.0.0.2",
                   { "_scanner._tcp|A|10.0.0.1", "_http._tcp|B|10.0.0.2" } },
             // No name, no address, a host name, an address with a port, nothing at all.
             Case{ "_scanner._tcp @127.0.0.1;_scanner._tcp Office;_scanner._tcp Office@printer.local;"
                   "_scanner._tcp Office@127.0.0.1:8289;;",
                   {} },
         }) {
        SCOPED_TRACE(c.list);
        std::vector<std::string> read;
        for (const auto& entry : ListedServiceBrowser::parse(c.list))
            read.push_back(entry.type + "|" + entry.name + "|" + entry.address);
        EXPECT_EQ(read, c.entries);
    }
}

TEST(ServiceBrowserTest, AListedBrowserFindsAndResolvesTheEntriesOfTheSearchedTypeLater) {
    ListedServiceBrowser browser(
        ListedServiceBrowser::parse("_scanner._tcp Office@127.0.0.1;_http._tcp Web@10.0.0.2"));
    Found found;
    browser.setListener(&found);
    browser.search("_scanner._tcp", "local.");
    EXPECT_TRUE(found.services.empty()) << "found from inside the call";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !found.resolved.empty(); }, 5));
    ASSERT_EQ(found.services.size(), 1u);
    EXPECT_EQ(found.resolved, (std::vector<std::string>{ "Office@127.0.0.1" }));
    ASSERT_EQ(found.services[0]->addresses().size(), 1u);
    browser.stop();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return found.stopped; }, 5));
}

}  // namespace
