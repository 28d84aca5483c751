/*
 * Tests scanner discovery from the network announcement up to the import menu, with a fake service
 * browser and a virtual clock in place of the real ones. A test announces, resolves, withdraws or
 * stops services on the fake, and the outcome is read from what the listeners recorded. The first
 * group watches the engine and its resolver directly; the second watches the device list that
 * ScanLookup builds on them, with its restarts and limits. The fake has to be installed before a
 * lookup starts, because the lookup makes its browser at that point.
 */
#include <gtest/gtest.h>

#include "FakeServiceBrowser.h"
#include "ScanRecorder.h"
#include "capture/ImportMenu.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "scanner/HPScan.h"
#include "scanner/HPScanMDNS.h"
#include "scanner/HPScanMDNSResolver.h"
#include "scanner/ImportScanDevice.h"
#include "scanner/ScanDevice.h"
#include "scanner/ScanLookup.h"
#include "scanner/ScannerCell.h"
#include "tests/support/TestSandbox.h"

using folivan::HPScan;
using folivan::HPScanMDNSResolver;
using folivan::ScanDevice;
using folivan::ScanLookup;
using folivan::ScanLookupProtocol;
using folivan::testing::FakeService;
using folivan::testing::FakeServiceBrowser;
using folivan::testing::ScanRecorder;
using platform::Clock;
using platform::RunLoop;

namespace {

using Strings = std::vector<std::string>;

// Gives the main loop a short run so that work queued for it, such as a report, can be delivered
// before the next check.
void turn() { RunLoop::main().runFor(0.01); }

// Shared ground for both groups. Virtual time lets the waits for timeouts and restarts be tested
// without sitting through them, and TearDown undoes the steps in reverse so that neither the clock
// nor the fake carries over to another test.
class DiscoveryTest : public folivan::testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        Clock::useVirtualTime();
        FakeServiceBrowser::install();
    }
    void TearDown() override {
        FakeServiceBrowser::uninstall();
        Clock::useRealTime();
        TestSandbox::TearDown();
    }
};

// The engine's discovery alone, heard through its listener.
class HPScanDiscoveryTest : public DiscoveryTest {
protected:
    // The recorder is attached before the lookup starts so that no report is missed, and the
    // browser is fetched afterwards because starting the lookup is what creates it. If the
    // assertion fails, GoogleTest skips the test body, so m_browser isn't used while null.
    void SetUp() override {
        DiscoveryTest::SetUp();
        m_scan.setDelegate(&m_recorder);
        m_scan.deviceLookup();
        m_browser = FakeServiceBrowser::current();
        ASSERT_NE(m_browser, nullptr);
    }
    HPScanMDNSResolver& resolver() { return *m_scan.mdns()->resolver(); }

    // Declared before m_scan, which is given its address: members are destroyed in reverse order,
    // so the recorder outlives the engine that reports to it.
    ScanRecorder m_recorder;
    HPScan m_scan;
    FakeServiceBrowser* m_browser{};
};

// A withdrawal is reported through the same call as an arrival, with the name but no host or
// address; the dashes are how the recorder shows that.
TEST_F(HPScanDiscoveryTest, AnnouncedResolvedAndWithdrawnGivesTwoReports) {
    EXPECT_EQ(m_browser->type(), "_scanner._tcp");
    auto service = m_browser->found("Office");
    EXPECT_EQ(service->resolutionsStarted(), 1);
    service->resolveWith("office.local.", { FakeService::ipv4("192.168.1.20") });
    m_browser->removed("Office");
    EXPECT_EQ(m_recorder.events,
              (Strings{ "device Office office.local. 192.168.1.20", "device Office - -" }));
}

