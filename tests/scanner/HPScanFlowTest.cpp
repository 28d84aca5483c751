/*
 * Runs the scan engine over real sockets against a fake scanner and checks the requests the
 * scanner got and the events the listener heard. A test sets the fake's replies and framing,
 * connects, starts a scan or a query, then runs the main run loop until an expected event turns
 * up. Events pile up in the recorder, so tables clear it before connecting again; otherwise an old
 * event would end the next wait at once. Tests of timeouts switch the clock to virtual time, and
 * TearDown() puts real time back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <string>

#include "FakeScanner.h"
#include "ScanRecorder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "scanner/HPScan.h"
#include "scanner/HPScanNET.h"
#include "tests/support/TestSandbox.h"

using folivan::HPScan;
using folivan::HPScanNET;
using folivan::testing::FakeFraming;
using folivan::testing::FakeReply;
using folivan::testing::FakeRequest;
using folivan::testing::FakeScanner;
using folivan::testing::ScanRecorder;
using platform::RunLoop;

namespace {

using Strings = std::vector<std::string>;

// Moves virtual time to a reading just short of a power of two at which adding seconds rounds down: a
// deadline built as reading + seconds then lies a hair less than seconds after the reading. Virtual time
// starts at the monotonic clock's reading, which sits there only in a short window every doubling of the
// machine's uptime.
void moveClockToWhereAddingRoundsDown(double seconds) {
    // With a reading of 100 and 60 seconds, the loop stops at 256, the first power of two not
    // below 220. The factor of two leaves room for the move that follows, which is then at least
    // 60 seconds and never backwards.
    double power = 1;
    while (power < platform::Clock::now() + 2 * seconds) power *= 2;
    // In the example the clock goes forward by 96 to 196, where adding 60 gives exactly 256.
    platform::Clock::advance(power - seconds - platform::Clock::now());
    // Doubles from 256 on lie twice as far apart as those just below. One step past 196 the true
    // sum falls halfway between two of them and is rounded to 256, so taking the reading off again
    // gives slightly less than 60.
    for (int step = 0; step < 64; ++step) {
        const double now = platform::Clock::now();
        if ((now + seconds) - now < seconds) return;
        platform::Clock::advance(std::nextafter(now, power) - now);
    }
    FAIL() << "no reading short of " << power << " rounds the sum down";
}

// Filler bytes, not a real JPEG. Byte i is seed + 7 * i cut to eight bits, so seed 1 gives 1, 8,
// 15 and so on. The pattern repeats only every 256 bytes, and different seeds give different
// images, so lost, repeated or swapped pieces show up.
std::vector<std::uint8_t> jpegLike(size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

// Joins a fake scanner, a recorder and the engine under test, with helpers that run the main loop
// until something has happened.
class HPScanFlowTest : public folivan::testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_scan.setDelegate(&m_recorder);
    }
    void TearDown() override {
        // The clock setting is shared by the whole process, so a test that used virtual time must
        // not leave it to the next one.
        platform::Clock::useRealTime();
        TestSandbox::TearDown();
    }
    void connect() {
        // Waits for the event in the recorder, so a "connected" left from an earlier round would
        // satisfy it before the new connection is up.
        m_scan.connect("127.0.0.1", m_fake.port());
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return m_recorder.has("connected"); }, 10));
    }
    // Looks through the events recorded since the last clear and returns true for one that is
    // already there. The text must include the job id where the event has one. False means that
    // the time ran out.
    bool waitFor(const std::string& event, double seconds = 10) {
        return RunLoop::main().runUntil([&] { return m_recorder.has(event); }, seconds);
    }
    // Runs until the reply to the request just sent has been handled: the transport opens its next
    // connection before it hands the reply over, so the fake accepting it marks the reply as handled
    // (a failed exchange disconnects instead).
    void waitForReplyHandled(int connectionsBefore) {
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return m_fake.connections() > connectionsBefore + 1 || m_recorder.has("disconnected"); },
            10));
    }

    // The engine is declared last and so destroyed first, while the recorder it reports to and the
    // scanner it talks to still exist.
    FakeScanner m_fake;
    ScanRecorder m_recorder;
    HPScan m_scan;
};

// Compares whole requests as text, with header order, empty elements and default values included.
// The host is set without connecting, which is why the Host header shows port 0.
TEST_F(HPScanFlowTest, RequestsAreFramedByteForByteWithTheDefaultTicket) {
    HPScanNET& net = *m_scan.net();
    net.setHost("10.0.0.5");
    auto text = [](const std::vector<std::uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string envelopeStart =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:wscn=\"http://schemas.microsoft.com/windows/2006/08/wdp/scan\"><SOAP-ENV:Body>";
    const std::string envelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Wraps a body in the envelope and headers. Content-Length is worked out from the finished
    // envelope, so the expected texts need no counting by hand.
    auto request = [&](const std::string& body) {
        std::string envelope = envelopeStart + body + envelopeEnd;
        return "POST / HTTP/1.1\r\nHost: 10.0.0.5:0\r\nAccept-Encoding: identity\r\nContent-Length: " +
               std::to_string(envelope.size()) +
               "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nUser-Agent: gSOAP/2.7\r\n\r\n" +
               envelope;
    };
    EXPECT_EQ(text(net.newElementsRequest()), request("<wscn:GetScannerElements></wscn:GetScannerElements>"));
    EXPECT_EQ(text(net.newJobRetival(12)),
              request("<wscn:RetrieveImageRequest><JobId>12</JobId><JobToken></JobToken>"
                      "<DocumentDescription></DocumentDescription></wscn:RetrieveImageRequest>"));
    // The builder writes the id it is given, even 0; it is not the place where job ids are
    // checked.
    EXPECT_EQ(text(net.newJobCancelRequest(0)),
              request("<wscn:CancelJobRequest><JobId>0</JobId></wscn:CancelJobRequest>"));
    // The ticket is filled from an untouched job, so the expected text also fixes the defaults of
    // newScanJob(), such as the ADF source, the jfif format and the resolution of 75. Changing a
    // default means changing this text.
    folivan::HPScanJob* j = m_scan.newScanJob();
    EXPECT_EQ(
        text(net.newJobRequest(j->imageFormat, j->compressionQuality, j->imagesToTransfer, j->inputSource,
                               j->contentType, j->documentWidth, j->documentHeight, j->documentSizeAutoDetect,
                               j->autoExposure, j->contrast, j->scanRegionXOffset, j->scanRegionYOffset,
                               j->scanRegionWidth, j->scanRegionHeight, j->colorFormat, j->resolutionWidth,
                               j->resolutionHeight, j->retivalTimeout, j->disablePostProcessing)),
        request(
            "<wscn:CreateScanJobRequest><ScanIdentifier></ScanIdentifier><ScanTicket>"
            "<JobDescription></JobDescription><DocumentParameters><Format>jfif</Format>"
            "<CompressionQualityFactor>0</CompressionQualityFactor><ImagesToTransfer>0</ImagesToTransfer>"
            "<InputSource>ADF</InputSource><ContentType>Auto</ContentType><InputSize><InputMediaSize>"
            "<Width>8500</Width><Height>11690</Height></InputMediaSize>"
            "<DocumentSizeAutoDetect>false</DocumentSizeAutoDetect></InputSize><Exposure>"
            "<AutoExposure>false</AutoExposure><ExposureSettings><Contrast>0</Contrast></ExposureSettings>"
            "</Exposure><MediaSides><MediaFront><ScanRegion><ScanRegionXOffset>0</ScanRegionXOffset>"
            "<ScanRegionYOffset>0</ScanRegionYOffset><ScanRegionWidth>8500</ScanRegionWidth>"
            "<ScanRegionHeight>11690</ScanRegionHeight></ScanRegion><ColorProcessing>RGB24</ColorProcessing>"
            "<Resolution><Width>75</Width><Height>75</Height></Resolution></MediaFront></MediaSides>"
            "</DocumentParameters><RetrieveImageTimeout>300</RetrieveImageTimeout>"
            "<ScanManufacturingParameters><DisableImageProcessing>false</DisableImageProcessing>"
            "</ScanManufacturingParameters></ScanTicket></wscn:CreateScanJobRequest>"));
}

TEST_F(HPScanFlowTest, CapabilitiesArriveFromTheScanner) {
    connect();
    m_scan.getElements();
    ASSERT_TRUE(waitFor("elements"));
    EXPECT_STREQ(m_recorder.elements.model, "Fake 9000");
    EXPECT_TRUE(m_recorder.elements.hasJFIF);
    EXPECT_EQ(m_fake.kinds(), Strings{ "wscn:GetScannerElements" });
}

// The engine does not know beforehand how many images there are. It asks again after each one, so
// three images take four retrieve requests, and the fourth answer ends the job. The listener hears
// jobComplete before jobDiscarded.
TEST_F(HPScanFlowTest, AScanCreatesTheJobFetchesEveryImageAndEndsIt) {
    // The sizes range from 10 to 70000 bytes, so both a tiny image and one spread over many reads
    // pass through.
    const std::vector<std::vector<std::uint8_t>> images{ jpegLike(3000, 1), jpegLike(70000, 2),
                                                         jpegLike(10, 3) };
    m_fake.setJobId(12);
    m_fake.setImages({ FakeScanner::dimeImage(images[0]), FakeScanner::dimeImage(images[1]),
                       FakeScanner::dimeImage(images[2]) });
    connect();
    m_scan.scan(m_scan.newScanJob());
    ASSERT_TRUE(waitFor("jobDiscarded 12"));
    EXPECT_EQ(m_recorder.events, (Strings{ "connected", "jobResponse 12", "jobGet", "jobGet", "jobGet",
                                           "jobComplete 12", "jobDiscarded 12" }));
    EXPECT_EQ(m_recorder.records, images);
    EXPECT_EQ(m_fake.kinds(),
              (Strings{ "wscn:CreateScanJobRequest", "wscn:RetrieveImageRequest", "wscn:RetrieveImageRequest",
                        "wscn:RetrieveImageRequest", "wscn:RetrieveImageRequest" }));
    for (const auto& request : m_fake.requests()) {
        if (request.kind == "wscn:RetrieveImageRequest") {
            EXPECT_EQ(request.jobId, 12);
        }
    }
    // Once the job is discarded nothing may be left pending, or the engine would go on working for
    // a finished job.
    EXPECT_EQ(m_scan.pendingJob(), nullptr);
}

TEST_F(HPScanFlowTest, ChunkedSplitAndDelayedRepliesGiveTheSameImages) {
    FakeFraming framing;
    framing.chunked = true;
    // The sizes include a chunk of a single byte and the values just around 2048. The write split
    // of 777 divides none of the larger ones, so pieces end in the middle of chunks.
    framing.chunkSizes = { 1, 2047, 2048, 2049, 5000 };
    framing.writeSplit = 777;
    framing.headerSplit = 9;
    framing.delayMilliseconds = 1;
    m_fake.setFraming(framing);
    const auto image = jpegLike(40000, 9);
    m_fake.setImages({ FakeScanner::dimeImage(image) });
    connect();
    m_scan.scan(m_scan.newScanJob());
    // No job id was set on the fake here, and it answers with job 7.
    ASSERT_TRUE(waitFor("jobDiscarded 7"));
    ASSERT_EQ(m_recorder.records.size(), 1u);
    EXPECT_EQ(m_recorder.records[0], image);
}

// Each case answers the create request with a fault, a bad id or a broken reply. Events about the
// job carry id 0, because the scanner has not given it one. The busy replies and the unreadable
// one report an error without discarding the job.
TEST_F(HPScanFlowTest, FaultsBecomeErrors) {
    struct Case {
        const char* name;
        FakeReply createReply;
        Strings events;
    };
    const std::vector<Case> cases{
        { "no images before an id",
          FakeScanner::soap(FakeScanner::faultBody("wscn:ClientErrorNoImagesAvailable", "None."), 400),
          { "jobDiscarded 0", "error 6 Scan source is empty." } },
        { "busy with a temporary error",
          FakeScanner::soap(FakeScanner::faultBody("wscn:ServerErrorTemporaryError", "Later."), 500),
          { "error 7 Scanner device is busy.", "error 5 Later." } },
        { "job id 0",
          FakeScanner::soap(FakeScanner::createJobBody(0)),
          { "jobDiscarded 0", "error 0 Scanner did not accept the job." } },
        // Held to 32 bits it would name a job the scanner never made, whose "not found" reads as the end.
        { "job id beyond 32 bits",
          [] {
              std::string body = FakeScanner::createJobBody(1);
              // "<JobId>" is seven characters long, so this replaces just the digit 1. The new
              // number is 2^32 + 12, which would turn into job 12 if it were cut to 32 bits.
              body.replace(body.find("<JobId>1<") + 7, 1, "4294967308");
              return FakeScanner::soap(body);
          }(),
          { "jobDiscarded 0", "error 0 Scanner did not accept the job." } },
        { "busy without a body",
          FakeReply{ 500, "application/soap+xml", {} },
          { "error 7 Scanner device is busy." } },
        { "not well-formed",
          FakeReply{ 200, "application/soap+xml", { '<', 'a', '>' } },
          { "error 10 The scanner sent a reply that could not be read." } },
    };
    for (const auto& c : cases) {
        // The reply is copied into the handler, so it does not depend on the table entry.
        m_fake.setHandler([reply = c.createReply](const FakeRequest&) { return reply; });
        m_recorder.events.clear();
        const int before = m_fake.connections();
        connect();
        m_scan.scan(m_scan.newScanJob());
        waitForReplyHandled(before + 1);
        Strings expected{ "connected" };
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(m_recorder.events, expected) << c.name;
        // Some faults leave the job in place, so it is discarded and the connection dropped before
        // the next case starts.
        m_scan.discardAllJobs();
        m_scan.net()->doDisconnect();
    }
}

// The fake sends the image in pieces of 1000 bytes, 20 ms apart. That makes about 200 pieces and
// some four seconds, which leaves plenty of time to cancel while it is still coming in.
TEST_F(HPScanFlowTest, ACancelMidImageDropsThePartialReplyAndTheNextReplyIsClean) {
    FakeFraming framing;
    framing.writeSplit = 1000;
    framing.delayMilliseconds = 20;
    m_fake.setFraming(framing);
    m_fake.setImages({ FakeScanner::dimeImage(jpegLike(200000, 4)) });
    connect();
    folivan::HPScanJob* job = m_scan.newScanJob();
    m_scan.scan(job);
    ASSERT_TRUE(waitFor("jobResponse 7"));
    // The image is on its way, slowly: cancel in the middle of it.
    RunLoop::main().runUntil([&] { return m_fake.kinds().size() == 2; }, 5);
    // The condition is never true, so this simply runs the loop for a tenth of a second and lets a
    // few pieces arrive.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    // Back to plain framing, so the answer to the cancel is not slowed down like the image.
    m_fake.setFraming(FakeFraming{});
    m_scan.cancelScanJob(job);
    ASSERT_TRUE(waitFor("jobCancel 7"));
    EXPECT_TRUE(m_recorder.records.empty());
    // Remains of the image read as part of the next reply would show up as a corrupt envelope.
    EXPECT_FALSE(m_recorder.has("error 9 Dime envelope is corrupt."));
    EXPECT_EQ(m_fake.kinds().back(), "wscn:CancelJobRequest");
    EXPECT_EQ(m_recorder.events.back(), "jobDiscarded 7");
}

// The job gets its id by hand, so no create request is needed and the cancel is the first thing
// sent. The scanner stays silent, and the job must still go away, without a jobCancel event
// because nothing was confirmed. Virtual time spares the test the real wait, and the limit of 20
// leaves room above the ten seconds.
TEST_F(HPScanFlowTest, AScannerThatNeverConfirmsACancelLosesTheJobAfterTenSeconds) {
    platform::Clock::useVirtualTime();
    FakeFraming framing;
    framing.silence = true;
    m_fake.setFraming(framing);
    connect();
    folivan::HPScanJob* job = m_scan.newScanJob();
    job->jobID = 3;
    m_scan.cancelScanJob(job);
    ASSERT_TRUE(waitFor("jobDiscarded 3", 20));
    EXPECT_FALSE(m_recorder.has("jobCancel 3"));
}

// Each case sends one capabilities query and compares the full list of events. A reply that is
// ignored leaves just "connected", while a failed exchange adds "disconnected", so the two cannot
// be confused.
TEST_F(HPScanFlowTest, TransportEdgeCases) {
    struct Case {
        const char* name;
        FakeFraming framing;
        FakeReply reply;
        Strings events;
    };
    FakeFraming noClose;
    // Without the Connection: close header the engine has to find the end of the reply without
    // being told that the connection will close.
    noClose.connectionClose = false;
    FakeFraming lowerCase;
    FakeFraming tinyPieces;
    tinyPieces.writeSplit = 1;
    tinyPieces.headerSplit = 5;
    FakeFraming chunkedEmpty;
    chunkedEmpty.chunked = true;
    const std::string elements = FakeScanner::envelope(FakeScanner::elementsBody({}));
    // The body is 11 bytes over the limit and mostly blanks; the size alone has to fail the
    // exchange.
    FakeReply oversize = FakeScanner::soap(std::string(HPScanNET::maxSoapBody + 10, ' ') + "x");
    const std::vector<Case> cases{
        { "no Connection: close still ends the reply",
          noClose,
          FakeScanner::soap(FakeScanner::elementsBody({})),
          { "connected", "elements" } },
        { "split into single bytes",
          tinyPieces,
          FakeScanner::soap(FakeScanner::elementsBody({})),
          { "connected", "elements" } },
        { "oversize SOAP body fails the exchange", FakeFraming{}, oversize, { "connected", "disconnected" } },
        { "unknown media type is ignored",
          FakeFraming{},
          FakeReply{ 200, "text/html", { 'h', 'i' } },
          { "connected" } },
        { "parameters are not part of the media type",
          FakeFraming{},
          FakeReply{ 200, "application/soap+xml;charset=utf-8",
                     std::vector<std::uint8_t>(elements.begin(), elements.end()) },
          { "connected", "elements" } },
    };
    for (const auto& c : cases) {
        m_fake.setFraming(c.framing);
        m_fake.setHandler([reply = c.reply](const FakeRequest&) { return reply; });
        // Cleared before connect(), which would otherwise take the previous case's "connected" for
        // its own.
        m_recorder.events.clear();
        const int before = m_fake.connections();
        connect();
        m_scan.getElements();
        waitForReplyHandled(before + 1);
        EXPECT_EQ(m_recorder.events, c.events) << c.name;
        m_scan.net()->doDisconnect();
    }
}

TEST_F(HPScanFlowTest, EveryReplyIsFollowedByAFreshConnection) {
    FakeFraming noClose;
    noClose.connectionClose = false;
    m_fake.setFraming(noClose);
    connect();
    m_scan.getElements();
    ASSERT_TRUE(waitFor("elements"));
    // Without this the second wait would be met by the first reply's event.
    m_recorder.events.clear();
    m_scan.getElements();
    ASSERT_TRUE(waitFor("elements"));
    // One request per connection: the second went out on the connection opened before the first reply.
    EXPECT_EQ(m_fake.requests().size(), 2u);
    RunLoop::main().runUntil([&] { return m_fake.connections() >= 3; }, 10);
    EXPECT_GE(m_fake.connections(), 3);
    // The search starts at position 1 to pass over the request's own method. Another POST further
    // on would mean that two requests had shared a connection.
    for (const auto& request : m_fake.requests()) EXPECT_EQ(request.raw.find("POST", 1), std::string::npos);
}

// In one case the scanner says nothing, in the other it sends its reply but keeps the connection
// open, which here still counts as unfinished. Both must fail at the reply timeout, discard the
// job and then report the disconnect.
TEST_F(HPScanFlowTest, ASilentOrUnfinishedReplyFailsTheExchangeAndDiscardsTheJobs) {
    platform::Clock::useVirtualTime();
    struct Case {
        const char* name;
        FakeFraming framing;
        FakeReply reply;
    };
    FakeFraming silence;
    silence.silence = true;
    FakeFraming noFin;
    noFin.fin = false;
    FakeFraming chunked;
    chunked.chunked = true;
    const std::vector<Case> cases{
        { "silence", silence, FakeScanner::soap(FakeScanner::createJobBody(5)) },
        { "no FIN", noFin, FakeScanner::soap(FakeScanner::createJobBody(5)) },
    };
    // Every case runs a second time from a clock reading where reading + timeout comes out
    // slightly short. A timer set for that moment fires with a little less than the timeout
    // elapsed, and the engine has to cope with that and still give up.
    for (const bool roundingDown : { false, true }) {
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + (roundingDown ? ", deadline rounded down" : "");
            m_fake.setFraming(c.framing);
            m_fake.setHandler([reply = c.reply](const FakeRequest&) { return reply; });
            m_recorder.events.clear();
            connect();
            // The request goes out (and a prompt reply arrives) before virtual time moves on from here.
            if (roundingDown) moveClockToWhereAddingRoundsDown(HPScanNET::replyTimeoutSeconds);
            // Read after the clock was moved, so the jump does not count as waiting.
            const double start = platform::Clock::now();
            m_scan.scan(m_scan.newScanJob());
            ASSERT_TRUE(waitFor("disconnected", 120)) << name;
            EXPECT_GE(platform::Clock::now(), start + HPScanNET::replyTimeoutSeconds) << name;
            // The job has no id yet, hence the 0, and it is let go before the disconnect is
            // reported.
            EXPECT_EQ(m_recorder.events, (Strings{ "connected", "jobDiscarded 0", "disconnected" })) << name;
            EXPECT_EQ(m_scan.pendingJob(), nullptr) << name;
        }
    }
}

// A scanner that answers a byte every five seconds, never silent for long: its capabilities are given up
// on once their whole bound has passed, a job's acceptance likewise, and an image once the first window
// after its first byte brought a few bytes where a real scan brings many; each as a failed exchange.
TEST_F(HPScanFlowTest, ATricklingReplyIsGivenUpOnWithinItsBound) {
    // At one byte every five virtual seconds the 50000 bytes of the image alone would take 250000
    // seconds, so a limit on silence would not end the exchange in any useful time.
    platform::Clock::useVirtualTime();
    constexpr double trickle = 5;
    // Takes the reply by value and returns it slowed down, so any reply can be made to trickle.
    auto trickled = [](FakeReply reply) {
        reply.trickleSeconds = trickle;
        return reply;
    };
    struct Case {
        const char* name;
        std::function<FakeReply(const FakeRequest&)> handler;
        bool scan;
        double bound;
        Strings events;
    };
    const std::vector<Case> cases{
        { "capabilities",
          [&](const FakeRequest&) { return trickled(FakeScanner::soap(FakeScanner::elementsBody({}))); },
          false,
          HPScan::elementsWholeSeconds,
          { "connected", "disconnected" } },
        { "job",
          [&](const FakeRequest&) { return trickled(FakeScanner::soap(FakeScanner::createJobBody(5))); },
          true,
          HPScanNET::replyTimeoutSeconds,
          { "connected", "jobDiscarded 0", "disconnected" } },
        { "image",
          [&](const FakeRequest& request) {
              // The job is accepted at full speed and only the image trickles. Its bound is
              // therefore five seconds to the first byte plus one progress window.
              if (request.kind == "wscn:CreateScanJobRequest")
                  return FakeScanner::soap(FakeScanner::createJobBody(5));
              return trickled(
                  FakeReply{ 200, "application/dime", FakeScanner::dimeImage(jpegLike(50000, 1)) });
          },
          true,
          trickle + HPScanNET::progressSeconds,
          { "connected", "jobResponse 5", "jobDiscarded 5", "disconnected" } },
    };
    for (const auto& c : cases) {
        m_fake.setHandler(c.handler);
        m_recorder.events.clear();
        connect();
        const double start = platform::Clock::now();
        if (c.scan)
            m_scan.scan(m_scan.newScanJob());
        else
            m_scan.getElements();
        // The limit lies well past the bound, so an engine that never gives up ends here with a
        // clear message and not in a hang.
        ASSERT_TRUE(waitFor("disconnected", c.bound + 60)) << c.name << ": still reading";
        EXPECT_GE(platform::Clock::now() - start, c.bound) << c.name;
        // Giving up may come late by less than one trickle step of five seconds.
        EXPECT_LT(platform::Clock::now() - start, c.bound + trickle) << c.name;
        EXPECT_EQ(m_recorder.events, c.events) << c.name;
        EXPECT_EQ(m_scan.pendingJob(), nullptr) << c.name;
    }
}

TEST_F(HPScanFlowTest, ARefusedConnectIsReportedAsADisconnect) {
    int port = 0;
    {
        // The inner scanner exists just long enough to be given a port. At the end of the block it
        // is gone, so a connection to that port is refused.
        FakeScanner gone;
        port = gone.port();
    }
    // Calls the engine directly, since the fixture's connect() requires the connection to succeed.
    m_scan.connect("127.0.0.1", port);
    ASSERT_TRUE(waitFor("disconnected"));
    EXPECT_FALSE(m_recorder.has("connected"));
    EXPECT_FALSE(m_scan.net()->connected());
}

// This scanner never runs out of images, so the engine's own limit has to end the job. The handler
// answers by request kind: a new job, a confirmed cancel, or one more image of a single byte.
TEST_F(HPScanFlowTest, OverFiveHundredImagesTheJobIsCancelledAndEnded) {
    m_fake.setHandler([](const FakeRequest& request) {
        if (request.kind == "wscn:CreateScanJobRequest")
            return FakeScanner::soap(FakeScanner::createJobBody(8));
        if (request.kind == "wscn:CancelJobRequest") return FakeScanner::soap(FakeScanner::cancelBody(8));
        return FakeReply{ 200, "application/dime", FakeScanner::dimeImage({ 1 }) };
    });
    connect();
    m_scan.scan(m_scan.newScanJob());
    // Hundreds of exchanges, each on a connection of its own, need more than the usual ten
    // seconds.
    ASSERT_TRUE(waitFor("jobDiscarded 8", 60));
    // The count must match the limit exactly, so no image beyond it reaches the listener.
    EXPECT_EQ(m_recorder.count("jobGet"), static_cast<size_t>(HPScan::maxImagesPerJob));
    EXPECT_TRUE(m_recorder.has("jobComplete 8"));
    // The job is discarded on the engine's side without waiting for the scanner, so the cancel
    // request may reach the fake a little later.
    RunLoop::main().runUntil([&] { return m_fake.kinds().back() == "wscn:CancelJobRequest"; }, 5);
    EXPECT_EQ(m_fake.kinds().back(), "wscn:CancelJobRequest");
}

}  // namespace
