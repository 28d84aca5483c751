// What a WebDAV server may cost us: the authorities of "tls_ca_file" trusted beside the system's, and
// hostile peers on 127.0.0.1 (silent, an endless reply, a listing of too many entries, a failing
// listing), each ending within its bound and as an error with a reason, with little memory spent.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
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
