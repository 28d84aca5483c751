/*
 * Checks which addresses the opener passes to the launcher, and after how many requests, against
 * the fixture's loopback server. The opener runs on its own and is watched through a weak handle,
 * whose expiry marks the end. Each test then compares m_opened, filled by the fixture's recorder,
 * with the server's request counts. Success means one address opened; a failure leaves the list
 * empty, and in both cases the "Please wait" alert has to be gone.
 */
#include <gtest/gtest.h>

#include "applist/URLOpener.h"
#include "tests/applist/AppListFixture.h"

namespace folivan {
namespace {

class URLOpenerTest : public testing::AppListFixture {
protected:
    // Opens url and waits for the opener to end; the alert must be gone by then.
    void openAndWait(const std::string& url) {
        // The test holds no owning reference, so the handle expires as soon as the opener releases
        // itself. An opener that never ended would fail here after 20 seconds.
        auto opener = URLOpener::openURL(url);
        ASSERT_TRUE(waitFor([&] { return opener.expired(); }, 20))
            << "the opener lets go of itself at the end";
        EXPECT_EQ(shownAlert(), nullptr);
    }
    std::string local(const std::string& path) const { return m_server.baseURL() + path; }
};

TEST_F(URLOpenerTest, AStoreLinkOpensAtOnceWithoutARequest) {
    // The host is in mixed case to show that the store domain is matched regardless of case, while
    // the address is opened exactly as it was given.
    openAndWait("https://Apps.STORE.example/app/1");
    EXPECT_EQ(m_opened, (std::vector<std::string>{ "https://Apps.STORE.example/app/1" }));
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(URLOpenerTest, RedirectsAreFollowedUpToTheFirstStoreAddressWhichIsNeverRequested) {
    m_server.setRedirect("/short", local("/track?id=1"));
    m_server.setRedirect("/track", "https://apps.store.example/app/1?from=track");
    openAndWait(local("/short"));
    EXPECT_EQ(m_opened, (std::vector<std::string>{ "https://apps.store.example/app/1?from=track" }));
    // The two requests are "/short" and "/track". The store address ends the chain and is opened
    // without being fetched.
    EXPECT_EQ(m_server.requests().size(), 2u);
    EXPECT_EQ(m_server.requestCount("/track"), 1);
}

TEST_F(URLOpenerTest, ALinkWithoutRedirectOpensOnceItsPageHasLoaded) {
    m_server.setReply("/page", { 200, "<html>a page</html>", "text/html", 0.3 });
    auto opener = URLOpener::openURL(local("/page"));
    // Waits for the request to arrive, not for the opener to end, so that the alert is looked at
    // while the page is still loading.
    ASSERT_TRUE(waitFor([&] { return m_server.requestCount("/page") == 1; }));
    platform::AlertView* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Please wait");
    EXPECT_EQ(alert->numberOfButtons(), 0);
    EXPECT_EQ(m_window->descendantsOfType<platform::AlertView>().size(), 1u);
    EXPECT_TRUE(m_opened.empty()) << "nothing opens while the page loads";
    ASSERT_TRUE(waitFor([&] { return opener.expired(); }));
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(m_opened, (std::vector<std::string>{ local("/page") }));
}

// Every way of giving up takes the alert away and opens nothing.
TEST_F(URLOpenerTest, FailuresOpenNothing) {
    m_server.setRedirect("/loop", local("/loop"));
    m_server.setRedirect("/file", "file:///etc/passwd");
    m_server.setRedirect("/script", "javascript:alert(1)");
    m_server.setRedirect("/custom", "velmora-app://open/1");
    // The first four links reach their bad end through a redirect from the server; the last three
    // are refused as given. m_opened is checked after each, so the message names the link that
    // opened something.
    for (const std::string& link : { local("/loop"), local("/file"), local("/script"), local("/custom"),
                                     std::string("file:///etc/passwd"), std::string("javascript:alert(1)"),
                                     std::string("not a link") }) {
        openAndWait(link);
        EXPECT_TRUE(m_opened.empty()) << link;
    }
    // The first request is not a redirect, so following 10 of them makes 11 requests in total.
    EXPECT_EQ(m_server.requestCount("/loop"), 1 + URLOpener::maxRedirects) << "it stops after 10 redirects";
    // The server is asked once for the redirect itself; its target is then neither opened nor
    // requested again.
    EXPECT_EQ(m_server.requestCount("/file"), 1);
    EXPECT_EQ(m_server.requestCount("/script"), 1);
}

TEST_F(URLOpenerTest, ANetworkFailureOpensNothing) {
    std::string refused;
    {
        // The server lives just long enough to give out a loopback address. Once the scope ends
        // nothing listens there, so the connection fails without leaving the machine.
        testing::LoopbackHttpServer gone;
        refused = gone.baseURL() + "/page";
    }
    openAndWait(refused);
    EXPECT_TRUE(m_opened.empty());
}

}  // namespace
}  // namespace folivan
