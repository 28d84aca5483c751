/*
 * Turns token endpoint answers into OAuthToken values and keeps them as JSON in the keychain.
 * expiry is stored as an absolute time, so it still holds when a later run loads it.
 */
#include "platform/services/OAuthToken.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/services/Keychain.h"

namespace platform {
namespace {

// The keychain account under which a service's grant is kept.
constexpr const char* tokenAccount = "oauth2";

// Wall clock time, since a steady clock's reading means nothing after a restart.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<OAuthToken> OAuthToken::fromTokenAnswer(const std::string& json, const OAuthToken& previous) {
    auto answer = nlohmann::json::parse(json, nullptr, false);
    if (!answer.is_object() || !answer.contains("access_token") || !answer["access_token"].is_string())
        return std::nullopt;
    // Starting from previous keeps its refresh token unless the answer brings a new one.
    OAuthToken token = previous;
    token.accessToken = answer["access_token"].get<std::string>();
    if (answer.contains("refresh_token") && answer["refresh_token"].is_string())
        token.refreshToken = answer["refresh_token"].get<std::string>();
    // The service gives a duration: at time 1000 an expires_in of 3600 is stored as 4600. Without
    // a number the old expiry is replaced by 0, not kept.
    token.expiry = answer.contains("expires_in") && answer["expires_in"].is_number()
                       ? now() + answer["expires_in"].get<double>()
                       : 0;
    return token;
}

// Counts as expired 60 seconds early, so a request does not set out with a token about to lapse:
// 4600 is over after 4540.
bool OAuthToken::expired() const { return expiry > 0 && now() > expiry - 60; }

std::optional<OAuthToken> OAuthToken::load(const std::string& item) {
    auto stored = Keychain::get(item, tokenAccount);
    if (!stored) return std::nullopt;
    auto json = nlohmann::json::parse(*stored, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    OAuthToken token;
    token.accessToken = json.value("access_token", "");
    token.refreshToken = json.value("refresh_token", "");
    token.expiry = json.value("expiry", 0.0);
    // A refresh token alone is enough, as it can fetch a new access token.
    if (token.accessToken.empty() && token.refreshToken.empty()) return std::nullopt;
    return token;
}

bool OAuthToken::save(const std::string& item) const {
    nlohmann::json json{ { "access_token", accessToken },
                         { "refresh_token", refreshToken },
                         { "expiry", expiry } };
    return Keychain::set(item, tokenAccount, json.dump());
}

bool OAuthToken::remove(const std::string& item) { return Keychain::remove(item, tokenAccount); }

}  // namespace platform
