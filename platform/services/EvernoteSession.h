#pragma once
// The Evernote client's shared session: made at launch with the service host, the consumer key and the
// consumer secret (from the configuration, never logged). Signing in is OAuth 1.0a with HMAC-SHA1: a
// temporary token from the host's "/oauth", the user's approval in the browser, the hand-back on a
// listener on 127.0.0.1, and the exchange for the account's authentication token and note-store address,
// which are kept only in the keychain item "Evernote". Signed in = that item is there and has not run
// out. Safe from any thread; the sign-in starts on the main thread and completes there.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class LoopbackRedirectListener;

class EvernoteSession {
public:
    static constexpr const char* keychainItem = "Evernote";

    // What the sign-in obtained for one account.
    struct Authorization {
        std::string authenticationToken;
        std::string noteStoreURL;
        // Milliseconds since 1970 when the token runs out; 0 when the service named no end.
        std::int64_t expires{ 0 };
    };

    static EvernoteSession& shared();

    // host is "https://name" or a bare name (https is meant); tests give "http://127.0.0.1:port".
    void setUp(const std::string& host, const std::string& consumerKey, const std::string& consumerSecret);
    std::string baseURL() const;

    bool isAuthenticated() const;
    // The stored authorisation, when one is stored and has not run out.
    std::optional<Authorization> authorization() const;
    bool storeAuthorization(const Authorization& authorization);
    // Forgets the account: removes the keychain item and any sign-in under way.
    void logout();

    // Opens the browser on the service's approval page (main thread). completion runs on the main queue
    // once, whatever the outcome: an empty text when the account is signed in, else why not.
    void authenticate(std::function<void(const std::string& error)> completion);
    void cancelAuthentication();

    // The OAuth 1.0a signature (RFC 5849, HMAC-SHA1, base64) of a request: its method, its address (any
    // query in it is signed too) and the oauth_ and other parameters, keyed by both secrets.
    static std::string signature(const std::string& method, const std::string& url,
                                 const std::vector<std::pair<std::string, std::string>>& parameters,
                                 const std::string& consumerSecret, const std::string& tokenSecret);

private:
    struct Pending;
    EvernoteSession() = default;
    std::vector<std::pair<std::string, std::string>> signedParameters(
        const std::string& url, std::vector<std::pair<std::string, std::string>> parameters,
        const std::string& tokenSecret) const;
    std::optional<std::vector<std::pair<std::string, std::string>>> requestToken(
        std::vector<std::pair<std::string, std::string>> parameters, const std::string& tokenSecret,
        std::string* error) const;
    void handBack(std::uint64_t attempt, const std::string& url);
    void finish(std::uint64_t attempt, const std::string& error);

    mutable std::mutex m_mutex;
    std::string m_host;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::shared_ptr<Pending> m_pending;
    std::uint64_t m_attempts{ 0 };
};

}  // namespace platform
