/*
 * Signs a user in to Evernote with OAuth 1.0a and keeps the resulting authorisation in the
 * keychain. authenticate starts a local listener, fetches a temporary token in the background and
 * opens the approval page; handBack checks what the browser returns and exchanges it for the
 * account's token. Each sign-in has an attempt number, which background work and listener
 * callbacks carry and compare with m_pending under the mutex, so late results of an ended sign-in
 * are dropped. finish takes m_pending away and reports the outcome. The mutex is not recursive, so
 * finish and baseURL must be called without it.
 */
#include "platform/services/EvernoteSession.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RetryingRequest.h"
#include "platform/services/Keychain.h"
#include "platform/services/Launcher.h"
#include "platform/services/LoopbackRedirectListener.h"
#include "platform/services/OAuthClient.h"

namespace platform {
namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The keychain account under which the authorisation is kept.
constexpr const char* account = "authorization";
// Used both for the listener and for the callback address sent to Evernote; the two must agree.
constexpr const char* callbackPath = "/evernote-auth";
// Seconds the listener waits for the user to approve in the browser.
constexpr double approvalTime = 300;
// Seconds for each request; a full sign-in makes two, one for the temporary token and one for the
// exchange.
constexpr double requestTimeout = 30;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// RFC 5849 3.4.1.2: scheme and host in lower case, the default port left out, no query.
std::string baseStringURI(const std::string& url) {
    size_t schemeEnd = url.find("://");
    // Without a scheme there is no host to normalise, so only the query is cut off.
    if (schemeEnd == std::string::npos) return url.substr(0, url.find('?'));
    std::string scheme = lowered(url.substr(0, schemeEnd));
    size_t authorityStart = schemeEnd + 3;
    size_t pathStart = url.find_first_of("/?#", authorityStart);
    // With no path, pathStart is npos and the huge length simply runs to the end of the text.
    std::string authority = lowered(url.substr(authorityStart, pathStart - authorityStart));
    std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    // A query directly after the host leaves nothing once it is cut, and the signature needs at
    // least "/".
    if (path.empty()) path = "/";
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        // Under https, "Notes:443" ends up as "notes", while "Notes:8080" keeps its port as
        // "notes:8080".
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
            authority.erase(colon);
    }
    return scheme + "://" + authority + path;
}

// Gives the first match, and an empty text when the name is absent, so callers treat missing and
// empty alike.
std::string value(const Parameters& parameters, const std::string& name) {
    for (const auto& [key, found] : parameters)
        if (key == name) return found;
    return {};
}

}  // namespace

// The state of one sign-in. It owns the listener, whose callbacks hold only the attempt number, so
// there is no ownership cycle. The temporary token and secret stay empty until the service's first
// answer.
struct EvernoteSession::Pending {
    std::uint64_t attempt{ 0 };
    std::function<void(const std::string&)> completion;
    std::unique_ptr<LoopbackRedirectListener> listener;
    std::string temporaryToken;
    std::string temporarySecret;
};

EvernoteSession& EvernoteSession::shared() {
    static auto* session = new EvernoteSession;
    return *session;
}

void EvernoteSession::setUp(const std::string& host, const std::string& consumerKey,
                            const std::string& consumerSecret) {
    std::lock_guard guard(m_mutex);
    // Trailing slashes go, because paths such as "/oauth" are appended with their own slash.
    m_host = host;
    while (!m_host.empty() && m_host.back() == '/') m_host.pop_back();
    m_consumerKey = consumerKey;
    m_consumerSecret = consumerSecret;
}

std::string EvernoteSession::baseURL() const {
    std::lock_guard guard(m_mutex);
    // Only a bare name gets https; a scheme that was given is kept, and authenticate checks the
    // result with allowedURL.
    return m_host.find("://") == std::string::npos ? "https://" + m_host : m_host;
}

