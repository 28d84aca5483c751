#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/net/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"

namespace platform {
namespace {

using folivan::testing::LoopbackHttpServer;

class HttpClientTest : public ::testing::Test {
protected:
    HttpRequest request(const std::string& path) {
        HttpRequest made;
        made.url = m_server.baseURL() + path;
        made.timeout = 5;
        return made;
    }
    LoopbackHttpServer m_server;
};

TEST_F(HttpClientTest, SendsHeadersAndReadsStatusAndBody) {
    m_server.setReply("/list", { 200, "[1,2]" });
    m_server.setReply("/broken", { 500, "oops" });
    HttpRequest list = request("/list");
    list.setValue("ios:org.example", "X-Application");
    list.setValue("bad\r\nInjected: yes", "X-Other");
    HttpResponse response = HttpClient::perform(list);
    EXPECT_TRUE(response.succeeded());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "[1,2]");
    HttpResponse broken = HttpClient::perform(request("/broken"));
    EXPECT_FALSE(broken.failed());
    EXPECT_FALSE(broken.succeeded()) << "a status of 400 or above";
    auto seen = m_server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers["x-application"], "ios:org.example");
    EXPECT_EQ(seen[0].headers.count("x-other"), 0u) << "a header value with a line break is not sent";
    EXPECT_EQ(seen[0].headers.count("injected"), 0u);
}

TEST_F(HttpClientTest, ErrorsForTimeOutsOversizeBodiesAndOtherSchemes) {
    m_server.setReply("/slow", { 200, "[]", "application/json", 5 });
    m_server.setReply("/large", { 200, std::string(3 * 1024 * 1024, 'x') });
    HttpRequest slow = request("/slow");
    slow.timeout = 0.3;
    auto started = std::chrono::steady_clock::now();
    HttpResponse timedOut = HttpClient::perform(slow);
    EXPECT_EQ(timedOut.error, HttpResponse::Error::TimedOut);
    EXPECT_FALSE(timedOut.errorDescription.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));

    HttpRequest large = request("/large");
    large.maxBodySize = 2 * 1024 * 1024;
    EXPECT_EQ(HttpClient::perform(large).error, HttpResponse::Error::TooLarge);
    large.maxBodySize = 4 * 1024 * 1024;
    EXPECT_TRUE(HttpClient::perform(large).succeeded());

    for (const char* url :
         { "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url" }) {
        HttpRequest other;
        other.url = url;
        EXPECT_EQ(HttpClient::perform(other).error, HttpResponse::Error::BadURL) << url;
    }
}

TEST_F(HttpClientTest, HandsBackRedirectsWithoutFollowingThem) {
    m_server.setRedirect("/absolute", "https://store.example/app/1");
    m_server.setRedirect("/relative", "/next?x=1", 301);
    m_server.setRedirect("/file", "file:///etc/passwd");
    m_server.setRedirect("/script", "javascript:alert(1)");
    m_server.setReply("/next", { 200, "page" });
    EXPECT_EQ(HttpClient::perform(request("/absolute")).redirectURL, "https://store.example/app/1");
    EXPECT_EQ(HttpClient::perform(request("/relative")).redirectURL, m_server.baseURL() + "/next?x=1");
    EXPECT_EQ(HttpClient::perform(request("/file")).redirectURL, "file:///etc/passwd");
    EXPECT_EQ(HttpClient::perform(request("/script")).redirectURL, "javascript:alert(1)");
    EXPECT_EQ(HttpClient::perform(request("/next")).redirectURL, std::nullopt);
    EXPECT_EQ(m_server.requestCount("/next"), 1) << "the redirect to it was not followed";
}

TEST_F(HttpClientTest, QueuedRequestsKeepToTheQueuesSlotsAndStopWhenCancelled) {
    m_server.setReply("/slow", { 200, "ok", "text/plain", 0.2 });
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(2);
    std::atomic<int> completed{ 0 };
    for (int i = 0; i < 6; ++i)
        HttpClient::send(request("/slow"), queue, [&](HttpResponse response) {
            if (response.succeeded()) ++completed;
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(completed, 6);
    EXPECT_LE(m_server.maxConcurrentRequests(), 2);

    m_server.setReply("/hang", { 200, "late", "text/plain", 20 });
    std::atomic<bool> called{ false };
    auto started = std::chrono::steady_clock::now();
    auto operation = HttpClient::send(request("/hang"), queue, [&](HttpResponse) { called = true; });
    while (m_server.requestCount("/hang") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(called);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace platform
