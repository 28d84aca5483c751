// How fast a scanned page gets through the scanner client: chunked transfer decoding and the DIME walk
// of a 20 MB page against a plain memcpy of it, and the whole page from the fake scanner over loopback.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FakeScanner.h"
#include "platform/foundation/RunLoop.h"
#include "scanner/HPScan.h"
#include "scanner/HPScanNET.h"
#include "scanner/HTTPChunkDecoder.h"

namespace {

using folivan::testing::FakeScanner;

constexpr size_t pageBytes = 20 * 1024 * 1024;

const std::vector<std::uint8_t>& page() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(pageBytes);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
        return data;
    }();
    return bytes;
}

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> copy(pageBytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), page().data(), pageBytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pageBytes));
}
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);

// Chunk size from the argument; the stream arrives in reads of 16 KiB, as the transport reads it.
void ChunkDecoding(benchmark::State& state) {
    const size_t chunk = static_cast<size_t>(state.range(0));
    std::vector<std::uint8_t> stream;
    for (size_t at = 0; at < pageBytes; at += chunk) {
        size_t size = std::min(chunk, pageBytes - at);
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        stream.insert(stream.end(), line, line + std::strlen(line));
        stream.insert(stream.end(), page().begin() + at, page().begin() + at + size);
        stream.push_back('\r');
        stream.push_back('\n');
    }
    for (const char c : std::string("0\r\n\r\n")) stream.push_back(static_cast<std::uint8_t>(c));
    for (auto _ : state) {
        folivan::HTTPChunkDecoder decoder(256 * 1024 * 1024);
        std::vector<std::uint8_t> body;
        for (size_t at = 0; at < stream.size(); at += 16 * 1024)
            decoder.feed(stream.data() + at, std::min<size_t>(16 * 1024, stream.size() - at), body);
        if (!decoder.finished() || body.size() != pageBytes) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pageBytes));
}
BENCHMARK(ChunkDecoding)->Arg(2048)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

struct PageCounter : folivan::HPScanDelegate {
    size_t bytes{ 0 };
    bool done{ false };
    void hpScanJobGet(folivan::HPScan*, folivan::HPScanJob*, const char*, const std::uint8_t*, size_t size,
                      bool) override {
        bytes += size;
    }
    void hpScanJobDiscarded(folivan::HPScan*, folivan::HPScanJob*) override { done = true; }
};

// The page as one record, or as records of the argument's size with the chunk flag set.
void DimeWalk(benchmark::State& state) {
    const size_t record = static_cast<size_t>(state.range(0));
    std::vector<std::uint8_t> message;
    for (size_t at = 0; at < pageBytes; at += record) {
        size_t size = std::min(record, pageBytes - at);
        bool last = at + size == pageBytes;
        std::uint8_t flags = static_cast<std::uint8_t>(0x08 | (at == 0 ? 0x04 : 0) | (last ? 0x02 : 0x01));
        auto bytes = FakeScanner::dimeRecord(
            flags, at == 0 ? 0x10 : 0x00, "", at == 0 ? "image/jpeg" : "",
            std::vector<std::uint8_t>(page().begin() + at, page().begin() + at + size));
        message.insert(message.end(), bytes.begin(), bytes.end());
    }
    PageCounter counter;
    folivan::HPScan scan;
    scan.setDelegate(&counter);
    for (auto _ : state) {
        // A job ends after its 500th image; the walk needs one to hand records to.
        if (!scan.pendingJob()) scan.newScanJob()->jobID = 1;
        counter.bytes = 0;
        scan.handleDIME(message.data(), message.size(), folivan::HPScanHTTP{});
        if (counter.bytes != pageBytes) state.SkipWithError("walk failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pageBytes));
}
BENCHMARK(DimeWalk)->Arg(pageBytes)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

// Create job, one 20 MB DIME page and the closing fault, from the fake scanner on 127.0.0.1.
void LoopbackPage(benchmark::State& state) {
    FakeScanner fake;
    const auto message = FakeScanner::dimeImage(page());
    PageCounter counter;
    folivan::HPScan scan;
    scan.setDelegate(&counter);
    scan.connect("127.0.0.1", fake.port());
    platform::RunLoop::main().runUntil([&] { return scan.net()->connected(); }, 10);
    for (auto _ : state) {
        fake.setImages({ message });
        counter = PageCounter{};
        scan.scan(scan.newScanJob());
        if (!platform::RunLoop::main().runUntil([&] { return counter.done; }, 60) ||
            counter.bytes != pageBytes)
            state.SkipWithError("page did not arrive");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pageBytes));
}
BENCHMARK(LoopbackPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
