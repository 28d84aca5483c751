#include <gtest/gtest.h>

#include <chrono>

#include "platform/net/RetryingRequest.h"
#include "tests/support/ServiceFakeServer.h"

namespace platform {
namespace {

using folivan::testing::ServiceFakeServer;
using Reply = ServiceFakeServer::Reply;

class RetryingRequestTest : public ::testing::Test {
protected:
    HttpResponse call(const std::string& path, const std::function<bool()>& refresh = {}) {
        return RetryingRequest::perform(
            [&] {
                HttpRequest request;
                request.method = "POST";
                request.url = m_server.baseURL() + path;
                request.body = "{}";
                request.setValue("Bearer " + m_token, "Authorization");
                request.timeout = 0;
                request.stallTimeout = 2;
                return request;
            },
            m_rules, refresh);
    }
    ServiceFakeServer m_server;
    RetryingRequest::Rules m_rules{ 3, 0.05, 60 };
    std::string m_token{ "old" };
};

TEST_F(RetryingRequestTest, RefreshesOnceOnUnauthorisedAndSendsTheNewToken) {
    m_server.route("POST", "/call", [](const ServiceFakeServer::Request& request) {
        return request.headers.at("authorization") == "Bearer new" ? Reply{ 200, "{}" } : Reply{ 401, "{}" };
    });
    int refreshes = 0;
    HttpResponse response = call("/call", [&] {
        ++refreshes;
        m_token = "new";
        return true;
    });
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(m_server.requests("/call").size(), 2u);

    // A token refused again is not refreshed a second time, nor is a refused refresh repeated.
    m_token = "old";
    refreshes = 0;
    EXPECT_EQ(call("/call", [&] { return ++refreshes, true; }).status, 401);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(call("/call", [] { return false; }).status, 401);
}

TEST_F(RetryingRequestTest, WaitsForRetryAfterOnThrottling) {
    m_server.script("/call", { Reply{ 429, "{}", 0, { { "Retry-After", "1" } } } });
    m_server.route("POST", "/call", [](const auto&) { return Reply{ 200, "{}" }; });
    EXPECT_EQ(call("/call").status, 200);
    auto seen = m_server.requests("/call");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[1].time - seen[0].time, 0.95);
}

TEST_F(RetryingRequestTest, TriesServerFaultsThreeTimesWithABackOff) {
    struct Case {
        std::vector<Reply> script;
        int status;
        size_t requests;
    };
    Reply unavailable{ 503, "{}" }, dropped;
    dropped.drop = true;
    for (const Case& c : { Case{ { unavailable, unavailable }, 200, 3 },
                           Case{ { unavailable, unavailable, unavailable }, 503, 3 },
                           Case{ { dropped, unavailable }, 200, 3 },
                           Case{ { Reply{ 409, R"({"error_summary": "path/conflict/"})" } }, 409, 1 } }) {
        ServiceFakeServer server;
        server.script("/call", c.script);
        server.route("POST", "/call", [](const auto&) { return Reply{ 200, "{}" }; });
        auto response = RetryingRequest::perform(
            [&] {
                HttpRequest request;
                request.method = "POST";
                request.url = server.baseURL() + "/call";
                return request;
            },
            m_rules);
        EXPECT_EQ(response.status, c.status);
        auto seen = server.requests("/call");
        ASSERT_EQ(seen.size(), c.requests);
        if (seen.size() == 3) {
            EXPECT_GE(seen[2].time - seen[1].time, seen[1].time - seen[0].time);
        }
    }
}

TEST_F(RetryingRequestTest, ASilentServerFailsWithinTheStallLimit) {
    m_server.route("POST", "/silent", [](const auto&) { return Reply{ 200, "{}", 30 }; });
    m_rules.tries = 1;
    auto started = std::chrono::steady_clock::now();
    HttpResponse response = call("/silent");
    EXPECT_EQ(response.error, HttpResponse::Error::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST(RetryingRequestURLs, PlainHttpOnlyToALoopbackHost) {
    for (auto [url, allowed] : std::vector<std::pair<std::string, bool>>{
             { "https://api.dropboxapi.com/2/files/list_folder", true },
             { "http://127.0.0.1:8080/x", true },
             { "http://localhost/x", true },
             { "http://[::1]:9/x", true },
             { "http://api.dropboxapi.com/2", false },
             { "http://127.0.0.1.example.com/x", false },
             // A user part names the real host after the '@': a loopback name before it proves nothing.
             { "http://127.0.0.1:80@example.com/x", false },
             { "http://localhost:@example.com/x", false },
             { "http://[::1]:9@example.com", false },
             { "http://127.0.0.1:8080\\@example.com/x", false },
             { "http://localhost:8080/x@example.com", true },
             { "ftp://127.0.0.1/x", false } })
        EXPECT_EQ(RetryingRequest::allowedURL(url), allowed) << url;
}

}  // namespace
}  // namespace platform
