#pragma once
// The Dropbox client's shared session: made at launch with the application's key and secret (from the
// configuration, never logged). It is linked while a refresh token is in the keychain item "Dropbox".
// Linking opens the browser on Dropbox's sign-in; the listener on 127.0.0.1 hands the redirect to the
// application's handleOpenURL on the main queue, which gives it back here for the code exchange. Tokens
// and their refreshes stay in the keychain. Safe from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/RetryingRequest.h"
#include "platform/services/OAuthToken.h"

namespace platform {

class OAuthClient;

class DropboxSession {
public:
    static constexpr const char* keychainItem = "Dropbox";

    static DropboxSession& shared();

    // The endpoints and the redirect port come from the configuration ("dropbox_authorize_url",
    // "dropbox_token_url", "dropbox_api_url", "dropbox_content_url", "dropbox_redirect_port").
    void setUp(const std::string& appKey, const std::string& appSecret);
    bool isLinked() const;
    // Forgets the linked account and its token.
    void unlinkAll();

    // Opens the browser on the sign-in (main thread). ended gets an error text when the sign-in gave up
    // (cancelled, timed out, or nothing could be opened).
    bool link(std::function<void(const std::string& error)> ended = {});
    void cancelLink();
    // Whether the URL is this session's pending hand-back. A hand-back with the state of the pending link
    // and a code is exchanged for a token (blocking), which is kept; anything else links nothing.
    bool handleOpenURL(const std::string& url);

    // For the REST client: the access token (refreshed first when it ran out), and a forced refresh.
    std::optional<std::string> accessToken();
    bool refreshAccessToken();

    std::string apiURL() const;
    std::string contentURL() const;
    RetryingRequest::Rules rules() const;
    void setRules(RetryingRequest::Rules rules);

private:
    DropboxSession() = default;
    std::unique_ptr<OAuthClient> makeClient() const;

    mutable std::mutex m_mutex;
    std::string m_appKey;
    std::string m_appSecret;
    RetryingRequest::Rules m_rules;
    std::unique_ptr<OAuthClient> m_signIn;
    // The link's ended function, also told when the hand-back's exchange fails.
    std::function<void(const std::string& error)> m_linkEnded;
    std::optional<OAuthToken> m_token;
};

}  // namespace platform
