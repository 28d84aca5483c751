#pragma once
// An OAuth 2 grant as a service handed it out: the access token, the refresh token and when the access
// token runs out. Kept only as JSON in one keychain item per service, never logged. A plain value.

#include <optional>
#include <string>

namespace platform {

struct OAuthToken {
    std::string accessToken;
    std::string refreshToken;
    // Seconds since 1970; 0 when the service named no end.
    double expiry{ 0 };

    // A token answer of a token endpoint ({"access_token", "refresh_token", "expires_in"}); a refresh
    // answer without a refresh token keeps previous's.
    static std::optional<OAuthToken> fromTokenAnswer(const std::string& json, const OAuthToken& previous);
    bool expired() const;

    static std::optional<OAuthToken> load(const std::string& item);
    bool save(const std::string& item) const;
    static bool remove(const std::string& item);
};

}  // namespace platform