// Builds the text to sign from the upper-case method, the normalised address and the sorted
// parameters, then returns its HMAC-SHA1 in base64, or an empty text when the HMAC fails.
std::string EvernoteSession::signature(const std::string& method, const std::string& url,
                                       const Parameters& parameters, const std::string& consumerSecret,
                                       const std::string& tokenSecret) {
    Parameters all = queryParameters(url);
    all.insert(all.end(), parameters.begin(), parameters.end());
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [name, text] : all) {
        // The signature cannot cover itself, and the OAuth rules leave realm out.
        if (name == "oauth_signature" || name == "realm") continue;
        encoded.emplace_back(percentEncoded(name), percentEncoded(text));
    }
    // Sorted after encoding, as the standard orders the encoded forms, by name and then by value:
    // a=2, b=1, a=1 becomes a=1&a=2&b=1.
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, text] : encoded) {
        if (!normalized.empty()) normalized += '&';
        normalized += name + '=' + text;
    }
    std::string upper = method;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The parameter text is encoded a second time, so its own "&" and "=" cannot be confused with
    // the two "&" that separate the three parts.
    std::string base = upper + '&' + percentEncoded(baseStringURI(url)) + '&' + percentEncoded(normalized);
    // The "&" stays even when there is no token secret, as in the request for the temporary token.
    std::string key = percentEncoded(consumerSecret) + '&' + percentEncoded(tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &length))
        return {};
    // Base64 turns every 3 bytes, or a remainder, into 4 characters: the 20 bytes of SHA-1 give 4
    // * (22 / 3) = 28. EVP_EncodeBlock also writes a closing zero, which lands on the string's own
    // terminator.
    std::string text(4 * ((length + 2) / 3), '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest, static_cast<int>(length));
    text.resize(static_cast<size_t>(std::max(written, 0)));
    return text;
}

// Adds the oauth_ parameters and then the signature over all of them. The signature names GET, so
// the result fits no other method.
Parameters EvernoteSession::signedParameters(const std::string& url, Parameters parameters,
                                             const std::string& tokenSecret) const {
    std::string consumerKey, consumerSecret;
    {
        // Both keys are copied under one lock, so a concurrent setUp cannot mix an old key with a
        // new secret.
        std::lock_guard guard(m_mutex);
        consumerKey = m_consumerKey;
        consumerSecret = m_consumerSecret;
    }
    parameters.emplace_back("oauth_consumer_key", consumerKey);
    parameters.emplace_back("oauth_nonce", OAuthClient::randomToken());
    parameters.emplace_back("oauth_signature_method", "HMAC-SHA1");
    parameters.emplace_back("oauth_timestamp",
                            std::to_string(static_cast<long long>(Date::now().timeIntervalSince1970())));
    parameters.emplace_back("oauth_version", "1.0");
    // The signature is computed before emplace_back adds it, so it covers exactly the parameters
    // collected so far.
    parameters.emplace_back("oauth_signature",
                            signature("GET", url, parameters, consumerSecret, tokenSecret));
    return parameters;
}

// Serves both steps of the sign-in and blocks until the service answers. error must not be null;
// it is written only when nothing is returned.
std::optional<Parameters> EvernoteSession::requestToken(Parameters parameters, const std::string& tokenSecret,
                                                        std::string* error) const {
    const std::string url = baseURL() + "/oauth";
    HttpRequest request;
    // Signed against the address without a query, then sent as the query; adding a parameter after
    // signing would invalidate the signature.
    request.url = url + '?' + formEncoded(signedParameters(url, std::move(parameters), tokenSecret));
    request.timeout = requestTimeout;
    request.maxBodySize = 64 * 1024;
    HttpResponse response = HttpClient::perform(request);
    if (response.failed()) {
        *error = response.errorDescription;
        return std::nullopt;
    }
    if (response.status != 200) {
        *error = localized("Evernote refused the sign-in.");
        return std::nullopt;
    }
    // The body is form-encoded like a query, so a leading "?" lets queryParameters read it.
    return queryParameters("?" + response.text());
}

