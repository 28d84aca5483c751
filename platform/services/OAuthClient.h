#pragma once
// OAuth 2 for a desktop application: the authorisation code flow with PKCE (S256) and a one-time random
// state, the browser opened through the Launcher, the hand-back taken by a listener on 127.0.0.1, then the
// code exchange and later refreshes at the token endpoint. Endpoints, client id and secret come from the
// caller (from the configuration); none is ever logged. Exchanges block: call them off the main thread
// where a wait would show.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/RetryingRequest.h"
#include "platform/services/OAuthToken.h"

namespace platform {

class LoopbackRedirectListener;

class OAuthClient {
public:
    struct Endpoints {
        std::string authorizeURL;
        std::string tokenURL;
        std::string clientId;
        std::string clientSecret;
        std::string scope;
        // Added to the authorisation address (a service's own options).
        std::vector<std::pair<std::string, std::string>> extraParameters;
        // The listener's port; 0 takes any free one.
        int redirectPort{ 0 };
        std::string redirectPath{ "/oauth2/callback" };
        // Seconds the listener waits for the browser.
        double listenTime{ 300 };
        // The configuration key that chose redirectPort, named when that port cannot be listened on.
        std::string redirectPortKey;
    };
    // One sign-in under way.
    struct Pending {
        std::string state;
        std::string verifier;
        std::string redirectURI;
    };

    explicit OAuthClient(Endpoints endpoints);
    ~OAuthClient();

    // 32 random bytes in base64url without padding.
    static std::string randomToken();
    static std::string challengeFor(const std::string& verifier);

    // Starts listening and opens the browser. The hand-back URL (path and state checked) goes to
    // redirected on the main queue; the listener giving up (time or cancel) calls ended with an error text.
    // Answers false, with nothing left running and the reason in failure, when the listener or the browser
    // could not start.
    bool begin(std::function<void(const std::string& url)> redirected,
               std::function<void(const std::string& error)> ended, std::string* failure = nullptr);
    void cancel();
    std::optional<Pending> pending() const { return m_pending; }
    // Whether the URL is the pending sign-in's hand-back: its redirect address, its state and a code. The
    // state is used up either way; a hand-back that is refused is told so in the browser at once.
    std::optional<std::string> takeCode(const std::string& url);
    // The browser's page for a hand-back that was taken, once the exchange is over: signed in, or why not.
    // The listener stops then.
    void answerBrowser(bool signedIn, const std::string& reason);

    std::optional<OAuthToken> exchange(const std::string& code, std::string* error);
    std::optional<OAuthToken> refresh(const OAuthToken& token, std::string* error);

    void setRules(RetryingRequest::Rules rules) { m_rules = rules; }
    const Endpoints& endpoints() const { return m_endpoints; }

private:
    std::optional<OAuthToken> requestToken(const std::string& form, const OAuthToken& previous,
                                           std::string* error);

    Endpoints m_endpoints;
    RetryingRequest::Rules m_rules;
    std::optional<Pending> m_pending;
    std::unique_ptr<LoopbackRedirectListener> m_listener;
};

// The query's parameters, percent-decoded.
std::vector<std::pair<std::string, std::string>> queryParameters(const std::string& url);
std::string percentEncoded(const std::string& text);
std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace platform
