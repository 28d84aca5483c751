// A 20 MB upload through the Dropbox client (streamed from the file, bearer-signed, under the retry rules)
// to the fake Dropbox on 127.0.0.1, beside `curl --data-binary` of the same file to the same route. The
// fake takes the bytes and keeps none. Wall time is the figure; MB/s as bytes per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchmarkRun.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/DropboxRestClient.h"
#include "platform/services/DropboxSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDropbox.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::testing::ServiceFakeServer;

// 20u << 20 is 20,971,520 bytes. Keep it a whole number of MiB: the fixture writes the file in 1
// MiB chunks, so any other value would make the file larger than the size the throughput is worked
// out from.
constexpr size_t kUploadBytes = 20u << 20;

// Counts how uploads end. The benchmark waits for the sum of both counters to grow, so a failure
// ends the wait just as a success does.
struct Answers : platform::DropboxRestClientDelegate {
    void uploadedFile(platform::DropboxRestClient&, const std::string&, const std::string&,
                      const platform::DropboxMetadata&) override {
        ++uploaded;
    }
    void uploadFileFailedWithError(platform::DropboxRestClient&, const std::string&) override { ++failed; }
    int uploaded{ 0 };
    int failed{ 0 };
};

struct Fixture {
    Fixture() {
        root = folivan::testing::makeTemporaryFolder("folivan-bench-cloud");
        platform::Sandbox::setRoot(root);
        platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
        for (const auto& [key, value] : dropbox.configuration()) settings[key] = platform::Value(value);
        platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath());
        // The reply's size is the length of the body received, so a full upload is answered with
        // "size": 20971520.
        dropbox.server().route("POST", "/2/files/upload", [](const ServiceFakeServer::Request& request) {
            return ServiceFakeServer::Reply{
                200, R"({"name": "upload.pdf", "path_display": "/upload.pdf", "size": )" +
                         std::to_string(request.body.size()) + "}"
            };
        });
        // The same key and secret as the dropbox member is built with; change both together.
        platform::DropboxSession::shared().setUp("benchkey0000001", "benchsecret0001");
        {
            // The browser has to outlive the wait for the link, hence the block around all three
            // statements.
            folivan::testing::FakeBrowser browser;
            platform::DropboxSession::shared().link();
            ready = platform::RunLoop::main().runUntil(
                [] { return platform::DropboxSession::shared().isLinked(); }, 10);
        }
        file = root + "/upload.pdf";
        std::ofstream out(file, std::ios::binary);
        // The fixed seed gives the same file contents on every run, so runs can be compared.
        std::minstd_rand random(1);
        std::string chunk(1 << 20, '\0');
        for (size_t written = 0; written < kUploadBytes; written += chunk.size()) {
            for (auto& c : chunk) c = char(random());
            out << chunk;
        }
    }
    // The body runs before the members are destroyed, so the fake server still exists while the
    // session unlinks.
    ~Fixture() {
        platform::DropboxSession::shared().unlinkAll();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::string root;
    std::string file;
    // Built before the constructor's body runs, which already reads its configuration and adds a
    // route to its server.
    folivan::testing::FakeDropbox dropbox{ "benchkey0000001", "benchsecret0001" };
    bool ready{ false };
};

// Built on the first call and then shared, so linking and writing the file happen once, outside
// the timed loops, however often the library calls a benchmark.
Fixture& fixture() {
    static Fixture made;
    return made;
}

void BM_DropboxUpload20MB(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) return state.SkipWithError("not linked to the fake Dropbox");
    auto answers = std::make_shared<Answers>();
    platform::DropboxRestClient client(answers);
    for (auto _ : state) {
        // Read before the upload starts: with 3 uploaded and 0 failed, the wait below ends once
        // the sum reaches 4.
        int before = answers->uploaded + answers->failed;
        client.uploadFile("upload.pdf", "/", f.file);
        platform::RunLoop::main().runUntil([&] { return answers->uploaded + answers->failed > before; }, 120);
    }
    if (answers->failed > 0) state.SkipWithError("upload failed");
    // Widened before multiplying, since 103 iterations already come to 2,160,066,560 bytes, past
    // the range of a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

void BM_CurlUpload20MB(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready || !folivan::testing::programAvailable("curl"))
        return state.SkipWithError("no curl or server");
    // With -f curl exits with an error on an HTTP error status, which would otherwise count as
    // success. The Content-Type header replaces the form type that --data-binary sends by default.
    const std::vector<std::string> argv = { "curl",
                                            "-s",
                                            "-f",
                                            "-o",
                                            "/dev/null",
                                            "-H",
                                            "Authorization: Bearer " + f.dropbox.oauth().accessToken(),
                                            "-H",
                                            "Content-Type: application/octet-stream",
                                            "--data-binary",
                                            "@" + f.file,
                                            f.dropbox.server().baseURL() + "/2/files/upload" };
    bool uploaded = true;
    // runProgram stands before && so that curl still runs in every iteration after a failure; the
    // other way round, later iterations would time nothing.
    for (auto _ : state) uploaded = folivan::testing::runProgram(argv).succeeded() && uploaded;
    if (!uploaded) state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

BENCHMARK(BM_DropboxUpload20MB)->Unit(benchmark::kMillisecond)->UseRealTime();
// curl works in a child process, whose CPU time this process's own figure would miss, so real time
// also decides the number of iterations.
BENCHMARK(BM_CurlUpload20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { folivan::bench::runBenchmarks(argc, argv); }