void EvernoteSession::authenticate(std::function<void(const std::string& error)> completion) {
    auto fail = [&completion](const std::string& error) {
        DispatchQueue::main().async([completion, error] {
            if (completion) completion(error);
        });
    };
    // Read before the lock below, since baseURL takes the same mutex.
    std::string base = baseURL();
    {
        std::lock_guard guard(m_mutex);
        if (m_consumerKey.empty() || m_consumerSecret.empty())
            return fail(localized("No Evernote consumer secret is configured."));
    }
    if (!RetryingRequest::allowedURL(base))
        return fail(localized("The Evernote address is not a secure one."));
    // Only one sign-in is kept at a time; an earlier one is ended as cancelled before the new
    // number is given out.
    cancelAuthentication();

    auto pending = std::make_shared<Pending>();
    pending->completion = std::move(completion);
    std::string state = OAuthClient::randomToken();
    std::uint64_t attempt;
    {
        std::lock_guard guard(m_mutex);
        // Numbers start at 1, which leaves 0 free to mean no sign-in in cancelAuthentication.
        attempt = pending->attempt = ++m_attempts;
    }
    pending->listener = std::make_unique<LoopbackRedirectListener>(
        callbackPath, state, [attempt](const std::string& url) { shared().handBack(attempt, url); },
        [attempt](const std::string& why) {
            // Only the exact reason "timed out" counts as a timeout; any other is shown as a
            // cancellation.
            shared().finish(attempt, why == "timed out" ? localized("The sign-in timed out.")
                                                        : localized("The sign-in was cancelled."));
        });
    int port = pending->listener->start(0, approvalTime);
    if (port == 0) {
        pending->listener.reset();
        return fail(localized("The sign-in could not listen for the browser."));
    }
    {
        std::lock_guard guard(m_mutex);
        m_pending = pending;
    }
    // Can be built only once the listener runs, because it contains the listener's port. It also
    // carries the state given to the listener.
    std::string callback = "http://127.0.0.1:" + std::to_string(port) + callbackPath + "?state=" + state;
    // Run in the background because requestToken blocks. Capturing this is sound, as the shared
    // session is never deleted.
    DispatchQueue::global().async([this, attempt, callback, base] {
        std::string error;
        auto answer = requestToken({ { "oauth_callback", callback } }, {}, &error);
        std::string token = answer ? value(*answer, "oauth_token") : std::string();
        // Without an answer, error holds the reason from requestToken; an answer without a token
        // is treated as a refusal.
        if (token.empty())
            return finish(attempt, answer ? localized("Evernote refused the sign-in.") : error);
        {
            std::lock_guard guard(m_mutex);
            // The sign-in may have been cancelled or replaced during the request; then the browser
            // is not opened.
            if (!m_pending || m_pending->attempt != attempt) return;
            // Stored before the browser opens, since handBack compares the returned token with it.
            m_pending->temporaryToken = token;
            m_pending->temporarySecret = value(*answer, "oauth_token_secret");
        }
        if (!Launcher::open(base + "/OAuth.action?oauth_token=" + percentEncoded(token)))
            finish(attempt, localized("The browser could not be opened."));
    });
}

void EvernoteSession::handBack(std::uint64_t attempt, const std::string& url) {
    Parameters handed = queryParameters(url);
    // Missing values come back empty. The empty test below matters, because temporaryToken is also
    // empty until the service has answered and the two would match.
    std::string token = value(handed, "oauth_token"), verifier = value(handed, "oauth_verifier");
    std::string secret;
    {
        std::lock_guard guard(m_mutex);
        if (!m_pending || m_pending->attempt != attempt) return;
        // Only the token this sign-in asked for may come back: anything else was not approved for us.
        if (token.empty() || token != m_pending->temporaryToken || verifier.empty()) {
            // The emptied token carries the refusal out of the block, as finish needs the mutex
            // held here.
            token.clear();
        }
        // The exchange must be signed with the temporary secret as well as the consumer secret.
        secret = m_pending->temporarySecret;
    }
    if (token.empty()) return finish(attempt, localized("Evernote refused the sign-in."));
    DispatchQueue::global().async([this, attempt, token, verifier, secret] {
        std::string error;
        auto answer =
            requestToken({ { "oauth_token", token }, { "oauth_verifier", verifier } }, secret, &error);
        if (!answer) return finish(attempt, error);
        Authorization authorization;
        // The same name now holds the account's lasting token, not the temporary one.
        authorization.authenticationToken = value(*answer, "oauth_token");
        authorization.noteStoreURL = value(*answer, "edam_noteStoreUrl");
        // A missing value becomes 0, which authorization reads as no end.
        authorization.expires = std::atoll(value(*answer, "edam_expires").c_str());
        if (authorization.authenticationToken.empty() || authorization.noteStoreURL.empty())
            return finish(attempt, localized("Evernote refused the sign-in."));
        bool stored = false;
        {
            // Checked and kept under one lock, so a sign-out either stops this account or removes it.
            std::lock_guard guard(m_mutex);
            // Signed out or started again meanwhile: this account is no longer wanted.
            if (!m_pending || m_pending->attempt != attempt) return;
            // storeAuthorization takes no lock itself, so it can be called with the mutex held.
            stored = storeAuthorization(authorization);
        }
        if (!stored) return finish(attempt, localized("The sign-in could not be kept in the keychain."));
        finish(attempt, {});
    });
}

