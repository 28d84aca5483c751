/*
 * Holds one Google grant and gives out its access token, asking the token endpoint for a new one
 * when the held token has expired or is empty. A grant comes in through the constructor or is
 * loaded from the keychain item, and each successful refresh is saved to that same item. The item
 * name and client values are const, so the token is the one piece of state the mutex guards.
 */
#include "platform/services/GoogleAuthorizer.h"

#include "platform/foundation/Configuration.h"

namespace platform {

OAuthClient::Endpoints GoogleAuthorizer::endpoints(const std::string& clientId,
                                                   const std::string& clientSecret) {
    OAuthClient::Endpoints endpoints;
    // An empty configuration value counts as unset, so a blank entry gives the default URL rather
    // than an empty one.
    auto configured = [](const std::string& key, const std::string& fallback) {
        std::string value = Configuration::string(key);
        return value.empty() ? fallback : value;
    };
    endpoints.authorizeURL =
        configured("google_authorize_url", "https://accounts.google.com/o/oauth2/v2/auth");
    endpoints.tokenURL = configured("google_token_url", "https://oauth2.googleapis.com/token");
    endpoints.clientId = clientId;
    endpoints.clientSecret = clientSecret;
    endpoints.scope = driveScope;
    // Google takes the hand-back on any loopback port.
    endpoints.redirectPort = 0;
    endpoints.redirectPath = "/google-auth";
    return endpoints;
}

GoogleAuthorizer::GoogleAuthorizer(std::string keychainItem, std::string clientId, std::string clientSecret,
                                   OAuthToken token)
    : m_keychainItem(std::move(keychainItem)),
      m_clientId(std::move(clientId)),
      m_clientSecret(std::move(clientSecret)),
      m_token(std::move(token)) {}

std::shared_ptr<GoogleAuthorizer> GoogleAuthorizer::authorizerFromKeychain(const std::string& keychainItem,
                                                                           const std::string& clientId,
                                                                           const std::string& clientSecret) {
    auto token = OAuthToken::load(keychainItem);
    // A grant without a refresh token could not be renewed once its access token runs out, so it
    // counts as no authorisation.
    if (!token || token->refreshToken.empty()) return nullptr;
    return std::make_shared<GoogleAuthorizer>(keychainItem, clientId, clientSecret, *token);
}

bool GoogleAuthorizer::removeAuthFromKeychain(const std::string& keychainItem) {
    return OAuthToken::remove(keychainItem);
}

bool GoogleAuthorizer::saveToKeychain() const {
    std::lock_guard guard(m_mutex);
    return m_token.save(m_keychainItem);
}

std::optional<std::string> GoogleAuthorizer::accessToken() {
    {
        // This lock ends with its block because refresh takes the same mutex, which is not
        // recursive; calling it with the lock held would deadlock.
        std::lock_guard guard(m_mutex);
        if (!m_token.expired() && !m_token.accessToken.empty()) return m_token.accessToken;
    }
    if (!refresh()) return std::nullopt;
    std::lock_guard guard(m_mutex);
    return m_token.accessToken;
}

bool GoogleAuthorizer::refresh() {
    std::lock_guard guard(m_mutex);
    std::string error;
    // The lock stays held during the request, so other callers wait and then see the new token
    // whole.
    auto refreshed = OAuthClient(endpoints(m_clientId, m_clientSecret)).refresh(m_token, &error);
    if (!refreshed) return false;
    m_token = *refreshed;
    // The result reports that a new token is held in memory; it does not depend on this save.
    m_token.save(m_keychainItem);
    return true;
}

}  // namespace platform