TEST_F(HPScanDiscoveryTest, TwoInOneBatchAreBothResolved) {
    auto first = m_browser->found("A", true);
    auto second = m_browser->found("B", false);
    EXPECT_EQ(resolver().services(), 2);
    // Answered in the opposite order to the announcements: reports follow the answers, so B comes
    // before A.
    second->resolveWith("b.local.", { FakeService::ipv4("10.0.0.2") });
    first->resolveWith("a.local.", { FakeService::ipv4("10.0.0.1") });
    EXPECT_EQ(resolver().services(), 0);
    EXPECT_EQ(m_recorder.events, (Strings{ "device B b.local. 10.0.0.2", "device A a.local. 10.0.0.1" }));
}

// An IPv6 address ahead of an IPv4 one is passed over. Services with no IPv4 address produce no
// report but must still leave the resolver's count, or they would use up its places for good.
TEST_F(HPScanDiscoveryTest, TheFirstIPv4AddressIsTakenAndNoAddressMeansNoReport) {
    m_browser->found("Six")->resolveWith("six.local.",
                                         { FakeService::ipv6("fe80::1"), FakeService::ipv4("10.1.1.1") });
    m_browser->found("None")->resolveWith("none.local.", {});
    m_browser->found("OnlySix")->resolveWith("six.local.", { FakeService::ipv6("fe80::2") });
    EXPECT_EQ(m_recorder.events, (Strings{ "device Six six.local. 10.1.1.1" }));
    EXPECT_EQ(resolver().services(), 0);
}

TEST_F(HPScanDiscoveryTest, AResolutionTimesOutAfterFiveSecondsWithoutAReport) {
    auto service = m_browser->found("Slow");
    const double start = Clock::now();
    // The bound of 60 makes a timeout that never fires fail the test instead of hanging it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return resolver().services() == 0; }, 60));
    // Compared the way the timer's due time is built: the difference back can come out an ulp short.
    EXPECT_GE(Clock::now(), start + HPScanMDNSResolver::resolveTimeoutSeconds);
    // A late answer is not heard, nor counted down a second time.
    service->resolveWith("slow.local.", { FakeService::ipv4("10.0.0.9") });
    EXPECT_TRUE(m_recorder.events.empty());
    EXPECT_EQ(resolver().services(), 0);
}

// Stopping is deferred while a resolution is open: the browser still searches after a turn of the
// loop, and ends as soon as the answer is in. The device found is reported ahead of "stopped", so
// the answer isn't lost.
TEST_F(HPScanDiscoveryTest, StopDuringAResolutionWaitsForItThenStops) {
    auto service = m_browser->found("A");
    m_scan.stopDeviceLookup();
    turn();
    EXPECT_TRUE(m_browser->searching());
    service->resolveWith("a.local.", { FakeService::ipv4("10.0.0.1") });
    EXPECT_FALSE(m_browser->searching());
    turn();
    EXPECT_EQ(m_recorder.events, (Strings{ "device A a.local. 10.0.0.1", "stopped" }));
}

// Here the search ends by itself. "stopped" is held back until the open resolution is over, and a
// failed one adds no device report.
TEST_F(HPScanDiscoveryTest, ASearchEndingMidResolutionReportsWhenTheLastOneEnds) {
    auto service = m_browser->found("A");
    m_browser->stopped();
    EXPECT_TRUE(m_recorder.events.empty());
    service->failResolution();
    EXPECT_EQ(m_recorder.events, (Strings{ "stopped" }));
}

TEST_F(HPScanDiscoveryTest, ASearchThatCannotStartIsReportedAsStopped) {
    m_browser->notStarted();
    EXPECT_EQ(m_recorder.events, (Strings{ "stopped" }));
}

// Twenty announcements against a cap of sixteen: the count stays at the cap and the last service
// hasn't been asked to resolve.
TEST_F(HPScanDiscoveryTest, AtMostSixteenResolutionsRunAtOnce) {
    std::vector<std::shared_ptr<FakeService>> services;
    for (int i = 0; i < 20; ++i) services.push_back(m_browser->found("S" + std::to_string(i)));
    EXPECT_EQ(resolver().services(), static_cast<int>(HPScanMDNSResolver::maxResolutions));
    EXPECT_EQ(services[19]->resolutionsStarted(), 0);
}

