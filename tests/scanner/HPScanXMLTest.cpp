/*
 * Feeds reply documents to the scanner XML parser and checks which record each one fills:
 * capabilities, job or fault. FakeScanner supplies the envelope and the well-formed bodies, while
 * small hand-written fragments pin single reading rules. A parser keeps some state from one reply
 * to the next, so tests of one rule use a fresh parser and tests of carried-over state reuse one
 * on purpose. The last tests turn to input that must be refused, first for the result and then, in
 * a child process, for the memory it costs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeScanner.h"
#include "MalformedReplies.h"
#include "scanner/HPScanXML.h"
#include "tests/support/MeasuredChild.h"

using folivan::HPScanElements;
using folivan::HPScanStateIdle;
using folivan::HPScanStateProcessing;
using folivan::HPScanXML;
using folivan::testing::FakeScanner;
using folivan::testing::FakeScannerElements;

namespace {

// The length is passed explicitly, so an empty string reaches the parser as zero bytes and nothing
// depends on a terminator.
bool parse(HPScanXML& xml, const std::string& text) {
    return xml.parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Puts a fragment where a capabilities reply carries its settings, so a case spells out just the
// elements it is about and leaves the rest absent.
std::string elementsWith(const std::string& inner) {
    return FakeScanner::envelope("<wscn:ScanElements>" + inner + "</wscn:ScanElements>");
}

// Formats, colours and state are set here; the other expected figures, such as capacity 50 or
// width 8500, come from the fake's defaults and change with them.
TEST(HPScanXMLTest, FullCapabilitiesReplyFillsEveryField) {
    FakeScannerElements e;
    e.formats = { "jfif", "hpraw" };
    e.colors = { "BlackandWhite1", "GrayScale8", "RGB24" };
    e.state = "Processing";
    HPScanXML xml;
    ASSERT_TRUE(parse(xml, FakeScanner::envelope(FakeScanner::elementsBody(e))));
    EXPECT_EQ(xml.dataType(), HPScanXML::ScanElements);
    const HPScanElements& s = *xml.scanElements();
    EXPECT_TRUE(s.hasJFIF && s.hasHPRAW && s.hasBlackandWhite1 && s.hasGrayScale8 && s.hasRGB24);
    EXPECT_TRUE(s.hasQualityFactor && s.hasAutoSizeDetection && s.scanToAvailable);
    EXPECT_EQ(s.feederCapacity, 50u);
    EXPECT_TRUE(s.platen.exist && s.platen.hasFlatbed);
    EXPECT_EQ(s.platen.maxWidth, 8500u);
    EXPECT_EQ(s.platen.maxHeight, 11690u);
    EXPECT_EQ(s.platen.resolutionWidth, 600u);
    EXPECT_TRUE(s.adf.exist && s.adf.hasPaper);
    // The one flag expected to be off in this reply: a parser that switched on every flag it knows
    // would pass the other checks and fail here.
    EXPECT_FALSE(s.adf.hasDuplex);
    EXPECT_EQ(s.adf.minWidth, 1000u);
    EXPECT_EQ(s.adf.maxHeight, 14000u);
    EXPECT_EQ(s.adf.resolutionHeight, 300u);
    EXPECT_EQ(s.state, HPScanStateProcessing);
    EXPECT_STREQ(s.model, "Fake 9000");
}

TEST(HPScanXMLTest, ValuesAreReadAsTheRulesSayAndHeldToTheirBounds) {
    struct Case {
        const char* name;
        std::string inner;
        // A predicate instead of an expected value, so a case can also demand that something
        // stayed unset, as with RGB24 when GrayScale8 is the sole colour listed.
        std::function<bool(const HPScanElements&)> holds;
    };
    // Several rows pin rules that are easy to break by tidying the parser. Booleans compare
    // case-sensitively, so "False" counts as true. The two Platen rows differ in whitespace alone,
    // yet that clears exist while the flatbed flag inside is still read. Saturation stops at
    // 2147483647, the largest signed 32-bit value. In the multibyte row the text after the escape
    // must not start with a hex digit, since C++ would read it as part of the escape.
    const std::vector<Case> cases{
        { "Stopped reads as Idle", "<ScannerStatus><ScannerState>Stopped</ScannerState></ScannerStatus>",
          [](const HPScanElements& s) { return s.state == HPScanStateIdle; } },
        { "False with capital F is true",
          "<DeviceSettings><QualityFactorSupported>False</QualityFactorSupported></DeviceSettings>",
          [](const HPScanElements& s) { return s.hasQualityFactor; } },
        { "false is false",
          "<DeviceSettings><QualityFactorSupported>false</QualityFactorSupported></DeviceSettings>",
          [](const HPScanElements& s) { return !s.hasQualityFactor; } },
        { "model of 30 characters cut to 23",
          "<ScannerInfo><ModelNumber>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123</ModelNumber></ScannerInfo>",
          [](const HPScanElements& s) { return std::string(s.model) == "ABCDEFGHIJKLMNOPQRSTUVW"; } },
        // 22 ASCII bytes then a 2-byte character: cutting at 23 bytes would split it.
        { "multibyte model cut at a character boundary",
          "<ScannerInfo><ModelNumber>ABCDEFGHIJKLMNOPQRSTUV\xC3\xA9XYZ</ModelNumber></ScannerInfo>",
          [](const HPScanElements& s) { return std::string(s.model) == "ABCDEFGHIJKLMNOPQRSTUV"; } },
        { "control characters stripped from the model",
          "<ScannerInfo><ModelNumber>Fa&#x9;ke&#10;[2J</ModelNumber></ScannerInfo>",
          [](const HPScanElements& s) { return std::string(s.model) == "Fake[2J"; } },
        { "jfif and only GrayScale8",
          "<FormatSupported><item>jfif</item></FormatSupported><ColorSupported><item>GrayScale8</item></"
          "ColorSupported>",
          [](const HPScanElements& s) { return s.hasJFIF && s.hasGrayScale8 && !s.hasRGB24; } },
        { "compact Platen exists", "<Platen><FlatbedSupported>true</FlatbedSupported></Platen>",
          [](const HPScanElements& s) { return s.platen.exist; } },
        { "pretty Platen does not", "<Platen>\n  <FlatbedSupported>true</FlatbedSupported>\n</Platen>",
          [](const HPScanElements& s) { return !s.platen.exist && s.platen.hasFlatbed; } },
        { "negative number reads 0", "<DeviceSettings><FeederCapacity>-5</FeederCapacity></DeviceSettings>",
          [](const HPScanElements& s) { return s.feederCapacity == 0; } },
        { "30-digit number saturates",
          "<DeviceSettings><FeederCapacity>123456789012345678901234567890</FeederCapacity></DeviceSettings>",
          [](const HPScanElements& s) { return s.feederCapacity == 2147483647u; } },
        { "sizes held to 100,000 and dpi to 9600",
          "<PlatenMaximumSize><Width>999999999</Width><Height>100001</Height></PlatenMaximumSize>"
          "<PlatenOpticalResolution><Width>1000000</Width><Height>600</Height></PlatenOpticalResolution>",
          [](const HPScanElements& s) {
              // Each side has its own ceiling: 999999999 and 100001 both come down to 100000,
              // 1000000 dpi comes down to 9600, and 600 is within range and stays as sent.
              return s.platen.maxWidth == 100000 && s.platen.maxHeight == 100000 &&
                     s.platen.resolutionWidth == 9600 && s.platen.resolutionHeight == 600;
          } },
        { "CDATA counts as text", "<ScannerInfo><ModelNumber><![CDATA[X<1>]]></ModelNumber></ScannerInfo>",
          [](const HPScanElements& s) { return std::string(s.model) == "X<1>"; } },
        { "prefixed inner elements match by local name",
          "<wscn:ScannerStatus><wscn:ScannerState>Processing</wscn:ScannerState></wscn:ScannerStatus>",
          [](const HPScanElements& s) { return s.state == HPScanStateProcessing; } },
    };
    // A new parser per row keeps one row's values from satisfying the next. The checks are
    // non-fatal and carry the row's name, so one run shows every rule that broke.
    for (const auto& c : cases) {
        HPScanXML xml;
        EXPECT_TRUE(parse(xml, elementsWith(c.inner))) << c.name;
        EXPECT_TRUE(c.holds(*xml.scanElements())) << c.name;
    }
}

// Both replies go through the same parser, which makes the second half a test of resetting as
// well: the cancel reply has no image details, so the 2550 left by the first reply must be gone.
TEST(HPScanXMLTest, CreateJobAndCancelRepliesFillTheJobRecord) {
    HPScanXML xml;
    ASSERT_TRUE(parse(xml, FakeScanner::envelope(FakeScanner::createJobBody(42))));
    EXPECT_EQ(xml.dataType(), HPScanXML::JobResponse);
    EXPECT_EQ(xml.jobResponse()->jobID, 42);
    EXPECT_EQ(xml.jobResponse()->pixelsPerLine, 2550u);
    EXPECT_EQ(xml.jobResponse()->numberOfLines, 3300u);
    // Three bytes for each of the 2550 pixels: 2550 * 3 = 7650.
    EXPECT_EQ(xml.jobResponse()->bytesPerLine, 7650u);
    EXPECT_STREQ(xml.jobResponse()->imageFormat, "jfif");
    EXPECT_STREQ(xml.jobResponse()->inputSource, "Platen");

    ASSERT_TRUE(parse(xml, FakeScanner::envelope(FakeScanner::cancelBody(9))));
    EXPECT_EQ(xml.dataType(), HPScanXML::JobCancel);
    EXPECT_EQ(xml.jobResponse()->jobID, 9);
    // Zero shows the job record is cleared before it is filled again; otherwise a cancel would
    // appear to describe the earlier image.
    EXPECT_EQ(xml.jobResponse()->pixelsPerLine, 0u);
}

// A fault is a well-formed reply, so parse returns true and the data type is None. Callers
// therefore have to ask hasFault or the codes; the return value alone doesn't tell them the
// request failed.
TEST(HPScanXMLTest, FaultSubcodesGiveTheirCodesAndTheReason) {
    // The numbers are part of what callers see through error() and faultError(), so renumbering
    // them changes behaviour outside the parser.
    const std::vector<std::pair<std::string, int>> subcodes{
        { "wscn:ClientErrorJobIdNotFound", 1 },     { "wscn:ServerErrorNotAcceptingJobs", 2 },
        { "wscn:ClientErrorNoImagesAvailable", 3 }, { "wscn:ClientErrorConflictingRequiredParameters", 4 },
        { "wscn:ServerErrorTemporaryError", 5 },
    };
    for (const auto& [subcode, code] : subcodes) {
        HPScanXML xml;
        ASSERT_TRUE(parse(xml, FakeScanner::envelope(FakeScanner::faultBody(subcode, "Because."))));
        EXPECT_EQ(xml.dataType(), HPScanXML::None);
        EXPECT_EQ(xml.error(), code) << subcode;
        EXPECT_TRUE(xml.hasFault());
        EXPECT_EQ(xml.faultError(), code);
        EXPECT_EQ(xml.readableError(), "Because.");
    }
    // An unknown subcode keeps the previous code but is this reply's fault with no code of its own.
    HPScanXML xml;
    // The order of these three replies matters: the first sets code 3, and the next two show what
    // happens to it.
    parse(xml, FakeScanner::envelope(FakeScanner::faultBody("wscn:ClientErrorNoImagesAvailable", "T")));
    parse(xml, FakeScanner::envelope(FakeScanner::faultBody("wscn:SomethingElse", "Other&#x9; reason")));
    // error() remembers the last known code across replies, while faultError() speaks for the
    // latest reply alone. Here they differ, 3 against 0. The reason text is replaced each time,
    // with the tab dropped from it.
    EXPECT_EQ(xml.error(), 3);
    EXPECT_EQ(xml.faultError(), 0);
    EXPECT_EQ(xml.readableError(), "Other reason");
    // A following create-job reply leaves the old code in place but carries no fault.
    parse(xml, FakeScanner::envelope(FakeScanner::createJobBody(1)));
    EXPECT_EQ(xml.error(), 3);
    EXPECT_FALSE(xml.hasFault());
}

// Elements nested levels deep; inside the envelope and its body that is levels + 2.
std::string nested(int levels) {
    // All opening tags come first and then all closing tags, so nested(2) is two elements one
    // inside the other. The text is well-formed at any depth, which leaves depth as the sole
    // ground for refusing it.
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

TEST(HPScanXMLTest, HostileOrBrokenRepliesAreRefused) {
    const std::string deep = nested(10000);
    HPScanXML shallow;
    // The accepted side of the limit: 62 levels plus the envelope and its body make 64. The row
    // with nested(63) makes 65 and must fail, so the pair fixes the limit exactly.
    EXPECT_TRUE(parse(shallow, FakeScanner::envelope(nested(62))));
    // Each row should fail for its own reason. The entity in the DOCTYPE row would expand to just
    // 5 * 10 = 50 characters, far below the text limit, so size can't be what stops it. The long
    // model has 70000 characters against 65536 in 64 KiB.
    const std::vector<std::pair<const char*, std::string>> cases{
        { "not well-formed", FakeScanner::envelope("<wscn:ScanElements><ScannerInfo></wscn:ScanElements>") },
        { "empty", "" },
        { "DOCTYPE with entities",
          "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
          "<wscn:ScanElements xmlns:wscn=\"x\"><ScannerInfo><ModelNumber>&b;</ModelNumber></ScannerInfo>"
          "</wscn:ScanElements>" },
        { "depth 10,000", FakeScanner::envelope(deep) },
        { "65 levels", FakeScanner::envelope(nested(63)) },
        { "text over 64 KiB", elementsWith("<ScannerInfo><ModelNumber>" + std::string(70000, 'x') +
                                           "</ModelNumber></ScannerInfo>") },
    };
    for (const auto& [name, text] : cases) {
        HPScanXML xml;
        EXPECT_FALSE(parse(xml, text)) << name;
        // The record stays readable after a failure and holds no model, even in the rows that
        // carry model text, so half-read data isn't left for a caller to pick up.
        EXPECT_STREQ(xml.scanElements()->model, "") << name;
    }
}

TEST(HPScanXMLTest, MalformedRepliesDoNotParseAndCostLittle) {
    // The list is a temporary bound directly by the loop, which keeps it alive until the last
    // pass; the names and replies can be used by reference.
    for (const auto& [name, reply] : folivan::testing::malformedReplies(FakeScanner::elementsBody({}))) {
        HPScanXML xml;
        EXPECT_FALSE(parse(xml, reply)) << name;
        // The reply is captured by an explicit copy because a structured binding can't be captured
        // directly in C++17. The copy is made before the child's work begins.
        const auto cost = folivan::testing::runInChild([&, reply = reply] {
            HPScanXML inChild;
            // 1 stands for a reply that parsed, so the result of 0 expected below means the child
            // refused it too.
            return parse(inChild, reply) ? 1 : 0;
        });
        EXPECT_TRUE(cost.finished) << name;
        EXPECT_EQ(cost.result, 0) << name;
        // The entity reply shows why there is a ceiling: nine levels of ten references each turn
        // the 3-byte "lol" into 3 * 10^9 bytes, about 3 GB, if a parser expands them.
        EXPECT_LT(cost.peakGrowthMB, 100) << name;
        std::printf("[ memory ] scanner reply, %s: peak %.1f MB over idle\n", name.c_str(),
                    cost.peakGrowthMB);
    }
}

}  // namespace
