// Signing in to Evernote: the OAuth 1.0a signature against RFC 5849's own example, the whole sign-in
// through the browser against the fake service (each request's signature checked there), what is kept in
// the keychain and what is not, an expired token, and signing out.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "core/Settings.h"
#include "platform/foundation/Thread.h"
#include "platform/services/Keychain.h"
#include "tests/export/Evernote/EvernoteFixture.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/Require.h"

namespace folivan::testing {
namespace {

// Drives the shared EvernoteSession through sign-ins against the fixture's fake service, with a
// fake browser in place of the user's. Most tests go through signInThroughTheBrowser, which starts
// the authentication, runs the main loop until the completion has come and leaves the opened
// addresses in m_opened. What was kept is then looked up from several sides: the session, the
// settings and the keychain entry itself. As the session outlives a single sign-in, the table of
// unapproved sign-ins sets it up afresh before each case and logs out after it.
class EvernoteSignInTest : public EvernoteFixture {
protected:
    // Signs in through the fake browser; the completion's text, once it came.
    std::optional<std::string> signInThroughTheBrowser() {
        // Made before authenticate starts and alive until the outcome is in, so its list of
        // addresses covers the whole sign-in.
        FakeBrowser browser;
        std::optional<std::string> outcome;
        platform::EvernoteSession::shared().authenticate([&](const std::string& error) {
            EXPECT_TRUE(platform::Thread::isMainThread());
            outcome = error;
        });
        // The completion writes to the locals above by reference, so this function has to wait for
        // it before returning.
        require(runMainLoopUntil([&] { return outcome.has_value(); }, 20), "the sign-in gave no outcome");
        m_opened = browser.opened();
        return outcome;
    }
    // Reads the entry past the session, so a test can tell what was really stored from what the
    // session reports.
    static std::optional<std::string> keychainItem() {
        return platform::Keychain::get(platform::EvernoteSession::keychainItem, "authorization");
    }
    static std::int64_t nowInMilliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    std::vector<std::string> m_opened;
};

// The file and size parameters stand in the URL and not in the list, so a match shows that the
// query is signed together with the OAuth parameters.
TEST_F(EvernoteSignInTest, SignsTheSpecificationsExampleRequest) {
    // RFC 5849 section 1.2: the printer's request for the photo, with the token credentials.
    std::string signature = platform::EvernoteSession::signature(
        "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
        { { "oauth_consumer_key", "dpf43f3p2l4k3l03" },
          { "oauth_token", "nnpp935s01sl7vtp" },
          { "oauth_signature_method", "HMAC-SHA1" },
          { "oauth_timestamp", "137131202" },
          { "oauth_nonce", "chapoH" } },
        "kd94hf93k423kf44", "pfkkdhi9sl3r4s00");
    EXPECT_EQ(signature, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
}

TEST_F(EvernoteSignInTest, ASignInThroughTheBrowserKeepsTheAccountInTheKeychainUntilSignedOut) {
    EXPECT_FALSE(Settings::isEvernoteEnabled());
    auto outcome = signInThroughTheBrowser();
    // An empty text is the success answer; a reason in it means the sign-in failed.
    ASSERT_EQ(outcome, std::optional<std::string>(""));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], m_evernote.server().baseURL() + "/OAuth.action?oauth_token=temporary-token-1");
    EXPECT_EQ(m_evernote.refusedSignatures(), 0);
    auto oauth = m_evernote.server().requests("/oauth");
    // The first request asks for the temporary token and names the callback; the second exchanges
    // the approved token and carries the verifier.
    ASSERT_EQ(oauth.size(), 2u);
    // Only the start is compared, up to the colon, because the port after it is not known here.
    EXPECT_EQ(oauth[0].query["oauth_callback"].rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(oauth[1].query["oauth_verifier"], "verifier-1");
    EXPECT_EQ(oauth[0].query.count("oauth_consumer_secret") + oauth[1].query.count("oauth_token_secret"), 0u)
        << "secrets sign requests; they never travel";

    EXPECT_TRUE(Settings::isEvernoteEnabled());
    auto stored = platform::EvernoteSession::shared().authorization();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->authenticationToken, m_evernote.authenticationToken());
    EXPECT_EQ(stored->noteStoreURL, m_evernote.noteStoreURL());
    EXPECT_GT(stored->expires, nowInMilliseconds());
    ASSERT_TRUE(keychainItem());
    EXPECT_NE(keychainItem()->find(m_evernote.authenticationToken()), std::string::npos);
    EXPECT_FALSE(consoleHas(m_evernote.authenticationToken())) << "the token is never written out";

    platform::EvernoteSession::shared().logout();
    EXPECT_FALSE(keychainItem());
    EXPECT_FALSE(Settings::isEvernoteEnabled());
}

TEST_F(EvernoteSignInTest, WhatTheServiceDidNotApproveIsNotKept) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // False for the expired token: that sign-in completes with an empty text, and only
        // isAuthenticated tells that there is no usable account.
        bool completesWithError;
    };
    const Case cases[] = {
        { "a hand-back with another token", [this] { m_evernote.handBackToken("someone-elses-token"); },
          true },
        { "a consumer secret the service does not know",
          [this] {
              platform::EvernoteSession::shared().setUp(m_evernote.server().baseURL(), "folivan", "wrong");
          },
          true },
        { "a token that ran out already", [this] { m_evernote.setExpires(nowInMilliseconds() - 1000); },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the right secret and the normal hand-back before the case makes its own
        // change. The expiry is not put back, so the case that sets it has to stay last.
        platform::EvernoteSession::shared().setUp(m_evernote.server().baseURL(), "folivan", consumerSecret);
        m_evernote.handBackToken({});
        c.arrange();
        auto outcome = signInThroughTheBrowser();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(!outcome->empty(), c.completesWithError) << *outcome;
        EXPECT_FALSE(platform::EvernoteSession::shared().isAuthenticated());
        EXPECT_FALSE(Settings::isEvernoteEnabled());
        platform::EvernoteSession::shared().logout();
    }
    // The foreign token stops the sign-in after the first request, the wrong secret is refused at
    // the first request, and the expired token goes through both: 1 + 1 + 2 = 4.
    EXPECT_EQ(m_evernote.server().requests("/oauth").size(), 1u + 1u + 2u)
        << "a foreign token is never exchanged; a refused signature ends the sign-in";
}

TEST_F(EvernoteSignInTest, AnUnusableHostCompletesAtOnceWithAReason) {
    // The second round gives neither a host nor a secret, as in a build that was never configured.
    for (const char* host : { "http://evernote.example.com", "" }) {
        SCOPED_TRACE(host);
        platform::EvernoteSession::shared().setUp(host, "folivan", *host ? consumerSecret : "");
        FakeBrowser browser;
        std::optional<std::string> outcome;
        platform::EvernoteSession::shared().authenticate([&](const std::string& error) { outcome = error; });
        // The completion may come only once the main loop runs, so the test waits briefly instead
        // of reading the outcome straight away.
        ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, 5));
        EXPECT_FALSE(outcome->empty());
        EXPECT_TRUE(browser.opened().empty());
    }
}

}  // namespace
}  // namespace folivan::testing
