/*
 * Runs the scanner screen against a fake scanner on the loopback and checks both ends: the rows,
 * button and banner the person sees, and the requests the scanner receives. A test opens the
 * screen, then changes the fake's elements, images, framing or whole handler and lets time pass
 * until the screen has followed. Handlers answer on the fake's side while the test goes on, so
 * flags shared with them are atomic. The tests cover the choice of settings, polling, the course
 * of a scan up to the viewer, and the many ways in which a scanner can fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "MalformedReplies.h"
#include "ScannerScreenFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/ViewRenderer.h"
#include "scanner/HPScan.h"
#include "scanner/ScanView.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/TextContrast.h"

namespace folivan::testing {
namespace {

using Strings = std::vector<std::string>;

class ScannerCellTest : public ScannerScreenFixture {
protected:
    // The ticket of the last create-job request.
    std::string lastTicket() const {
        std::string ticket;
        // Later requests overwrite earlier ones, and the result stays empty until a create-job
        // request has come; the tests wait for that change.
        for (const auto& request : m_fake->requests())
            if (request.kind == "wscn:CreateScanJobRequest") ticket = request.ticket;
        return ticket;
    }
    // The viewer's dpi is 0 until the end of the scan hands it the resolution, which makes it the
    // sign that no more pages come. Call keepViewer() first: without a viewer the wait can only
    // run out.
    bool waitForViewerEnd() {
        return runUntil([&] { return m_viewer && m_viewer->dpi() != 0; });
    }
    // The viewer the screen pushed, kept past the screen forgetting it.
    void keepViewer() {
        // The screen drops its pointer when the scan ends, so it has to be taken while pages are
        // still arriving. A failing ASSERT leaves just this helper and not the test that called
        // it.
        ASSERT_TRUE(runUntil([&] { return m_screen->scanView() != nullptr; }));
        m_viewer = m_screen->scanView();
    }
    void acquire() {
        // One button serves as both Acquire and Cancel, so its title is checked before the tap;
        // otherwise a test could cancel a scan where it means to start one.
        ASSERT_TRUE(m_screen->scanButton()->isEnabled());
        ASSERT_EQ(m_screen->scanButton()->title(), "Acquire");
        m_screen->scanButton()->tap();
    }
    std::shared_ptr<ScanView> m_viewer;
};

FakeScannerElements flatbedOnly() {
    FakeScannerElements e;
    e.hasFeeder = false;
    e.paperInFeeder = "false";
    return e;
}

TEST_F(ScannerCellTest, AFlatbedAt600StartsAt300DpiWithEveryRowAndQualityTen) {
    open(flatbedOnly());
    // A row with choices reads as its label, the segments in brackets and the index of the chosen
    // one: DPI[75|100|200|300]=3 means that 300 is chosen.
    EXPECT_EQ(rows(), (Strings{ "Office", "Model: Fake 9000", "State: Idle", "Source[Flatbed]=0",
                                "Color[Full|Grayscale]=0", "DPI[75|100|200|300]=3",
                                "Quality[1|2|3|4|5|6|7|8|9|10]=9" }));
    const HPScanJob& ticket = m_screen->scanProperties();
    EXPECT_STREQ(ticket.inputSource, "Platen");
    EXPECT_EQ(ticket.resolutionWidth, 300);
    EXPECT_EQ(ticket.resolutionHeight, 300);
    EXPECT_STREQ(ticket.colorFormat, "RGB24");
    EXPECT_EQ(ticket.compressionQuality, 10);
    EXPECT_EQ(ticket.documentWidth, 8500);
    EXPECT_EQ(ticket.documentHeight, 11690);
    // The quality row shows its last segment, "10", for the 10 the ticket starts with; choosing "10"
    // stores its index.
    auto quality = segmentedRow("Quality");
    ASSERT_TRUE(quality);
    // Setting the value does not by itself stand for a touch; valueChanged() is called after it to
    // pass the choice on to the ticket.
    quality->setValue(9);
    quality->valueChanged();
    EXPECT_EQ(m_screen->scanProperties().compressionQuality, 9);
    EXPECT_EQ(m_screen->title(), "Device Properties");
    EXPECT_TRUE(m_screen->scanButton()->isEnabled());
}

TEST_F(ScannerCellTest, PaperInTheFeederChoosesItAndEachPollFollowsThePaper) {
    FakeScannerElements elements;  // a feeder taller than the platen, with paper in it
    open(elements);
    EXPECT_STREQ(m_screen->scanProperties().inputSource, "ADF");
    EXPECT_EQ(rows()[3], "Source[Flatbed|Feeder]=1");
    // The feeder's 14000 is capped by the platen's 11690; its 300 dpi bounds the resolutions.
    EXPECT_EQ(m_screen->scanProperties().documentHeight, 11690);
    EXPECT_EQ(m_screen->scanProperties().scanRegionHeight, 11690);
    EXPECT_EQ(rows()[5], "DPI[75|100|200|300]=3");

    elements.paperInFeeder = "false";
    m_fake->setElements(elements);
    // The change of paper reaches the screen with a later poll, so the test waits for the ticket
    // to change instead of looking at once.
    ASSERT_TRUE(runUntil([&] { return std::string(m_screen->scanProperties().inputSource) == "Platen"; }));
    settle();
    // The minus marks the feeder's segment now that its paper is gone. The segment stays in the
    // row, and the choice moves to index 0, the flatbed.
    EXPECT_EQ(rows()[3], "Source[Flatbed|-Feeder]=0");

    elements.paperInFeeder = "true";
    m_fake->setElements(elements);
    // Paper put back selects the feeder again without any touch by the person.
    ASSERT_TRUE(runUntil([&] { return std::string(m_screen->scanProperties().inputSource) == "ADF"; }));
}

TEST_F(ScannerCellTest, AnEmptyFeederStartsOnTheFlatbedWhetherTheReplyIsIndentedOrCompact) {
    // The same values are sent compact and with white space between the elements, and the screen
    // must read them alike.
    for (const bool indented : { false, true }) {
        FakeScannerElements elements;  // a flatbed and a feeder without paper
        elements.paperInFeeder = "false";
        elements.indented = indented;
        open(elements);
        EXPECT_STREQ(m_screen->scanProperties().inputSource, "Platen") << "indented " << indented;
        EXPECT_EQ(rows()[3], "Source[Flatbed|-Feeder]=0") << "indented " << indented;
        acquire();
        ASSERT_TRUE(runUntil([&] { return !lastTicket().empty(); }));
        // Looks at the ticket that was sent as well as at the screen, since the scanner acts on
        // the former.
        EXPECT_NE(lastTicket().find("<InputSource>Platen</InputSource>"), std::string::npos)
            << "indented " << indented;
        m_navigation->popToRootViewController(false);
        m_screen.reset();
        settle();
        // A new fake starts with no requests on record. With the old one, lastTicket() would find
        // the previous round's ticket and the wait for a new one would end at once.
        startFake();
    }
}

TEST_F(ScannerCellTest, ATabletNamesTheFeederInFull) {
    // The profile is shared by the whole process, so it is saved here and put back at the end, or
    // the tests that run later would see a tablet.
    const platform::DeviceProfile saved = platform::DeviceProfile::current();
    platform::DeviceProfile tablet = saved;
    tablet.idiom = platform::DeviceProfile::Idiom::Tablet;
    // Set before the screen opens, so that its rows are made for a tablet.
    platform::DeviceProfile::setCurrent(tablet);
    open();
    // An EXPECT rather than an ASSERT, so a mismatch does not skip putting the profile back.
    EXPECT_EQ(rows()[3], "Source[Flatbed|Document Feeder]=1");
    platform::DeviceProfile::setCurrent(saved);
}

TEST_F(ScannerCellTest, TheUserChoosesSourceColourAndResolution) {
    open();
    auto source = segmentedRow("Source");
    // The feeder holds paper and was chosen at the start; the person's choice of the flatbed must
    // win over it.
    source->setValue(0);
    source->valueChanged();
    EXPECT_STREQ(m_screen->scanProperties().inputSource, "Platen");
    EXPECT_EQ(m_screen->scanProperties().documentHeight, 11690);
    EXPECT_EQ(rows()[5], "DPI[75|100|200|300]=3");
    struct Case {
        const char* row;
        int segment;
        std::function<bool(const HPScanJob&)> holds;
    };
    // The cases build on one another, since the ticket keeps what was chosen before. The last one
    // leaves 200 dpi, which is what the ticket sent below must carry for both width and height.
    const std::vector<Case> cases{
        { "Color", 1, [](const HPScanJob& t) { return std::string(t.colorFormat) == "GrayScale8"; } },
        { "Color", 0, [](const HPScanJob& t) { return std::string(t.colorFormat) == "RGB24"; } },
        { "DPI", 0, [](const HPScanJob& t) { return t.resolutionWidth == 75 && t.resolutionHeight == 75; } },
        { "DPI", 2,
          [](const HPScanJob& t) { return t.resolutionWidth == 200 && t.resolutionHeight == 200; } },
    };
    for (const auto& c : cases) {
        auto row = segmentedRow(c.row);
        ASSERT_TRUE(row) << c.row;
        row->setValue(c.segment);
        row->valueChanged();
        // The ticket is read straight after the touch: the choice has to be in it at once and not
        // only when the scan starts.
        EXPECT_TRUE(c.holds(m_screen->scanProperties())) << c.row << " " << c.segment;
    }
    acquire();
    ASSERT_TRUE(runUntil([&] { return !lastTicket().empty(); }));
    EXPECT_NE(lastTicket().find("<InputSource>Platen</InputSource>"), std::string::npos);
    EXPECT_NE(lastTicket().find("<Resolution><Width>200</Width><Height>200</Height>"), std::string::npos);
}

TEST_F(ScannerCellTest, UnusualScannersKeepWorkableTickets) {
    struct Case {
        const char* name;
        FakeScannerElements elements;
        const char* source;
        int height;
        const char* color;
        const char* colorRow;
    };
    FakeScannerElements feederOnly;
    feederOnly.hasPlaten = false;
    FakeScannerElements greyOnly = flatbedOnly();
    greyOnly.colors = { "GrayScale8" };
    // The grey scanner leaves no choice of colour, so its row has no segments and the index -1,
    // yet the ticket must still name the one format it has.
    const std::vector<Case> cases{
        // No platen to bound the feeder: the feeder's own height.
        { "feeder only", feederOnly, "ADF", 14000, "RGB24", "Color[Full|Grayscale]=0" },
        { "grey only", greyOnly, "Platen", 11690, "GrayScale8", "Color[]=-1" },
    };
    for (const auto& c : cases) {
        open(c.elements);
        const HPScanJob& ticket = m_screen->scanProperties();
        EXPECT_STREQ(ticket.inputSource, c.source) << c.name;
        EXPECT_EQ(ticket.documentHeight, c.height) << c.name;
        EXPECT_STREQ(ticket.colorFormat, c.color) << c.name;
        EXPECT_EQ(rows()[4], c.colorRow) << c.name;
        m_navigation->popToRootViewController(false);
        settle();
    }
}

// The zeros must not reach the scanner. The ticket sent carries 75 dpi and a size of 8500 by 11690
// instead, and the button stays usable.
TEST_F(ScannerCellTest, AScannerReportingNoResolutionOrSizeScansAtTheEngineDefaults) {
    FakeScannerElements elements = flatbedOnly();
    elements.platen = FakeScannerSource{ 0, 0, 0, 0, 0 };
    open(elements);
    acquire();
    ASSERT_TRUE(runUntil([&] { return !lastTicket().empty(); }));
    EXPECT_NE(lastTicket().find("<Resolution><Width>75</Width><Height>75</Height>"), std::string::npos);
    EXPECT_NE(lastTicket().find("<Width>8500</Width><Height>11690</Height>"), std::string::npos);
}

TEST_F(ScannerCellTest, MissingJfifOrColourShowsItsBannerAndDisconnects) {
    struct Case {
        std::vector<std::string> formats;
        std::vector<std::string> colors;
        const char* message;
    };
    // Each case lacks one thing and has the other, so that the banner can be traced to a single
    // cause.
    const std::vector<Case> cases{
        { { "raw" }, { "RGB24" }, "Device doesn't support JFIF output format." },
        { { "jfif" }, { "BlackandWhite1" }, "Device doesn't have supported output color format." },
    };
    for (const auto& c : cases) {
        FakeScannerElements elements;
        elements.formats = c.formats;
        elements.colors = c.colors;
        open(elements);
        ASSERT_TRUE(runUntil([&] { return !m_screen->isConnected(); })) << c.message;
        EXPECT_EQ(banner(), c.message);
        // Once disconnected, the screen goes back to the rows it had before the scanner answered,
        // so no settings are offered for a device it cannot use.
        EXPECT_EQ(rows(), (Strings{ "Office", "Model: Pending", "State: Connecting" })) << c.message;
        EXPECT_FALSE(m_screen->scanButton()->isEnabled());
        m_navigation->popToRootViewController(false);
        settle();
    }
}

TEST_F(ScannerCellTest, AnUnreachableScannerStaysConnectingWithoutABanner) {
    m_fake.reset();  // the configuration still names its port, where nothing listens now
    m_screen = std::make_shared<ScannerCell>("Office", "Office.local.", "127.0.0.1");
    m_navigation->pushViewController(m_screen, false);
    settle();
    // Two seconds are too short for the screen to give up: that takes maxFailures attempts at the
    // pace of the polls.
    runFor(2);
    EXPECT_EQ(rows(), (Strings{ "Office", "Model: Pending", "State: Connecting" }));
    EXPECT_FALSE(m_screen->scanButton()->isEnabled());
    EXPECT_EQ(banner(), "");
}

TEST_F(ScannerCellTest, AProcessingScannerHidesTheSettingsAndAcquireDoesNothing) {
    FakeScannerElements elements;
    elements.state = "Processing";
    open(elements);
    EXPECT_EQ(rows(), (Strings{ "Office", "Model: Fake 9000", "State: Processing" }));
    // Calls the handler directly, past the button, to show that the refusal lies in the screen's
    // own check and not just in a disabled button.
    m_screen->scanButtonTouched();
    runFor(1);
    EXPECT_EQ(count("wscn:CreateScanJobRequest"), 0u);
}

TEST_F(ScannerCellTest, AnIdleScreenPollsEveryFiveSecondsAndStopsWhenLeft) {
    open();
    const double start = platform::Clock::now();
    const size_t before = count("wscn:GetScannerElements");
    // With a poll every 5 seconds, four fall into the 20.5 seconds, at about 5, 10, 15 and 20. The
    // extra half second lets the fourth arrive and stops well before a fifth.
    runUntil([&] { return platform::Clock::now() >= start + 20.5; }, 60);
    EXPECT_EQ(count("wscn:GetScannerElements") - before, 4u);

    m_navigation->popToRootViewController(false);
    settle();
    // The count is taken after the connection has gone, so that a request already under way when
    // the screen was left is not held against it.
    ASSERT_TRUE(runUntil([&] { return !m_screen->isConnected(); }));
    const size_t left = count("wscn:GetScannerElements");
    runFor(30);
    EXPECT_EQ(count("wscn:GetScannerElements"), left);
    // The screen is not kept alive by its timers.
    std::weak_ptr<ScannerCell> weak = m_screen;
    // Gives up the test's own pointer; the 6 seconds that follow are longer than one poll
    // interval, so a timer that held the screen would still show.
    m_screen.reset();
    runFor(6);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ScannerCellTest, TwoFlatbedPagesReachTheViewerThenItsEndAllowsCropping) {
    open(flatbedOnly());
    m_fake->setImages({ FakeScanner::dimeImage(scannedJpeg(120, 160, 1)),
                        FakeScanner::dimeImage(scannedJpeg(120, 160, 2)) });
    acquire();
    // Must come before the wait for the end, because by then the screen has forgotten its viewer,
    // as checked below.
    keepViewer();
    EXPECT_EQ(m_navigation->topViewController(), m_viewer);
    ASSERT_TRUE(waitForViewerEnd());
    EXPECT_EQ(m_viewer->images().size(), 2u);
    // The flag says that the source allows cropping, whatever the number of pages; it is the
    // viewer that withholds the button when there are two.
    EXPECT_TRUE(m_viewer->doCrop());
    EXPECT_EQ(m_viewer->dpi(), 300u);
    EXPECT_FALSE(m_viewer->convertImageToNativeFormat());
    EXPECT_EQ(m_screen->scanView(), nullptr);
    // The scan ends the connection; the screen connects again when it is next shown.
    ASSERT_TRUE(runUntil([&] { return !m_screen->isConnected(); }));
    EXPECT_EQ(banner(), "");
}

TEST_F(ScannerCellTest, FeederPagesInGreyAllowNoCroppingAndAreConverted) {
    // The elements as they stand have paper in the feeder, so the scan comes from there without
    // any choice of source. The feeder rules out cropping, and the grey chosen next asks for the
    // conversion.
    open();
    segmentedRow("Color")->setValue(1);
    segmentedRow("Color")->valueChanged();
    m_fake->setImages({ FakeScanner::dimeImage(scannedJpeg(120, 160, 3)) });
    acquire();
    keepViewer();
    ASSERT_TRUE(waitForViewerEnd());
    EXPECT_FALSE(m_viewer->doCrop());
    EXPECT_TRUE(m_viewer->convertImageToNativeFormat());
}

TEST_F(ScannerCellTest, AScanNotAcceptedWithinTenSecondsTimesOutAndCancelsJobZero) {
    open();
    FakeFraming silent;
    // The fake takes requests but answers none, so the scan is neither accepted nor refused.
    silent.silence = true;
    m_fake->setFraming(silent);
    const double start = platform::Clock::now();
    acquire();
    ASSERT_TRUE(waitReal([&] { return count("wscn:CreateScanJobRequest") == 1; }));
    // Lifted once the create-job request has arrived: that one stays unanswered, while the
    // requests after it are served again.
    m_fake->setFraming({});
    EXPECT_EQ(m_screen->scanButton()->title(), "Cancel");
    // The button already reads "Cancel" but cannot be used yet, as the scanner has given no job id
    // that could be cancelled.
    EXPECT_FALSE(m_screen->scanButton()->isEnabled());
    const size_t polls = count("wscn:GetScannerElements");
    ASSERT_TRUE(runUntil([&] { return !banner().empty(); }, 60));
    EXPECT_GE(platform::Clock::now() - start, ScannerCell::acceptanceSeconds);
    EXPECT_EQ(banner(), "Scan operation timed out.");
    ASSERT_TRUE(waitReal([&] { return count("wscn:CancelJobRequest") == 1; }));
    // No job id was ever received, so the cancel carries 0. It is also the last request on record,
    // which means that nothing followed it.
    EXPECT_EQ(m_fake->requests().back().jobId, 0);
    // No poll is sent while the screen waits for the scan to be accepted.
    EXPECT_EQ(count("wscn:GetScannerElements"), polls);
    EXPECT_EQ(m_screen->scanButton()->title(), "Acquire");
    EXPECT_TRUE(m_screen->scanButton()->isEnabled());
}

// The scanner's replies to a create-job request and what the screen shows for each.
TEST_F(ScannerCellTest, ErrorsShowTheirBannerOrNothing) {
    using folivan::testing::FakeReply;
    // The status counts as well as the subcode: the same "no images" fault gives the banner about
    // an empty source with 400 and no banner with 200.
    auto fault = [](const char* subcode, int status) {
        return FakeScanner::soap(FakeScanner::faultBody(subcode, "Said by the scanner."), status);
    };
    auto dime = [](std::vector<std::uint8_t> body) {
        return FakeReply{ 200, "application/dime", std::move(body) };
    };
    std::vector<std::uint8_t> badVersion = FakeScanner::dimeImage(scannedJpeg(40, 40, 1));
    // The version is held in the upper five bits of the first byte, and 0x16 makes it 2. The lower
    // bits still mark a message of a single record, so the version alone is wrong.
    badVersion[0] = 0x16;
    std::vector<std::uint8_t> truncated = FakeScanner::dimeImage(scannedJpeg(40, 40, 1));
    // Half of the bytes are cut off while the header keeps the full lengths, so the record
    // promises more data than arrives.
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* name;
        FakeReply create;
        // Set for the cases that fail at the image: their job is accepted first, and the broken
        // answer comes to the retrieve request.
        std::optional<FakeReply> retrieve;
        const char* banner;
        bool asksCapabilities;
    };
    const std::vector<Case> cases{
        { "2 not accepting",
          fault("wscn:ServerErrorNotAcceptingJobs", 200),
          {},
          "Device isn't accepting our requests, try restarting it.",
          true },
        { "6 source empty",
          fault("wscn:ClientErrorNoImagesAvailable", 400),
          {},
          "Input source is empty, put some documents there.",
          true },
        { "7 busy",
          FakeReply{ 500, "application/soap+xml", {} },
          {},
          "Device is currently processing and can't accept our request.",
          true },
        { "8 unknown DIME version", FakeScanner::soap(FakeScanner::createJobBody(7)), dime(badVersion),
          "Got corrupt image data.", true },
        { "9 truncated DIME", FakeScanner::soap(FakeScanner::createJobBody(7)), dime(truncated),
          "Got corrupt image data.", true },
        { "0 the scanner's own text", fault("wscn:SomethingElse", 200), {}, "Said by the scanner.", true },
        { "3 no images", fault("wscn:ClientErrorNoImagesAvailable", 200), {}, "", false },
        { "4 conflicting", fault("wscn:ClientErrorConflictingRequiredParameters", 200), {}, "", true },
        { "5 temporary", fault("wscn:ServerErrorTemporaryError", 200), {}, "", true },
    };
    for (const auto& c : cases) {
        startFake();
        open();
        // Set on the fake's side and read by the test, hence atomic.
        std::atomic<bool> replied{ false };
        m_fake->setHandler([&, c](const FakeRequest& request) {
            if (request.kind == "wscn:CreateScanJobRequest") {
                // Marks the answer that decides the case: the one to the create-job request, or
                // the one to the retrieve request where the case has one.
                if (!c.retrieve) replied = true;
                return c.create;
            }
            if (request.kind == "wscn:RetrieveImageRequest" && c.retrieve) {
                replied = true;
                return *c.retrieve;
            }
            if (request.kind == "wscn:CancelJobRequest")
                return FakeScanner::soap(FakeScanner::cancelBody(request.jobId));
            return FakeScanner::soap(FakeScanner::elementsBody({}));
        });
        acquire();
        ASSERT_TRUE(runUntil([&] { return replied.load(); })) << c.name;
        const size_t polls = count("wscn:GetScannerElements");
        // Looks at the first character: an empty text means that no banner is expected, so there
        // is none to wait for.
        if (*c.banner) {
            ASSERT_TRUE(runUntil([&] { return !banner().empty(); })) << c.name;
        }
        // One second is less than a poll interval, so a request for the elements in this time
        // comes from the error and not from the ordinary round of polls.
        runFor(1);
        EXPECT_EQ(banner(), c.banner) << c.name;
        EXPECT_EQ(count("wscn:GetScannerElements") > polls, c.asksCapabilities) << c.name;
        EXPECT_FALSE(m_screen->isScanning()) << c.name;
        EXPECT_FALSE(m_screen->isWaiting()) << c.name;
        EXPECT_EQ(m_screen->scanButton()->title(), "Acquire") << c.name;
        m_navigation->popToRootViewController(false);
        settle();
    }
}

// Sends the text unchanged with status 200 and the proper content type, so that the body is the
// one thing wrong with the reply.
FakeReply soapText(const std::string& text) {
    return { 200, "application/soap+xml; charset=utf-8",
             std::vector<std::uint8_t>(text.begin(), text.end()) };
}

TEST_F(ScannerCellTest, MalformedCapabilitiesAreShownAsAProtocolErrorAndPollingGoesOn) {
    for (const auto& [name, reply] : malformedReplies(FakeScanner::elementsBody({}))) {
        SCOPED_TRACE(name);
        startFake();
        std::atomic<bool> broken{ true };
        // The handler takes its own copy of the text by an init-capture; before C++20 a lambda
        // cannot capture a structured binding by its name.
        m_fake->setHandler([&, reply = reply](const FakeRequest&) {
            return broken ? soapText(reply) : FakeScanner::soap(FakeScanner::elementsBody({}));
        });
        open();
        EXPECT_EQ(banner(), "The scanner sent a reply that could not be read.");
        EXPECT_EQ(rows(), (Strings{ "Office", "Model: Pending", "State: Connecting" }));
        // Asked again at the pace of the polls, not at once and not never.
        const size_t asked = count("wscn:GetScannerElements");
        runFor(1);
        EXPECT_EQ(count("wscn:GetScannerElements"), asked);
        // From here on the same handler answers properly, with no new connection or fake needed.
        // Together with the second before it, the next wait is longer than a poll interval.
        broken = false;
        runFor(5);
        EXPECT_GT(count("wscn:GetScannerElements"), asked);
        ASSERT_TRUE(runUntil([&] { return m_screen->scanElements().state != nullptr; }));
        EXPECT_EQ(rows()[2], "State: Idle");
        settle();
        EXPECT_EQ(banner(), "") << "the banner stays after a proper answer";
        m_navigation->popToRootViewController(false);
        settle();
    }
}

// Whatever way a scanner fails to answer, a few times in a row, the screen says so within two minutes,
// stops asking, and asks afresh when the person taps "Try Again"; the banner of a failure is not stacked
// anew at each poll. A scanner that trickles its replies a byte every five seconds, or answers with
// something that is no reply of a scanner, fails to answer as one that is silent does.
TEST_F(ScannerCellTest, AScannerThatKeepsFailingIsSaidNotToAnswerUntilTriedAgain) {
    struct Case {
        const char* name;
        std::function<void(FakeScanner&)> breakIt;
        const char* firstBanner;
    };
    // The first banner is empty where the failure is not reported by itself; there the screen says
    // nothing until it gives up. Only the unreadable reply gets a banner of its own at the first
    // failure.
    const std::vector<Case> cases{
        { "silent", [](FakeScanner& fake) { fake.setFraming({ .silence = true }); }, "" },
        { "unreadable",
          [](FakeScanner& fake) {
              fake.setHandler([](const FakeRequest&) { return soapText("<wscn:ScanElements><garbage"); });
          },
          "The scanner sent a reply that could not be read." },
        { "gone", [](FakeScanner&) {}, "" },
        { "trickling",
          [](FakeScanner& fake) {
              fake.setHandler([](const FakeRequest&) {
                  FakeReply reply = FakeScanner::soap(FakeScanner::elementsBody({}));
                  reply.trickleSeconds = 5;
                  return reply;
              });
          },
          "" },
        { "a web page",
          [](FakeScanner& fake) {
              fake.setHandler([](const FakeRequest&) {
                  const std::string page = "<html>Printer</html>";
                  return FakeReply{ 200, "text/html", std::vector<std::uint8_t>(page.begin(), page.end()) };
              });
          },
          "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFake();
        c.breakIt(*m_fake);
        // A scanner that has gone cannot be made by the case's function, which only borrows the
        // fake; the fake itself is destroyed here, and the checks of its counts below are skipped.
        if (std::string(c.name) == "gone") m_fake.reset();
        m_screen = std::make_shared<ScannerCell>("Office", "Office.local.", "127.0.0.1");
        m_navigation->pushViewController(m_screen, false);
        const double started = platform::Clock::now();
        // Ends at whichever comes first, a banner or the screen giving up, so that a first banner
        // can be checked before the last one takes its place.
        ASSERT_TRUE(runUntil([&] { return !banner().empty() || m_screen->isNotAnswering(); }, 120));
        if (*c.firstBanner) {
            EXPECT_EQ(banner(), c.firstBanner);
            EXPECT_FALSE(m_screen->isNotAnswering());
            EXPECT_EQ(rows(), (Strings{ "Office", "Model: Pending", "State: Connecting" }));
            EXPECT_FALSE(m_screen->scanButton()->isEnabled()) << "a scan of a scanner that told nothing";
        }
        ASSERT_TRUE(runUntil([&] { return m_screen->isNotAnswering(); }, 300));
        // Asked three times, at the pace of the polls.
        EXPECT_GE(platform::Clock::now() - started,
                  (ScannerCell::maxFailures - 1) * ScannerCell::pollSeconds);
        EXPECT_LT(platform::Clock::now() - started, 120);
        if (m_fake) {
            EXPECT_EQ(count("wscn:GetScannerElements"), size_t(ScannerCell::maxFailures));
        }
        settle();
        EXPECT_EQ(rows(), (Strings{ "Office", "Model: Pending", "State: Not Answering", "Try Again >" }));
        EXPECT_EQ(banner(), "The scanner does not answer.");
        // Counts the banner views themselves, because banner() gives one text and would not show a
        // second banner lying under the first.
        size_t banners = 0;
        for (const auto& view : m_screen->view()->subviews())
            banners += std::dynamic_pointer_cast<BannerAlertController>(view) != nullptr;
        EXPECT_EQ(banners, 1u);
        // The connection opened for the next request as the last reply came is closed again; it counts
        // once the fake's thread has taken it, in real time.
        if (m_fake) {
            ProgressBound bound(30);
            while (!m_fake->isIdle() && !bound.passed()) {
                // Gives the main loop a turn without letting time pass for the screen's timers,
                // while the sleep below leaves the fake's thread real time to see the connection
                // close.
                platform::RunLoop::main().runFor(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(m_fake->isIdle()) << "a connection still open";
        }
        // Connections are compared, not requests, so even an attempt that never got as far as a
        // request would be noticed during the minute.
        const int connections = m_fake ? m_fake->connections() : 0;
        runFor(60);
        if (m_fake) {
            EXPECT_EQ(m_fake->connections(), connections) << "still asking";
        }
        EXPECT_TRUE(m_screen->isNotAnswering());

        // The scanner is back, answering properly, where the screen looks for it.
        if (m_fake) {
            // Clears the silence of the first case; the handler set next replaces the broken ones
            // of the others.
            m_fake->setFraming({});
            m_fake->setHandler(
                [](const FakeRequest&) { return FakeScanner::soap(FakeScanner::elementsBody({})); });
        } else {
            startFake();
        }
        // "Try Again" is the last row of the first section. The cast gives null if another kind of
        // row stands there.
        auto again =
            std::dynamic_pointer_cast<NavigationCell>(m_screen->tableSections().front()->rows().back());
        ASSERT_TRUE(again);
        again->select();
        // A state that is not null means that a reply has been read; asking again is not enough
        // for the row to change.
        ASSERT_TRUE(runUntil([&] { return m_screen->scanElements().state != nullptr; }, 60));
        settle();
        EXPECT_EQ(rows()[2], "State: Idle");
        EXPECT_FALSE(m_screen->isNotAnswering());
        EXPECT_EQ(banner(), "");
        m_navigation->popToRootViewController(false);
        settle();
        m_screen.reset();
    }
}

TEST_F(ScannerCellTest, AMalformedCreateJobReplyEndsTheScanAtOnceAsAProtocolError) {
    const std::string fault = FakeScanner::faultBody("wscn:ServerErrorNotAcceptingJobs", "No.");
    for (const auto& [name, reply] : malformedReplies(fault)) {
        SCOPED_TRACE(name);
        startFake();
        open();
        // Only the create-job reply is broken. The cancel and the polls are answered properly, so
        // the banner can have no other cause.
        m_fake->setHandler([reply = reply](const FakeRequest& request) {
            if (request.kind == "wscn:CreateScanJobRequest") return soapText(reply);
            if (request.kind == "wscn:CancelJobRequest")
                return FakeScanner::soap(FakeScanner::cancelBody(request.jobId));
            return FakeScanner::soap(FakeScanner::elementsBody({}));
        });
        const double started = platform::Clock::now();
        acquire();
        ASSERT_TRUE(runUntil([&] { return !banner().empty(); }));
        // Ending before the acceptance time shows that the scan was stopped by the reply and not
        // by the timeout.
        EXPECT_LT(platform::Clock::now() - started, ScannerCell::acceptanceSeconds);
        EXPECT_EQ(banner(), "The scanner sent a reply that could not be read.");
        EXPECT_FALSE(m_screen->isWaiting());
        EXPECT_EQ(m_screen->scanButton()->title(), "Acquire");
        const size_t asked = count("wscn:GetScannerElements");
        // Six seconds take in a full poll interval, so the polls must have started again after the
        // failed scan.
        runFor(6);
        EXPECT_GT(count("wscn:GetScannerElements"), asked);
        m_navigation->popToRootViewController(false);
        settle();
    }
}

TEST_F(ScannerCellTest, ALostConnectionIsTriedAgainWhileTheScreenShows) {
    open();
    m_fake->setHandler([](const FakeRequest&) {
        // The next poll is cut off without an answer, and that is how the screen comes to lose its
        // connection.
        FakeReply cut;
        cut.hangUp = true;
        return cut;
    });
    ASSERT_TRUE(runUntil([&] { return !m_screen->isConnected(); }, 60));
    m_fake->setHandler([](const FakeRequest&) { return FakeScanner::soap(FakeScanner::elementsBody({})); });
    // Being connected is not enough: the elements must have been read afresh as well before the
    // rows can show a state.
    ASSERT_TRUE(runUntil([&] { return m_screen->isConnected() && m_screen->scanElements().state; }, 60));
    settle();
    EXPECT_EQ(rows()[2], "State: Idle");
}

TEST_F(ScannerCellTest, CancelDuringRetrievalGoesIdleEvenWithoutAConfirmation) {
    open();
    m_fake->setHandler([&](const FakeRequest& request) {
        if (request.kind == "wscn:CreateScanJobRequest")
            return FakeScanner::soap(FakeScanner::createJobBody(7));
        if (request.kind == "wscn:GetScannerElements")
            return FakeScanner::soap(FakeScanner::elementsBody({}));
        // Neither the image nor the cancel is ever answered.
        FakeReply silent;
        // Set on the single reply, unlike the framing's silence, so the create-job request and the
        // polls are still answered.
        silent.silent = true;
        return silent;
    });
    acquire();
    ASSERT_TRUE(waitReal([&] { return count("wscn:RetrieveImageRequest") == 1; }));
    ASSERT_TRUE(m_screen->isScanning());
    EXPECT_EQ(m_screen->scanButton()->title(), "Cancel");
    // Now that the job has its id the cancel is possible, whereas the button stays disabled while
    // the scan waits to be accepted.
    EXPECT_TRUE(m_screen->scanButton()->isEnabled());
    EXPECT_TRUE(m_screen->navigationItem().hidesBackButton());
    const double start = platform::Clock::now();
    m_screen->scanButtonTouched();
    EXPECT_FALSE(m_screen->scanButton()->isEnabled());
    // The way back is open again as soon as the cancel is asked for, without waiting for the
    // scanner to confirm it.
    EXPECT_FALSE(m_screen->navigationItem().hidesBackButton());
    ASSERT_TRUE(waitReal([&] { return count("wscn:CancelJobRequest") == 1; }));
    ASSERT_TRUE(runUntil([&] { return !m_screen->isScanning(); }, 60));
    // Since no confirmation comes, the screen must wait for the full time before it goes idle; an
    // earlier end would mean that it had not waited at all.
    EXPECT_GE(platform::Clock::now() - start, HPScan::cancelConfirmationSeconds);
    EXPECT_EQ(m_screen->scanButton()->title(), "Acquire");
    EXPECT_TRUE(m_screen->scanButton()->isEnabled());
}

TEST_F(ScannerCellTest, ImagesThatAreNotJpegOrTooLargeAreSkipped) {
    open(flatbedOnly());
    // A cap of 1 MB stands for the screen's own: the rule is the same, the loopback carries 1.5 MB, not 65.
    m_screen->setMaxImageBytes(1u << 20);
    std::vector<std::uint8_t> garbage(5000, 0x5A);
    // Over the cap, in two chunks of one item, neither over it alone.
    std::vector<std::uint8_t> firstChunk(800u << 10, 0xFF), lastChunk(700u << 10, 0xD9);
    // The first byte holds the version and three flags. 0x0D marks the first record of the message
    // with more chunks to follow; 0x0A below marks the last record and the end of the chunks,
    // whose type was given with the first.
    std::vector<std::uint8_t> oversize = FakeScanner::dimeRecord(0x0D, 0x10, "", "image/jpeg", firstChunk);
    const auto end = FakeScanner::dimeRecord(0x0A, 0x00, "", "", lastChunk);
    oversize.insert(oversize.end(), end.begin(), end.end());
    // The good page comes last, so it also shows that skipping the two others does not end the
    // scan.
    m_fake->setImages(
        { FakeScanner::dimeImage(garbage), oversize, FakeScanner::dimeImage(scannedJpeg(100, 140, 4)) });
    acquire();
    ASSERT_TRUE(waitReal([&] { return m_screen->scanView() != nullptr; }));
    m_viewer = m_screen->scanView();
    ASSERT_TRUE(waitReal([&] { return m_viewer->dpi() != 0; }));
    EXPECT_EQ(m_viewer->images().size(), 1u);
    // The user, on the viewer, is told what is missing.
    EXPECT_EQ(bannerOn(*m_viewer), "2 scanned pages could not be read.");
}

TEST_F(ScannerCellTest, AScanOfOnlyUnreadablePagesSaysSoOnTheScreen) {
    open(flatbedOnly());
    std::vector<std::uint8_t> cut = scannedJpeg(100, 140, 4);
    // Cut before it is wrapped, so the record around it is whole and its lengths are right; what
    // fails is the picture inside.
    cut.resize(cut.size() / 3);
    m_fake->setImages({ FakeScanner::dimeImage(cut) });
    acquire();
    ASSERT_TRUE(runUntil([&] { return !banner().empty(); }));
    EXPECT_EQ(banner(), "1 scanned page could not be read.");
    // The viewer comes with the first page that can be read, and here there is none, so the banner
    // has to stand on the scanner screen itself.
    EXPECT_EQ(m_screen->scanView(), nullptr);
}

TEST_F(ScannerCellTest, AScannerThatHangsUpMidScanLeavesTheViewerItsPages) {
    open(flatbedOnly());
    // Counted inside the handler alone, so it needs no lock.
    int retrieves = 0;
    const auto page = FakeScanner::dimeImage(scannedJpeg(100, 140, 5));
    m_fake->setHandler([&](const FakeRequest& request) {
        if (request.kind == "wscn:CreateScanJobRequest")
            return FakeScanner::soap(FakeScanner::createJobBody(7));
        if (request.kind == "wscn:RetrieveImageRequest") {
            // Two retrieves bring the same page, and the third is cut off, so the scan ends by a
            // lost connection and not by the scanner running out of pages.
            if (++retrieves <= 2) return FakeReply{ 200, "application/dime", page };
            return FakeReply{ 200, "text/plain", {}, true, false };
        }
        return FakeScanner::soap(FakeScanner::elementsBody({}));
    });
    acquire();
    keepViewer();
    ASSERT_TRUE(waitForViewerEnd());
    EXPECT_EQ(m_viewer->images().size(), 2u);
    // The pages that did arrive are treated as a finished scan: the viewer gets its end, and the
    // flatbed still allows cropping.
    EXPECT_TRUE(m_viewer->doCrop());
    EXPECT_EQ(banner(), "Connection to the device was lost.");
    EXPECT_FALSE(m_screen->isScanning());
    EXPECT_EQ(m_screen->scanButton()->title(), "Acquire");
}

TEST_F(ScannerCellTest, LeavingMidScanCancelsTheJobAndDisconnects) {
    open();
    m_fake->setHandler([&](const FakeRequest& request) {
        if (request.kind == "wscn:CreateScanJobRequest")
            return FakeScanner::soap(FakeScanner::createJobBody(9));
        if (request.kind == "wscn:CancelJobRequest") return FakeScanner::soap(FakeScanner::cancelBody(9));
        if (request.kind == "wscn:RetrieveImageRequest") {
            // The image is left unanswered so that the job is certainly still open when the screen
            // is left.
            FakeReply silent;
            silent.silent = true;
            return silent;
        }
        return FakeScanner::soap(FakeScanner::elementsBody({}));
    });
    acquire();
    ASSERT_TRUE(waitReal([&] { return count("wscn:RetrieveImageRequest") == 1; }));
    m_navigation->popToRootViewController(false);
    settle();
    // The cancel must go out before the connection is closed; otherwise the scanner would keep a
    // job that nobody fetches.
    ASSERT_TRUE(waitReal([&] { return count("wscn:CancelJobRequest") == 1; }));
    ASSERT_TRUE(waitReal([&] { return !m_screen->isConnected(); }));
    const size_t requests = m_fake->requests().size();
    runFor(30);
    // Compares the requests of every kind, so neither a poll nor a further retrieve may follow in
    // the 30 seconds.
    EXPECT_EQ(m_fake->requests().size(), requests);
}

// Writes scanner-screen.png; the picture shows the bar's title and each row's texts, one row under the
// other, every text reading against its ground.
TEST_F(ScannerCellTest, TheConnectedIdleScreenIsDrawn) {
    open();
    const std::string path = (std::filesystem::current_path() / "scanner-screen.png").string();
    ASSERT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 2.0));
    ReadScreen screen = readScreen(*m_window);
    double above = 0;
    for (const char* text : { "Device Properties", "Office", "Model: Fake 9000", "State: Idle", "Source",
                              "Color", "DPI", "Quality" }) {
        const ReadText* read = screen.find(text);
        ASSERT_TRUE(read && read->contrast) << text << " is not seen";
        EXPECT_GE(*read->contrast, read->needed) << text;
        // Each text must begin below the lowest ink of the one before it, so the order of the list
        // is the order on the screen, and two rows that overlap fail.
        EXPECT_GT(read->ink.minY(), above) << text << " is not under what comes before it";
        above = read->ink.maxY();
    }
    // Each row's choices stand on its line: the source's two, the resolutions, the ten qualities.
    for (const auto& [row, choices] :
         std::vector<std::pair<std::string, Strings>>{ { "Source", { "Flatbed", "Feeder" } },
                                                       { "DPI", { "75", "100", "200", "300" } },
                                                       { "Quality", { "1", "5", "10" } } }) {
        const ReadText* label = screen.find(row);
        ASSERT_TRUE(label) << row;
        for (const auto& choice : choices) {
            const ReadText* read = nullptr;
            for (const auto& text : screen.texts)
                if (text.text == choice && std::abs(text.ink.midY() - label->ink.midY()) < 30) read = &text;
            ASSERT_TRUE(read && read->contrast) << choice << " is not seen on the " << row << " row";
            EXPECT_GE(*read->contrast, read->needed) << choice;
            // Being on the same line is not enough: the choice must also start to the right of
            // where the label ends.
            EXPECT_GT(read->ink.minX(), label->ink.maxX()) << choice << " is not beside " << row;
        }
    }
}

}  // namespace
}  // namespace folivan::testing