// Ends the sign-in with this number; an empty error means success. Whoever moves m_pending out
// first reports the outcome, and later calls for the same attempt return at once, so the
// completion is posted at most once.
void EvernoteSession::finish(std::uint64_t attempt, const std::string& error) {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard guard(m_mutex);
        if (!m_pending || m_pending->attempt != attempt) return;
        // Moved out under the lock, so answering the browser and dropping the listener happen
        // without holding it.
        pending = std::move(m_pending);
    }
    // The browser's page waited for this: it now says how the sign-in ended.
    if (pending->listener) pending->listener->answer(error.empty(), error);
    pending->listener.reset();
    DispatchQueue::main().async([completion = std::move(pending->completion), error] {
        if (completion) completion(error);
    });
}

void EvernoteSession::cancelAuthentication() {
    std::uint64_t attempt = 0;
    {
        std::lock_guard guard(m_mutex);
        if (m_pending) attempt = m_pending->attempt;
    }
    // The mutex is free between the two steps; if the sign-in ended or was replaced meanwhile,
    // finish finds another number and does nothing.
    if (attempt) finish(attempt, localized("The sign-in was cancelled."));
}

// The key names and the integer expiry must match what authorization reads back.
bool EvernoteSession::storeAuthorization(const Authorization& authorization) {
    nlohmann::json stored{ { "authenticationToken", authorization.authenticationToken },
                           { "noteStoreUrl", authorization.noteStoreURL },
                           { "expires", authorization.expires } };
    return Keychain::set(keychainItem, account, stored.dump());
}

std::optional<EvernoteSession::Authorization> EvernoteSession::authorization() const {
    auto stored = Keychain::get(keychainItem, account);
    if (!stored) return std::nullopt;
    // With exceptions turned off, damaged text yields a value that is not an object, so it reads
    // as signed out instead of throwing.
    auto json = nlohmann::json::parse(*stored, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Authorization authorization;
    auto text = [&json](const char* key) {
        auto found = json.find(key);
        // The type is checked first, because get throws on a value that is not a string.
        return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    authorization.authenticationToken = text("authenticationToken");
    authorization.noteStoreURL = text("noteStoreUrl");
    // A missing or non-integer expiry keeps the default 0, meaning no end.
    if (auto expires = json.find("expires"); expires != json.end() && expires->is_number_integer())
        authorization.expires = expires->get<std::int64_t>();
    if (authorization.authenticationToken.empty() || authorization.noteStoreURL.empty()) return std::nullopt;
    // Seconds become milliseconds to match expires. At 1000 s now is 1000000, so an expiry of
    // 1000000 has run out and 1000001 has not.
    auto now = static_cast<std::int64_t>(Date::now().timeIntervalSince1970() * 1000);
    if (authorization.expires != 0 && authorization.expires <= now) return std::nullopt;
    return authorization;
}

bool EvernoteSession::isAuthenticated() const { return authorization().has_value(); }

void EvernoteSession::logout() {
    // Cancelled before the removal: an exchange under way then finds its attempt gone and stores
    // nothing. In the reverse order it could store the account again after the item was removed.
    cancelAuthentication();
    Keychain::remove(keychainItem, account);
}

}  // namespace platform
