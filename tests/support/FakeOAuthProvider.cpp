/*
 * Runs the authorisation code flow with PKCE on two routes of a given server. The authorise route
 * stores the challenge and a fresh code; token() then trades that code and the matching verifier
 * for an access and a refresh token, and later trades the refresh token for new access tokens.
 * Other fakes ask authorised() whether a request carries the current token. There is one client
 * and one grant at a time: a new authorise request replaces the pending code, and a mutex guards
 * the changing state.
 */
#include "tests/support/FakeOAuthProvider.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace folivan::testing {
namespace {

using nlohmann::json;
using Reply = ServiceFakeServer::Reply;
using Request = ServiceFakeServer::Request;

// RFC 7636's S256: BASE64URL(SHA256(verifier)) without padding.
std::string s256(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    // 32 digest bytes encode to 44 characters, the last of them one '=', and EVP_EncodeBlock adds
    // a NUL, so 48 leaves room. Without the padding the result is 43 characters.
    std::string encoded(48, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, sizeof digest);
    encoded.resize(static_cast<size_t>(length));
    encoded.erase(std::remove(encoded.begin(), encoded.end(), '='), encoded.end());
    std::replace(encoded.begin(), encoded.end(), '+', '-');
    std::replace(encoded.begin(), encoded.end(), '/', '_');
    return encoded;
}

}  // namespace

FakeOAuthProvider::FakeOAuthProvider(ServiceFakeServer& server, std::string clientId,
                                     std::string clientSecret, std::string authorizePath,
                                     std::string tokenPath)
    : m_clientId(std::move(clientId)), m_clientSecret(std::move(clientSecret)) {
    server.route("GET", authorizePath, [this](const Request& request) {
        // A copy, because operator[] inserts missing names; an absent parameter then reads as
        // empty and fails the checks.
        auto query = request.query;
        if (query["client_id"] != m_clientId || query["response_type"] != "code" ||
            query["code_challenge_method"] != "S256" || query["code_challenge"].empty())
            return Reply{ 400, "bad authorisation request" };
        std::lock_guard guard(m_mutex);
        m_challenge = query["code_challenge"];
        m_scope = query["scope"];
        // Numbered after the token request expected next: the first code is "code-1", and
        // exchanging it at once gives "access-1" and "refresh-1".
        m_code = "code-" + std::to_string(m_tokens + 1);
        Reply reply{ 302, "" };
        std::string redirect = query["redirect_uri"];
        reply.headers.emplace_back("Location", redirect + "?code=" + m_code + "&state=" + query["state"]);
        return reply;
    });
    server.route("POST", tokenPath, [this](const Request& request) { return token(request); });
}

Reply FakeOAuthProvider::token(const Request& request) {
    auto form = request.query;
    std::lock_guard guard(m_mutex);
    // Counted before any check, so tokenRequests() includes refused requests and token numbers can
    // skip.
    ++m_tokens;
    if (form["client_id"] != m_clientId || form["client_secret"] != m_clientSecret)
        return Reply{ 401, R"({"error": "invalid_client"})" };
    if (form["grant_type"] == "authorization_code") {
        // The test for an empty code matters because m_code is empty before an authorise request
        // and after a successful exchange; a request without a code would otherwise equal it.
        if (form["code"].empty() || form["code"] != m_code || s256(form["code_verifier"]) != m_challenge)
            return Reply{
                400, R"({"error": "invalid_grant", "error_description": "code verifier does not match"})"
            };
        // A code works once: repeating the exchange gets invalid_grant.
        m_code.clear();
        m_accessToken = "access-" + std::to_string(m_tokens);
        m_refreshToken = "refresh-" + std::to_string(m_tokens);
        return Reply{ 200, json{ { "access_token", m_accessToken },
                                 { "refresh_token", m_refreshToken },
                                 { "expires_in", 14400 },
                                 { "token_type", "bearer" } }
                               .dump() };
    }
    if (form["grant_type"] == "refresh_token" && !m_refuseRefresh &&
        form["refresh_token"] == m_refreshToken && !m_refreshToken.empty()) {
        // Only the access token changes. After "access-1" a refresh gives "access-2", while
        // "refresh-1" stays valid and is left out of the reply.
        m_accessToken = "access-" + std::to_string(m_tokens);
        return Reply{ 200, json{ { "access_token", m_accessToken }, { "expires_in", 14400 } }.dump() };
    }
    return Reply{ 400, R"({"error": "invalid_grant"})" };
}

bool FakeOAuthProvider::authorised(const Request& request) const {
    std::lock_guard guard(m_mutex);
    auto found = request.headers.find("authorization");
    return !m_accessToken.empty() && found != request.headers.end() &&
           found->second == "Bearer " + m_accessToken;
}

void FakeOAuthProvider::expireAccessToken() {
    std::lock_guard guard(m_mutex);
    // Changing the stored value makes the client's token stop matching while the refresh token
    // still works. accessToken() returns the prefixed value until the next grant.
    m_accessToken = "expired-" + m_accessToken;
}

void FakeOAuthProvider::refuseRefresh() {
    std::lock_guard guard(m_mutex);
    m_refuseRefresh = true;
}

std::string FakeOAuthProvider::accessToken() const {
    std::lock_guard guard(m_mutex);
    return m_accessToken;
}

int FakeOAuthProvider::tokenRequests() const {
    std::lock_guard guard(m_mutex);
    return m_tokens;
}

std::string FakeOAuthProvider::lastScope() const {
    std::lock_guard guard(m_mutex);
    return m_scope;
}

}  // namespace folivan::testing
