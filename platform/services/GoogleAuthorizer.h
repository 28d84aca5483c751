#pragma once
// An OAuth 2 authorisation for Google: the client id and secret (from the configuration), the grant kept
// as JSON in a keychain item, refreshed when it has run out or was refused. The Drive service signs its
// requests with it; the sign-in view makes one. Safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/services/OAuthClient.h"
#include "platform/services/OAuthToken.h"

namespace platform {

class GoogleAuthorizer {
public:
    static constexpr const char* driveScope = "https://www.googleapis.com/auth/drive";

    // The endpoints from the configuration ("google_authorize_url", "google_token_url"), Google's own
    // by default, with the Drive scope and any free loopback port.
    static OAuthClient::Endpoints endpoints(const std::string& clientId, const std::string& clientSecret);

    GoogleAuthorizer(std::string keychainItem, std::string clientId, std::string clientSecret,
                     OAuthToken token);
    // The authorisation kept in the item; nothing when there is none usable.
    static std::shared_ptr<GoogleAuthorizer> authorizerFromKeychain(const std::string& keychainItem,
                                                                    const std::string& clientId,
                                                                    const std::string& clientSecret);
    static bool removeAuthFromKeychain(const std::string& keychainItem);
    bool saveToKeychain() const;

    // The access token, refreshed first when it ran out; nothing when no refresh is possible.
    std::optional<std::string> accessToken();
    bool refresh();

private:
    const std::string m_keychainItem;
    const std::string m_clientId;
    const std::string m_clientSecret;
    mutable std::mutex m_mutex;
    OAuthToken m_token;
};

}  // namespace platform
