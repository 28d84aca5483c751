// What a WebDAV server may cost us: the authorities of "tls_ca_file" trusted beside the system's, and
// hostile peers on 127.0.0.1 (silent, trickling a byte at a time, an endless reply to a listing or to any
// other request, a listing of too many entries, a failing listing, a failing look for a free name), each
// ending within its bound and as an error with a reason, with little memory spent; and a slow but steady
// upload given the time its size needs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "export/webdav/WebDAVRemoteObject.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "tests/export/webdav/FakeWebDAVServer.h"
#include "tests/export/webdav/WebDAVFixture.h"
#include "tests/support/MeasuredChild.h"
#include "tests/support/RawHttpPeer.h"

namespace folivan::testing {
namespace {

std::string response(const std::string& href, bool folder) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           (folder ? "<D:collection/>" : "") +
           "</D:resourcetype><D:getlastmodified>Mon, 01 Jun 2026 10:00:00 GMT</D:getlastmodified>"
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

std::string multistatusHead(size_t length) {
    return "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml; charset=utf-8\r\n" +
           (length ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string()) +
           "Connection: close\r\n\r\n";
}

constexpr const char* kOpen = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
constexpr const char* kClose = "</D:multistatus>";

// The folder /dav/ answers its own properties; its listing is what the test's function streams.
RawHttpPeer::Answer folderWithListing(
    std::function<void(const std::function<bool(const std::string&)>&)> listing) {
    return [listing](const std::string& request, const std::function<bool(const std::string&)>& send) {
        if (request.find("Depth: 0") != std::string::npos) {
            const std::string body = kOpen + response("/dav/", true) + kClose;
            send(multistatusHead(body.size()) + body);
        } else {
            listing(send);
        }
    };
}

// Sends start, then endless for ever, a byte at a time, twenty a second, while the client listens.
RawHttpPeer::Answer trickle(const std::string& start, const std::string& endless) {
    return [start, endless](const std::string&, const std::function<bool(const std::string&)>& send) {
        for (size_t i = 0;; ++i) {
            const char byte = i < start.size() ? start[i] : endless[(i - start.size()) % endless.size()];
            if (!send(std::string(1, byte))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
}

class WebDAVBoundsTest : public WebDAVFixture {
protected:
    void TearDown() override {
        WebDAVSession::setBounds({});
        WebDAVFixture::TearDown();
    }
    void configure(const std::string& caFile) {
        platform::PropertyList::write(
            platform::Value(platform::Dictionary{ { "keychain", "file" }, { "tls_ca_file", caFile } }),
            platform::Sandbox::configurationPath());
    }
    static std::shared_ptr<WebDAVSession> sessionAt(const std::string& url) {
        return WebDAVSession::initWithProfile(profile(url));
    }
};

TEST_F(WebDAVBoundsTest, TheConfiguredAuthorityIsTrustedAndTheSystemStoreAloneIsNot) {
    ::unsetenv("SSL_CERT_FILE");
    const std::string url = m_server.httpsURL() + "/dav/";
    auto systemOnly = sessionAt(url)->checkConnection();
    EXPECT_FALSE(systemOnly.success);
    EXPECT_NE(systemOnly.message.find("certificate"), std::string::npos) << systemOnly.message;

    configure(m_server.caPath());
    auto configured = sessionAt(url)->checkConnection();
    EXPECT_TRUE(configured.success) << configured.message;
    // The authority vouches for its own certificates only: a wrong host name is still refused.
    auto wrongName =
        sessionAt("https://localhost:" + std::to_string(m_server.httpsPort()) + "/dav/")->checkConnection();
    EXPECT_FALSE(wrongName.success);

    configure(m_server.otherCaPath());
    EXPECT_FALSE(sessionAt(url)->checkConnection().success);
    configure(m_server.caPath() + ".missing");
    EXPECT_FALSE(sessionAt(url)->checkConnection().success);
}

TEST_F(WebDAVBoundsTest, ASilentServerEndsAfterTheSilenceBound) {
    RawHttpPeer silent(RawHttpPeer::silence());
    WebDAVSession::Bounds bounds;
    bounds.silenceSeconds = 1;
    WebDAVSession::setBounds(bounds);
    const auto started = std::chrono::steady_clock::now();
    auto result = sessionAt(silent.baseURL() + "/dav/")->checkConnection();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.message.empty());
    EXPECT_LT(waited, 10.0);
}

// A check, a listing and an upload against servers that trickle, each ended by its bound on the whole
// request, long before the bound on silence, with the reason. Returns each case's error and seconds. The
// upload, last, only when a local file is given.
std::vector<std::pair<std::string, double>> trickledRequests(const std::string& localFile = {}) {
    const std::string head = "HTTP/1.1 207 Multi-Status\r\n";
    const std::string body = multistatusHead(0) + kOpen;
    auto sessionAt = [](const std::string& url) {
        auto profile = WebDAVProfile::init();
        profile->setUrl(url);
        return WebDAVSession::initWithProfile(profile);
    };
    auto check = [&](const std::string& url) { return sessionAt(url)->checkConnection().message; };
    auto listing = [&](const std::string& url) { return sessionAt(url)->listTargets().error; };
    auto upload = [&](const std::string& url) {
        auto session = sessionAt(url);
        auto file = WebDAVRemoteObject::initWithoutRefresh("/dav/scan.pdf", session->session());
        EXPECT_FALSE(file->createFromLocalFile(localFile, "application/pdf"));
        return file->errorMessage();
    };
    struct Case {
        RawHttpPeer::Answer answer;
        std::function<std::string(const std::string&)> run;
    } cases[] = {
        { trickle(head, "X-Padding: aaaaaaaaaaaaaaaa\r\n"), check },
        { trickle(body, "<!-- -->"), check },
        { folderWithListing([&](const auto& send) { trickle(body, "<!-- -->")("", send); }), listing },
        { trickle(head, "X-Padding: aaaaaaaaaaaaaaaa\r\n"), upload },
    };
    // At once, each with a server of its own: the cases wait out their bounds together.
    const size_t count = localFile.empty() ? std::size(cases) - 1 : std::size(cases);
    std::vector<std::pair<std::string, double>> outcomes(count);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < count; ++i) {
        runs.emplace_back([&, i] {
            RawHttpPeer peer(cases[i].answer);
            const auto started = std::chrono::steady_clock::now();
            outcomes[i].first = cases[i].run(peer.baseURL() + "/dav/");
            outcomes[i].second =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
    }
    for (auto& run : runs) run.join();
    return outcomes;
}

TEST_F(WebDAVBoundsTest, ATricklingServerIsLeftAtTheBoundOnTheWholeRequest) {
    const std::string local = m_root + "/scan.pdf";
    std::ofstream(local) << std::string(1000, 'x');
    WebDAVSession::Bounds bounds;
    bounds.requestSeconds = 2;
    bounds.uploadBytesPerSecond = 1000;
    WebDAVSession::setBounds(bounds);
    const auto outcomes = trickledRequests(local);
    ASSERT_EQ(outcomes.size(), 4u);
    const char* expected[] = { "The server took longer than 2 seconds to answer",
                               "The server took longer than 2 seconds to answer",
                               "The server took longer than 2 seconds to answer",
                               // The upload's second for its 1000 bytes.
                               "The server took longer than 3 seconds to answer" };
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].first, expected[i]) << "case " << i;
        // Far below the silence bound of 30 seconds, which a trickle never reaches.
        EXPECT_LT(outcomes[i].second, 20.0) << "case " << i;
    }
}

TEST_F(WebDAVBoundsTest, WithTheBoundsItShipsWithATricklingServerHoldsNoCheckOrListingAMinute) {
    const auto outcomes = trickledRequests();
    ASSERT_EQ(outcomes.size(), 3u);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].first, "The server took longer than 25 seconds to answer") << "case " << i;
        EXPECT_LT(outcomes[i].second, 60.0) << "case " << i;
    }
}

