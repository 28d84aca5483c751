// WebDAV against the Apache fixture on 127.0.0.1: a 20 MB PUT through our remote object (streamed from
// the file) beside `curl -T` of the same file, and a listing of a folder of 500 sub-folders (one PROPFIND
// of depth 1 and the folder records made from it). Wall time is the figure; MB/s as bytes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchmarkRun.h"
#include "export/webdav/WebDAVProfile.h"
#include "export/webdav/WebDAVRemoteObject.h"
#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/ApacheServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::testing::ApacheServer;

constexpr size_t kUploadBytes = 20u << 20;
constexpr int kFolders = 500;

// The state the three benchmarks share: a temporary folder holding the upload file, and the
// running server. A failed start leaves ready false, which each benchmark checks before it makes a
// session or a request.
struct Fixture {
    Fixture() {
        root = folivan::testing::makeTemporaryFolder("folivan-bench-webdav");
        platform::Sandbox::setRoot(root);
        ready = server.start();
        file = root + "/upload.pdf";
        std::ofstream out(file, std::ios::binary);
        // The fixed seed gives the same bytes on each run, so runs upload identical content. The
        // loop writes whole 1 MiB chunks, 20 of them here; a kUploadBytes that is no multiple of
        // the chunk would give a file larger than the byte count reported.
        std::minstd_rand random(1);
        std::string chunk(1 << 20, '\0');
        for (size_t written = 0; written < kUploadBytes; written += chunk.size()) {
            for (auto& c : chunk) c = char(random());
            out << chunk;
        }
        // Makes "folder 0" to "folder 499"; the listing benchmark expects exactly this number
        // under many, so nothing else may be put there.
        for (int i = 0; i < kFolders; ++i) server.makeFolder("many/folder " + std::to_string(i));
    }
    ~Fixture() {
        // The server stops before its folder goes. The error_code overload keeps a failed removal
        // from throwing out of the destructor.
        server.stop();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::shared_ptr<folivan::WebDAVSession> session(const std::string& path) {
        auto profile = folivan::WebDAVProfile::init();
        profile->setUrl(server.httpURL() + path);
        profile->setLogin(ApacheServer::user);
        profile->setPassword(ApacheServer::password);
        return folivan::WebDAVSession::initWithProfile(profile);
    }

    std::string root;
    std::string file;
    ApacheServer server;
    bool ready{ false };
};

// Built on the first call and kept until the process exits, so the set-up is paid once and stays
// outside the timed loops.
Fixture& fixture() {
    static Fixture made;
    return made;
}

void BM_Put20MB(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) return state.SkipWithError(f.server.error().c_str());
    auto session = f.session("/dav");
    bool uploaded = true;
    for (auto _ : state) {
        auto target = folivan::WebDAVRemoteObject::init("/dav/upload.pdf", session->session());
        // The upload stands left of && so that it still runs after an earlier failure; the other
        // way round, later iterations would time nothing.
        uploaded = target->createFromLocalFile(f.file, "application/pdf") && uploaded;
    }
    if (!uploaded) state.SkipWithError("upload failed");
    // Widened before multiplying: at 20,971,520 bytes an iteration, a 32-bit signed product would
    // overflow from the 103rd.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

void BM_CurlPut20MB(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready || !folivan::testing::programAvailable("curl"))
        return state.SkipWithError("no curl or server");
    // Without -f curl exits with 0 even when the server answers with an HTTP error, and a refused
    // upload would count as a success. Each iteration also pays for starting the curl process.
    const std::vector<std::string> argv = { "curl",
                                            "-s",
                                            "-f",
                                            "-o",
                                            "/dev/null",
                                            "-u",
                                            std::string(ApacheServer::user) + ":" + ApacheServer::password,
                                            "-T",
                                            f.file,
                                            f.server.httpURL() + "/dav/curl.pdf" };
    bool uploaded = true;
    for (auto _ : state) uploaded = folivan::testing::runProgram(argv).succeeded() && uploaded;
    if (!uploaded) state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}

void BM_List500Folders(benchmark::State& state) {
    auto& f = fixture();
    if (!f.ready) return state.SkipWithError(f.server.error().c_str());
    auto session = f.session("/dav/many");
    size_t listed = 0;
    for (auto _ : state) listed = session->targets().size();
    if (listed != size_t(kFolders)) state.SkipWithError("listing incomplete");
    state.counters["folders"] = double(listed);
}

// Wall time, because the CPU time of the benchmark's own thread leaves out the work of the server
// and of the curl process.
BENCHMARK(BM_Put20MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlPut20MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List500Folders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { folivan::bench::runBenchmarks(argc, argv); }