// Keeps each delivered list as plain names, with a star for a device marked new. Devices are
// shared and their mark can change later, so storing the pointers would show today's state and not
// the state at delivery.
struct ListListener : ScanLookupProtocol {
    std::vector<std::vector<std::string>> updates;
    void updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) override {
        std::vector<std::string> names;
        for (const auto& device : devices) names.push_back(device->name() + (device->isNew() ? "*" : ""));
        updates.push_back(names);
    }
};

class ScanLookupTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        // Constructing the lookup is enough to start it, as the check two lines on shows; no test
        // calls a start method.
        m_lookup = std::make_shared<ScanLookup>();
        m_lookup->setDelegate(m_listener);
        ASSERT_TRUE(m_lookup->isLooking());
    }
    // Fetched on each call because a restart makes another browser, and a reference kept from
    // before it would point at the wrong one.
    FakeServiceBrowser& browser() { return *FakeServiceBrowser::current(); }
    // Announces and resolves in one step, so the resolution is over before the next announcement
    // and doesn't count towards the resolver's cap.
    void announce(const std::string& name, const char* ip = "10.0.0.1") {
        browser().found(name)->resolveWith(name + ".local.", { FakeService::ipv4(ip) });
    }
    Strings names() const {
        Strings names;
        for (const auto& device : m_lookup->devices()) names.push_back(device->name());
        return names;
    }

    std::shared_ptr<ListListener> m_listener{ std::make_shared<ListListener>() };
    std::shared_ptr<ScanLookup> m_lookup;
};

// Scanners are told apart by name: the second announcement changes neither the stored address nor
// the list, and the listener isn't told again.
TEST_F(ScanLookupTest, TheSameScannerAnnouncedTwiceIsListedOnce) {
    announce("Office", "10.0.0.1");
    announce("Office", "10.0.0.2");
    ASSERT_EQ(m_lookup->devices().size(), 1u);
    EXPECT_EQ(m_lookup->devices()[0]->ip(), "10.0.0.1");
    EXPECT_EQ(m_listener->updates, (std::vector<Strings>{ { "Office*" } }));
}

// Four deliveries: the arrival, the cleared mark, the empty list after withdrawal, and the return.
// Clearing the mark counts as a change by itself, and the return is starred because the earlier
// device isn't remembered.
TEST_F(ScanLookupTest, AWithdrawnScannerComesBackAsNew) {
    announce("Office");
    m_lookup->devices()[0]->setNew(false);
    browser().removed("Office");
    announce("Office");
    EXPECT_EQ(m_listener->updates, (std::vector<Strings>{ { "Office*" }, { "Office" }, {}, { "Office*" } }));
}

// Three arrivals, the removal of B and the removal of an unknown name make five deliveries; the
// last repeats an unchanged list, so listeners must accept that.
TEST_F(ScanLookupTest, RemovingFromTheMiddleKeepsTheOrderAndAnUnknownNameStillTells) {
    announce("A");
    announce("B");
    announce("C");
    browser().removed("B");
    EXPECT_EQ(names(), (Strings{ "A", "C" }));
    browser().removed("Nobody");
    EXPECT_EQ(m_listener->updates.back(), (Strings{ "A*", "C*" }));
    EXPECT_EQ(m_listener->updates.size(), 5u);
}

TEST_F(ScanLookupTest, WhenDiscoveryStopsTheListEmptiesAndFillsAgainFiveSecondsLater) {
    announce("A");
    browser().stopped();
    EXPECT_TRUE(m_lookup->devices().empty());
    EXPECT_EQ(m_listener->updates.back(), Strings{});
    EXPECT_FALSE(m_lookup->isLooking());
    // Counted after the stop, so that a higher number can only mean a browser made by the restart.
    const int made = FakeServiceBrowser::made();
    const double start = Clock::now();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return FakeServiceBrowser::made() > made; }, 60));
    EXPECT_GE(Clock::now(), start + ScanLookup::restartDelaySeconds);
    EXPECT_TRUE(m_lookup->isLooking());
    announce("A");
    EXPECT_EQ(names(), Strings{ "A" });
}

