/*
 * Drives the HTTP chunked-body decoder with streams built from text and compares the bytes that
 * come out. Small helpers spell size lines, payloads and chunks, and decode() runs one decoder
 * over a list of pieces the way a connection would deliver them. The tests cover accepted
 * spellings, then every way of cutting one stream into pieces, then broken or cut-off framing.
 * Throughout, failing and not having finished are kept as separate outcomes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/HTTPChunkDecoder.h"

using folivan::HTTPChunkDecoder;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return { text.begin(), text.end() }; }

// The letters repeat every 23 bytes, a length that doesn't divide the usual block sizes. As 2048 =
// 89 * 23 + 1, a 2048-byte block lost or repeated shifts every later letter by one and shows in
// the comparison.
std::string payload(size_t size) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 23);
    return data;
}

// The size line is taken as written and isn't computed from the data, which lets a case add an
// extension, pad with zeros or change the case of the digits.
std::string chunk(const std::string& sizeLine, const std::string& data) {
    return sizeLine + "\r\n" + data + "\r\n";
}

// Lower-case digits without a prefix, as a size line needs: 2047 gives "7ff" and 2048 gives "800".
std::string hex(size_t size) {
    char line[32];
    std::snprintf(line, sizeof line, "%zx", size);
    return line;
}

struct Decoded {
    bool ok;
    bool finished;
    std::string body;
};

// One decoder and one body serve all the pieces, so whatever state a cut leaves half done has to
// survive until the next feed.
Decoded decode(const std::vector<std::string>& pieces, size_t limit = 16 * 1024 * 1024) {
    HTTPChunkDecoder decoder(limit);
    std::vector<std::uint8_t> body;
    bool ok = true;
    for (const auto& piece : pieces) {
        auto data = bytes(piece);
        // feed stands on the left so that it runs for every piece; with ok first, a failure would
        // short-circuit and later pieces would never reach the decoder.
        ok = decoder.feed(data.data(), data.size(), body) && ok;
    }
    return { ok && !decoder.failed(), decoder.finished(), std::string(body.begin(), body.end()) };
}

TEST(HTTPChunkDecoderTest, ChunkSizesAndSpellingsDecodeToTheirData) {
    struct Case {
        const char* name;
        std::string stream;
        std::string body;
    };
    // 0x100000 is 1,048,576 bytes, well within decode()'s default limit of 16 MiB.
    const std::string big = payload(0x100000);
    const std::vector<Case> cases{
        { "one byte", chunk("1", "x") + "0\r\n\r\n", "x" },
        { "2047", chunk(hex(2047), payload(2047)) + "0\r\n\r\n", payload(2047) },
        { "2048", chunk(hex(2048), payload(2048)) + "0\r\n\r\n", payload(2048) },
        { "2049", chunk(hex(2049), payload(2049)) + "0\r\n\r\n", payload(2049) },
        { "0x100000", chunk("100000", big) + "0\r\n\r\n", big },
        { "upper case", chunk("1A", payload(26)) + "0\r\n\r\n", payload(26) },
        { "leading zeros", chunk("000000000000003", "abc") + "000\r\n\r\n", "abc" },
        { "extension", chunk("3;name=value", "abc") + "0;last\r\n\r\n", "abc" },
        { "trailers", chunk("3", "abc") + "0\r\nExpires: never\r\nX-Other: 1\r\n\r\n", "abc" },
        { "several", chunk("2", "ab") + chunk("3", "cde") + "0\r\n\r\n", "abcde" },
    };
    for (const auto& c : cases) {
        Decoded decoded = decode({ c.stream });
        EXPECT_TRUE(decoded.ok) << c.name;
        EXPECT_TRUE(decoded.finished) << c.name;
        EXPECT_EQ(decoded.body, c.body) << c.name;
    }
}

TEST(HTTPChunkDecoderTest, EverySplitInTwoOrThreePiecesGivesTheSameBody) {
    // Splits fall between CR and LF, inside size lines, extensions and trailers too.
    const std::string stream =
        chunk("5;x=1", "hello") + chunk("1", "\r") + chunk("0A", "0123456789") + "0\r\nT: v\r\n\r\n";
    // The lone CR in the middle is data from the one-byte chunk, so the decoder must go by the
    // count and not by looking for line ends.
    const std::string body = "hello\r0123456789";
    for (size_t a = 0; a <= stream.size(); ++a) {
        Decoded two = decode({ stream.substr(0, a), stream.substr(a) });
        ASSERT_TRUE(two.ok && two.finished && two.body == body) << "split at " << a;
        // b starts at a and both run to the full length, so empty pieces occur at the front,
        // middle and end. The stream has 47 bytes, which makes 48 * 49 / 2 = 1176 three-way
        // splits.
        for (size_t b = a; b <= stream.size(); ++b) {
            Decoded three = decode({ stream.substr(0, a), stream.substr(a, b - a), stream.substr(b) });
            ASSERT_TRUE(three.ok && three.finished && three.body == body) << "split at " << a << ", " << b;
        }
    }
}

TEST(HTTPChunkDecoderTest, MalformedFramingFailsOrNeverFinishes) {
    struct Case {
        const char* name;
        std::string stream;
        size_t limit;
    };
    // The limit of 1024 applies to the whole body: hex 401 is 1025 and fails on its size line
    // alone, while 200 and 201 are 512 + 513 = 1025 and fail together. The 24-digit size needs 96
    // bits, so it must be caught before it wraps to something small.
    const std::vector<Case> failing{
        { "non-hex size", "zz\r\nab\r\n0\r\n\r\n", 1024 },
        { "empty size line", "\r\nab\r\n0\r\n\r\n", 1024 },
        { "no CRLF after data", "2\r\nabc\r\n0\r\n\r\n", 1024 },
        { "bare LF after size", "2\nab\r\n0\r\n\r\n", 1024 },
        { "bare LF in trailer", "0\r\nT: v\n\r\n", 1024 },
        { "oversize chunk", "401\r\n", 1024 },
        { "oversize in sum", chunk("200", payload(512)) + chunk("201", payload(513)), 1024 },
        { "huge hex", "FFFFFFFFFFFFFFFFFFFFFFFF\r\n", 1024 },
    };
    for (const auto& c : failing) {
        Decoded decoded = decode({ c.stream }, c.limit);
        EXPECT_FALSE(decoded.ok) << c.name;
        EXPECT_FALSE(decoded.finished) << c.name;
    }
    // A stream that stops inside a chunk or before the last chunk is not finished: the transport fails it.
    for (const std::string& cut : { std::string("5\r\nab"), chunk("2", "ab"), chunk("2", "ab") + "0\r\n" }) {
        // The cuts fall inside data, after a complete chunk, and after the zero chunk but before
        // the closing empty line. Nothing received is wrong, so ok stays true and finished alone
        // tells a caller the body is incomplete.
        Decoded decoded = decode({ cut });
        EXPECT_TRUE(decoded.ok);
        EXPECT_FALSE(decoded.finished) << cut;
    }
}

}  // namespace