TEST_F(WebDAVBoundsTest, AnUploadHasTheTimeItsSizeNeeds) {
    // Far longer to read than the bound of a request without a body, but within the time that its
    // size earns at the least rate.
    FakeWebDAVServer server;
    server.readBodiesSlowly(64 << 10, 0.25);
    WebDAVSession::Bounds bounds;
    bounds.requestSeconds = 1;
    bounds.uploadBytesPerSecond = 16 << 10;
    WebDAVSession::setBounds(bounds);
    const std::string local = m_root + "/big.pdf";
    const std::string bytes(384 << 10, 'x');
    std::ofstream(local) << bytes;
    auto session = sessionAt(server.baseURL() + "/dav/");
    auto file = WebDAVRemoteObject::initWithoutRefresh("/dav/big.pdf", session->session());
    EXPECT_TRUE(file->createFromLocalFile(local, "application/pdf")) << file->errorMessage();
    const auto files = server.files();
    ASSERT_EQ(files.count("/dav/big.pdf"), 1u);
    EXPECT_EQ(files.at("/dav/big.pdf").size(), bytes.size());
}

TEST_F(WebDAVBoundsTest, HostileListingsEndAtTheirBoundsAsErrorsWithLittleMemory) {
    const auto bounds = WebDAVSession::bounds();
    struct Case {
        const char* name;
        RawHttpPeer::Answer answer;
        const char* error;
    } cases[] = {
        { "endless body", folderWithListing([](const auto& send) {
              // One property without end: far past the reply bound, in blocks, as long as the client reads.
              if (!send(multistatusHead(0) + kOpen +
                        "<D:response><D:href>/dav/x/</D:href><D:propstat><D:prop>"
                        "<D:displayname>"))
                  return;
              const std::string block(1 << 16, 'a');
              for (size_t sent = 0; sent < (size_t(2) << 30) && send(block); sent += block.size()) {
              }
          }),
          "The server's reply is larger than 16 MiB" },
        { "too many entries", folderWithListing([&](const auto& send) {
              std::string body = kOpen + response("/dav/", true);
              for (size_t i = 0; i <= bounds.entries + 10; ++i)
                  body += response("/dav/f" + std::to_string(i) + "/", true);
              body += kClose;
              send(multistatusHead(body.size()) + body);
          }),
          "The folder has more than 10000 entries" },
        { "server error", folderWithListing([](const auto& send) {
              send("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          }),
          "503 Service Unavailable" },
    };
    for (auto& c : cases) {
        RawHttpPeer peer(c.answer);
        auto listing = sessionAt(peer.baseURL() + "/dav/")->listTargets();
        EXPECT_TRUE(listing.folders.empty()) << c.name;
        EXPECT_NE(listing.error.find(c.error), std::string::npos) << c.name << ": " << listing.error;
        EXPECT_TRUE(listing.isFolder) << c.name;
        const ChildCost cost = runInChild(
            [&] { return sessionAt(peer.baseURL() + "/dav/")->listTargets().error.empty() ? 1 : 0; });
        EXPECT_TRUE(cost.finished) << c.name;
        EXPECT_EQ(cost.result, 0) << c.name;
        EXPECT_LT(cost.peakGrowthMB, 100) << c.name;
        std::printf("[ memory ] WebDAV %s: peak %.1f MB over idle\n", c.name, cost.peakGrowthMB);
    }
}

// A server that answers an upload, a rename, a new folder or a deletion with a reply of 10 GB, made as it
// is sent: the request ends as an error at the bound of what a reply may bring, as a listing does, and the
// server gets to send little more than that.
TEST_F(WebDAVBoundsTest, AnyReplyEndsAtTheBoundOfWhatAReplyMayBring) {
    const std::string local = m_root + "/scan.pdf";
    std::ofstream(local) << "pdf";
    struct Case {
        const char* method;
        std::function<bool(WebDAVRemoteObject&)> run;
    } cases[] = {
        { "PUT",
          [&](WebDAVRemoteObject& file) { return file.createFromLocalFile(local, "application/pdf"); } },
        { "MOVE",
          [&](WebDAVRemoteObject& file) { return file.createFromLocalFile(local, "application/pdf"); } },
        { "MKCOL", [](WebDAVRemoteObject& folder) { return folder.createAsDirectory(); } },
        { "DELETE", [](WebDAVRemoteObject& folder) { return folder.deleteDirectory(); } },
    };
    for (const auto& c : cases) {
        std::atomic<unsigned long long> sent{ 0 };
        RawHttpPeer peer(
            [&](const std::string& request, const std::function<bool(const std::string&)>& send) {
                if (request.rfind(std::string(c.method) + " ", 0) != 0) {
                    send("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    return;
                }
                const unsigned long long size = 10ull << 30;
                if (!send("HTTP/1.1 201 Created\r\nContent-Type: text/html\r\nContent-Length: " +
                          std::to_string(size) + "\r\nConnection: close\r\n\r\n"))
                    return;
                const std::string block(1 << 16, 'a');
                while (sent < size && send(block)) sent += block.size();
            });
        auto session = sessionAt(peer.baseURL() + "/dav/");
        auto resource = WebDAVRemoteObject::initWithoutRefresh("/dav/scan.pdf", session->session());
        EXPECT_FALSE(c.run(*resource)) << c.method;
        EXPECT_NE(resource->errorMessage().find("The server's reply is larger than 16 MiB"),
                  std::string::npos)
            << c.method << ": " << resource->errorMessage();
        EXPECT_LT(sent.load(), 1ull << 30) << c.method << ": the whole reply was read";
    }
}

// The look for a free name that fails (a server error, a reply cut short, a "not found" cut short) finds
// no name free: the upload ends with the reason and sends nothing, and the file that may be there stays.
TEST_F(WebDAVBoundsTest, AFailedLookForAFreeNameUploadsNothing) {
    const std::string local = m_root + "/scan.pdf";
    std::ofstream(local) << "new";
    auto probe = [](const std::string& method, const std::string& path) {
        return method == "PROPFIND" && path == "/dav/scan.pdf";
    };
    struct Case {
        const char* name;
        bool fileThere;
        std::function<void(FakeWebDAVServer&)> breakIt;
        const char* reason;
    } cases[] = {
        { "503", true, [&](FakeWebDAVServer& server) { server.refuse(probe, 503); }, "503" },
        { "cut", true, [&](FakeWebDAVServer& server) { server.cutReplies(probe); }, "" },
        { "cut 404", false, [&](FakeWebDAVServer& server) { server.cutReplies(probe); }, "" },
    };
    for (const auto& c : cases) {
        FakeWebDAVServer server;
        if (c.fileThere) server.setFile("/dav/scan.pdf", "old");
        c.breakIt(server);
        auto result = sessionAt(server.baseURL() + "/dav/")->upload(local, "scan", "pdf", "application/pdf");
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_FALSE(result.message.empty()) << c.name;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << c.name << ": " << result.message;
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.rfind("PUT ", 0), std::string::npos) << c.name << ": " << request;
            EXPECT_EQ(request.rfind("MOVE ", 0), std::string::npos) << c.name << ": " << request;
        }
        const auto files = server.files();
        if (c.fileThere) {
            ASSERT_EQ(files.count("/dav/scan.pdf"), 1u) << c.name;
            EXPECT_EQ(files.at("/dav/scan.pdf"), "old") << c.name;
        } else {
            EXPECT_TRUE(files.empty()) << c.name;
        }
    }
}

// A server that answers a request for one resource's properties with its sub-folders too: the object keeps
// the folder it asked for (where an upload then goes), whichever order the reply lists them in and whether
// it names the folder with its trailing "/" or without.
TEST_F(WebDAVBoundsTest, ADepthZeroReplyWithOtherResourcesKeepsThePathAskedFor) {
    struct Case {
        std::vector<std::string> hrefs;
        std::string path;
    } cases[] = {
        { { "/dav/", "/dav/a/", "/dav/b/" }, "/dav/" },
        { { "/dav/a/", "/dav/b/", "/dav/" }, "/dav/" },
        { { "/dav/a/", "/dav", "/dav/b/" }, "/dav" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hrefs[0] + " " + c.hrefs[1] + " " + c.hrefs[2]);
        RawHttpPeer server(
            [&](const std::string& request, const std::function<bool(const std::string&)>& send) {
                std::string body = kOpen;
                if (request.rfind("PROPFIND /dav/ ", 0) == 0) {
                    for (const auto& href : c.hrefs) body += response(href, true);
                }
                body += kClose;
                send(multistatusHead(body.size()) + body);
            });
        auto session = sessionAt(server.baseURL() + "/dav/");
        auto folder = WebDAVRemoteObject::init("/dav/", session->session());
        EXPECT_EQ(folder->status(), 0) << folder->errorMessage();
        EXPECT_EQ(folder->remotePath(), c.path);
        EXPECT_TRUE(folder->isDirectory());
    }
}

TEST_F(WebDAVBoundsTest, AListingWithARefusedPasswordIsAnError) {
    m_server.makeFolder("Scans");
    auto refused = session("/dav/", "wrong")->listTargets();
    EXPECT_TRUE(refused.folders.empty());
    EXPECT_FALSE(refused.error.empty());
    EXPECT_FALSE(refused.isFolder);
    auto fine = session("/dav/")->listTargets();
    EXPECT_EQ(fine.error, "");
    EXPECT_FALSE(fine.folders.empty());
}

}  // namespace
}  // namespace folivan::testing