// A search that never started leads to the same delayed restart as one that stopped, and the
// browser found afterwards is searching.
TEST_F(ScanLookupTest, NoDaemonRestartsTheLookupLater) {
    browser().notStarted();
    const int made = FakeServiceBrowser::made();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return FakeServiceBrowser::made() > made; }, 60));
    EXPECT_TRUE(browser().searching());
}

TEST_F(ScanLookupTest, AtMostSixtyFourDevicesAreListed) {
    for (size_t i = 0; i < ScanLookup::maxDevices + 4; ++i) {
        announce("S" + std::to_string(i));
        // No resolution may be left open between announcements; otherwise the resolver's cap of
        // sixteen could hold back devices and the test wouldn't be measuring the list's own limit.
        ASSERT_EQ(m_lookup->engine()->mdns()->resolver()->services(), 0);
    }
    EXPECT_EQ(m_lookup->devices().size(), ScanLookup::maxDevices);
}

// The library screens' part: every list the lookup delivers goes to the import menu.
struct MenuFeeder : ScanLookupProtocol {
    std::shared_ptr<folivan::ImportMenu> menu{ std::make_shared<folivan::ImportMenu>() };
    void updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) override {
        // Each delivery converts the whole list again, so the menu gets new row objects every time
        // and a row kept from an earlier delivery is out of date.
        menu->setScanDevices(folivan::ImportScanDevice::importScanners(devices));
    }
};

TEST_F(ScanLookupTest, TheImportMenuListsTheLookupsScannersAndOpensAScannerScreenForThem) {
    auto feeder = std::make_shared<MenuFeeder>();
    m_lookup->setDelegate(feeder);
    announce("Office", "10.0.0.7");
    announce("Hall", "10.0.0.8");
    const auto& buttons = feeder->menu->buttons();
    // Two scanners give three buttons: the first place is taken by an entry that isn't one of
    // them, and the scanners start at index 1 in the order they were announced.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1]->name(), "Office");
    EXPECT_EQ(buttons[2]->name(), "Hall");
    auto office = buttons[1]->data();
    EXPECT_EQ(office->ip(), "10.0.0.7");
    EXPECT_EQ(office->host(), "Office.local.");
    EXPECT_TRUE(office->isNew());
    // The cast gives null if the screen is of another type, and the assertion stops the test
    // before it is used.
    auto screen = std::dynamic_pointer_cast<folivan::ScannerCell>(office->scannerScreen("DOC-9"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Device Properties");
    EXPECT_EQ(screen->name(), "Office");
    EXPECT_EQ(screen->ip(), "10.0.0.7");
    EXPECT_EQ(screen->documentUUID(), "DOC-9");
    // Clearing the mark makes the lookup deliver the list again, and the menu's rows are rebuilt from it.
    office->setNew(false);
    ASSERT_EQ(feeder->menu->buttons().size(), 3u);
    // A different object in the same place proves the rebuild. The cleared mark survives it
    // because it reached the lookup's own device, while Hall, which wasn't touched, is still new.
    EXPECT_NE(feeder->menu->buttons()[1]->data(), office);
    EXPECT_FALSE(feeder->menu->buttons()[1]->data()->isNew());
    EXPECT_TRUE(feeder->menu->buttons()[2]->data()->isNew());
}

}  // namespace

// Needs no fixture: the picture comes from a static call, without a lookup or a browser.
TEST(ScanLookupDot, TheImportButtonsMarkIsAPicture) {
    const auto dot = ScanLookup::getDot();
    ASSERT_NE(dot, nullptr);
    EXPECT_GT(dot->size().width, 0);
}
