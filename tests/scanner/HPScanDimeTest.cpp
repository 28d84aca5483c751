/*
 * Feeds hand-built DIME messages straight into the scan engine and checks what its listener hears.
 * deliver() passes a body to getMessage() with a reply header naming the DIME media type, and the
 * engine reports records or an error to the recorder before the call returns. A job with an id is
 * set up first, because without a job the records go nowhere. One test calls readDIME() directly
 * to look at the parsed fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FakeScanner.h"
#include "ScanRecorder.h"
#include "scanner/HPScan.h"
#include "scanner/HPScanNET.h"

using folivan::HPScan;
using folivan::HPScanHTTP;
using folivan::testing::FakeScanner;
using folivan::testing::ScanRecorder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts records end to end, which is how one message carries several of them.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The braces zero the other fields, so only the status and the media type describe the reply.
HPScanHTTP dimeReply() {
    HPScanHTTP http{};
    http.status = 200;
    std::strcpy(http.contentType, "application/dime");
    return http;
}

// The engine is not connected here, so no request goes out; whether it would is seen through a job
// with an id: retieveJob() would need the transport, so the walk's outcome is read from the listener.
class HPScanDimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scan.setDelegate(&m_recorder);
        m_job = m_scan.newScanJob();
        m_job->jobID = 12;
    }
    // For an empty body the size is 0 and data() may be null, so the engine has to look at the
    // size before it reads a byte.
    void deliver(const Bytes& body) { m_scan.getMessage(body.data(), body.size(), dimeReply()); }

    ScanRecorder m_recorder;
    HPScan m_scan;
    folivan::HPScanJob* m_job{};
};

// The first byte holds the version in its upper five bits, then the begin, end and chunk flags.
// 0x0A is version 1 with the end flag, 0x0C is version 1 with begin but no end, and 0x10 and 0x12
// are version 2. In the second byte the upper half is the type format and the lower half is
// reserved, so 0x01 is refused. The accepted 0x0A shows that a missing begin flag is tolerated.
TEST_F(HPScanDimeTest, RecordHeadersAreCheckedAsTheTableSays) {
    const Bytes data{ 1, 2, 3, 4, 5 };
    struct Case {
        const char* name;
        Bytes message;
        std::vector<std::string> events;
    };
    Bytes lengthPast = FakeScanner::dimeRecord(0x0A, 0x10, "", "image/jpeg", data);
    // Bytes 8 to 11 are the data length, highest byte first, so this claims 200 bytes where the
    // record holds 5.
    lengthPast[11] = 200;
    Bytes allOnes = FakeScanner::dimeRecord(0x0A, 0x10, "", "image/jpeg", data);
    // Rounding this length up to a multiple of four in 32 bits would wrap round to 0, and the
    // record would then seem to fit.
    std::memset(allOnes.data() + 8, 0xFF, 4);
    Bytes optionsPast = FakeScanner::dimeRecord(0x0A, 0x10, "", "", {});
    // Byte 2 is the high byte of the options length, which now claims 65280 bytes.
    optionsPast[2] = 0xFF;
    const std::vector<Case> cases{
        { "0x0A accepted", FakeScanner::dimeRecord(0x0A, 0x10, "", "image/jpeg", data), { "jobGet" } },
        { "0x10 unknown version",
          FakeScanner::dimeRecord(0x10, 0x10, "", "image/jpeg", data),
          { "error 8 Dime envelope has unknown version." } },
        { "reserved bits",
          FakeScanner::dimeRecord(0x0A, 0x01, "", "image/jpeg", data),
          { "error 9 Dime envelope is corrupt." } },
        { "no ME",
          FakeScanner::dimeRecord(0x0C, 0x10, "", "image/jpeg", data),
          { "error 9 Dime envelope is corrupt." } },
        { "length past the body", lengthPast, { "error 9 Dime envelope is corrupt." } },
        { "0xFFFFFFFF", allOnes, { "error 9 Dime envelope is corrupt." } },
        { "options past the body", optionsPast, { "error 9 Dime envelope is corrupt." } },
        { "short header", Bytes{ 0x0A, 0x10, 0, 0 }, { "error 9 Dime envelope is corrupt." } },
        { "empty body", Bytes{}, { "error 9 Dime envelope is corrupt." } },
        { "good then bad version",
          join({ FakeScanner::dimeRecord(0x0D, 0x10, "", "image/jpeg", data),
                 FakeScanner::dimeRecord(0x12, 0x10, "", "image/jpeg", data) }),
          { "error 8 Dime envelope has unknown version." } },
    };
    for (const auto& c : cases) {
        // The recorder serves the whole table, so events of the case before must go first.
        m_recorder.events.clear();
        deliver(c.message);
        EXPECT_EQ(m_recorder.events, c.events) << c.name;
    }
}

// One image in three pieces: 0x0D begins it, 0x09 continues it and 0x0A ends it. Only the first
// piece names the type. The 2, 3 and 1 data bytes are padded to four in the message, and the
// padding must not reach the listener.
TEST_F(HPScanDimeTest, ChunkedRecordsArriveInOrderWithTheirEndFlags) {
    Bytes message = join({ FakeScanner::dimeRecord(0x0D, 0x10, "", "image/jpeg", { 1, 2 }),
                           FakeScanner::dimeRecord(0x09, 0x00, "", "", { 3, 4, 5 }),
                           FakeScanner::dimeRecord(0x0A, 0x00, "", "", { 6 }) });
    deliver(message);
    EXPECT_EQ(m_recorder.ends, (std::vector<bool>{ false, false, true }));
    EXPECT_EQ(m_recorder.records, (std::vector<Bytes>{ { 1, 2 }, { 3, 4, 5 }, { 6 } }));
    EXPECT_EQ(m_recorder.types, (std::vector<std::string>{ "image/jpeg", "", "" }));
}

TEST_F(HPScanDimeTest, TypeFollowsThePaddedId) {
    // ID of 5 bytes is padded to 8: the TYPE starts 8 bytes after the start of the ID.
    Bytes message = FakeScanner::dimeRecord(0x0E, 0x10, "abcde", "image/jpeg", { 9 });
    // Checks the test's own input first: 12 bytes of header and 8 of padded ID put the ten letters
    // of the type at byte 20.
    ASSERT_EQ(std::string(message.begin() + 12 + 8, message.begin() + 12 + 8 + 10), "image/jpeg");
    folivan::dime_data dime{};
    ASSERT_EQ(m_scan.readDIME(&dime, message.data(), message.size(), 0), 0);
    EXPECT_STREQ(dime.recordId, "abcde");
    EXPECT_STREQ(dime.recordType, "image/jpeg");
    // The type format is the upper half of the second header byte, 0x10.
    EXPECT_EQ(dime.typeFormat, 1);
    EXPECT_TRUE(dime.messageBegin && dime.messageEnd && !dime.chunkFlag);
    EXPECT_EQ(dime.dataLength, 1u);
    EXPECT_EQ(dime.recordData[0], 9);
    EXPECT_EQ(dime.parsed, 1);
    // The strings have to be read before this call, which leaves recordId null.
    m_scan.discardDIME(&dime);
    EXPECT_EQ(dime.recordId, nullptr);
}

// Each record is well formed and empty, and the last carries the end flag. The message is one
// record over the limit, so the count alone makes it corrupt.
TEST_F(HPScanDimeTest, TooManyRecordsAreCorrupt) {
    Bytes message;
    for (size_t i = 0; i < HPScan::maxDimeRecords; ++i) {
        Bytes record = FakeScanner::dimeRecord(0x09, 0x00, "", "", {});
        message.insert(message.end(), record.begin(), record.end());
    }
    Bytes last = FakeScanner::dimeRecord(0x0A, 0x00, "", "", {});
    message.insert(message.end(), last.begin(), last.end());
    deliver(message);
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{ "error 9 Dime envelope is corrupt." }));
}

TEST_F(HPScanDimeTest, WithNoJobRecordsAreNotPassedOn) {
    m_scan.discardAllJobs();
    // Discarding the job may report events of its own; they are cleared so that the check covers
    // the delivery alone.
    m_recorder.events.clear();
    deliver(FakeScanner::dimeImage({ 1, 2, 3 }));
    EXPECT_TRUE(m_recorder.events.empty());
}

}  // namespace
