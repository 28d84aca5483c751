/*
 * Takes one sign-in at a time from browser to token. begin makes a fresh state and verifier,
 * starts the loopback listener and sends the browser to the authorisation address; takeCode then
 * checks the hand-back and yields its code, exchange trades that for a token, and answerBrowser
 * shows the outcome and drops the listener. m_pending links these steps and is cleared by exchange
 * or by a refused hand-back, so takeCode has to come before exchange. refresh needs no pending
 * sign-in and shares requestToken with exchange.
 */
#include "platform/services/OAuthClient.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/services/Launcher.h"
#include "platform/services/LoopbackRedirectListener.h"

namespace platform {
namespace {

// Base64 turns every started group of 3 bytes into 4 characters, so 32 bytes give 44, the last of
// them padding, and 43 remain after the trim. EVP_EncodeBlock also writes a closing zero byte,
// which falls on the string's own terminator.
std::string base64url(const unsigned char* bytes, size_t length) {
    std::string encoded(4 * ((length + 2) / 3), '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes, static_cast<int>(length));
    encoded.resize(static_cast<size_t>(written));
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    for (char& c : encoded) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return encoded;
}

// The plus signs become spaces before the percent escapes are undone, so an escaped plus survives:
// "a+b%2Bc" gives "a b+c". In the other order both would end as spaces.
std::string decoded(const std::string& text) {
    std::string plus = text;
    for (char& c : plus)
        if (c == '+') c = ' ';
    int length = 0;
    char* bytes = curl_easy_unescape(nullptr, plus.c_str(), static_cast<int>(plus.size()), &length);
    if (!bytes) return {};
    // Built with the length, since an unescaped "%00" would otherwise cut the text short.
    std::string result(bytes, static_cast<size_t>(length));
    curl_free(bytes);
    return result;
}

}  // namespace

std::string percentEncoded(const std::string& text) {
    char* bytes = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    if (!bytes) return {};
    std::string result(bytes);
    curl_free(bytes);
    return result;
}

// Keeps the fields' order and their duplicates; an empty value still gets its equals sign. The
// fields a = "x y" and b = "" give "a=x%20y&b=".
std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string form;
    for (const auto& [name, value] : fields) {
        if (!form.empty()) form += '&';
        form += percentEncoded(name) + '=' + percentEncoded(value);
    }
    return form;
}

std::vector<std::pair<std::string, std::string>> queryParameters(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> parameters;
    size_t question = url.find('?');
    if (question == std::string::npos) return parameters;
    // Without a '#' the find gives npos, and substr clips the huge count to the end of the text.
    // "/cb?state=s&code=c#x" leaves "state=s&code=c".
    std::string query = url.substr(question + 1, url.find('#', question) - question - 1);
    size_t start = 0;
    while (start < query.size()) {
        size_t end = std::min(query.find('&', start), query.size());
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        // Split at the first '=', so "a=b=c" has the value "b=c"; a piece without one is dropped.
        if (equals != std::string::npos)
            parameters.emplace_back(decoded(pair.substr(0, equals)), decoded(pair.substr(equals + 1)));
        start = end + 1;
    }
    return parameters;
}

OAuthClient::OAuthClient(Endpoints endpoints) : m_endpoints(std::move(endpoints)) {}

// Defined here because the header only declares LoopbackRedirectListener, and the unique_ptr needs
// the whole type to delete it.
OAuthClient::~OAuthClient() = default;

// Empty when the random generator fails, which begin treats as a reason not to start.
std::string OAuthClient::randomToken() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    return base64url(bytes, sizeof bytes);
}

// Hashes the verifier's characters as they are sent later, not the 32 bytes behind them; the token
// endpoint repeats this sum to match the two.
std::string OAuthClient::challengeFor(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url(digest, sizeof digest);
}

bool OAuthClient::begin(std::function<void(const std::string&)> redirected,
                        std::function<void(const std::string&)> ended, std::string* failure) {
    auto fail = [failure](const std::string& reason) {
        if (failure) *failure = reason;
        return false;
    };
    // An earlier listener is told to stop first, since a fixed redirectPort would be wanted by
    // both.
    cancel();
    Pending pending{ randomToken(), randomToken(), {} };
    if (pending.state.empty() || pending.verifier.empty())
        return fail(localized("The sign-in could not be started."));
    auto listener = std::make_unique<LoopbackRedirectListener>(m_endpoints.redirectPath, pending.state,
                                                               std::move(redirected), std::move(ended));
    std::string listenFailure;
    // With redirectPort 0 the port is known only once the listener runs, so the redirect address
    // cannot be built before this. A result of 0 means it did not start.
    int port = listener->start(m_endpoints.redirectPort, m_endpoints.listenTime, &listenFailure);
    if (port == 0) {
        if (m_endpoints.redirectPort == 0)
            return fail(format(localized("The sign-in cannot listen on 127.0.0.1: %@."), listenFailure));
        return fail(
            format(localized("The sign-in cannot listen on port %d (\"%@\" in the configuration): %@."),
                   m_endpoints.redirectPort, m_endpoints.redirectPortKey, listenFailure));
    }
    // Kept as one exact string because it is used three times: sent to the browser, compared in
    // takeCode and repeated in exchange, where the service expects the same text.
    pending.redirectURI = "http://127.0.0.1:" + std::to_string(port) + m_endpoints.redirectPath;
    std::vector<std::pair<std::string, std::string>> parameters{ { "response_type", "code" },
                                                                 { "client_id", m_endpoints.clientId },
                                                                 { "redirect_uri", pending.redirectURI },
                                                                 { "state", pending.state },
                                                                 { "code_challenge",
                                                                   challengeFor(pending.verifier) },
                                                                 { "code_challenge_method", "S256" } };
    if (!m_endpoints.scope.empty()) parameters.emplace_back("scope", m_endpoints.scope);
    parameters.insert(parameters.end(), m_endpoints.extraParameters.begin(),
                      m_endpoints.extraParameters.end());
    // An authorizeURL that already has a query is extended with '&' instead of a second '?'.
    std::string address = m_endpoints.authorizeURL +
                          (m_endpoints.authorizeURL.find('?') == std::string::npos ? "?" : "&") +
                          formEncoded(parameters);
    // Both are in place before the browser opens, so that a quick hand-back finds them; the
    // failure branch below takes them away again.
    m_pending = pending;
    m_listener = std::move(listener);
    if (!RetryingRequest::allowedURL(m_endpoints.authorizeURL) || !Launcher::open(address)) {
        m_listener.reset();
        m_pending.reset();
        return fail(localized("The browser could not be opened."));
    }
    return true;
}

// Only the listener is told; m_pending and m_listener keep their values.
void OAuthClient::cancel() {
    if (m_listener) m_listener->cancel();
}

std::optional<std::string> OAuthClient::takeCode(const std::string& url) {
    // An address that is not this sign-in's is ignored, and the pending sign-in stays usable.
    if (!m_pending || url.substr(0, url.find('?')) != m_pending->redirectURI) return std::nullopt;
    std::string state, code;
    // A repeated name keeps its last value. A service's refusal carries no code, so it fails the
    // check below like a wrong state does.
    for (const auto& [name, value] : queryParameters(url)) {
        if (name == "state") state = value;
        if (name == "code") code = value;
    }
    // The verifier stays for the exchange, which uses it up.
    if (state != m_pending->state || code.empty()) {
        m_pending.reset();
        answerBrowser(false, localized("The sign-in was refused."));
        return std::nullopt;
    }
    return code;
}

// Works once per listener: the reset makes a second call do nothing.
void OAuthClient::answerBrowser(bool signedIn, const std::string& reason) {
    if (!m_listener) return;
    m_listener->answer(signedIn, reason);
    m_listener.reset();
}

std::optional<OAuthToken> OAuthClient::exchange(const std::string& code, std::string* error) {
    if (!m_pending) return std::nullopt;
    Pending pending = *m_pending;
    // Cleared before the request, so the verifier serves one attempt even if that fails; another
    // call returns nothing and leaves error untouched.
    m_pending.reset();
    return requestToken(formEncoded({ { "grant_type", "authorization_code" },
                                      { "code", code },
                                      { "redirect_uri", pending.redirectURI },
                                      { "code_verifier", pending.verifier },
                                      { "client_id", m_endpoints.clientId },
                                      { "client_secret", m_endpoints.clientSecret } }),
                        {}, error);
}

// Passes the old token on as previous, so its refresh token outlives an answer that names none.
// Without a refresh token nothing is sent and error is not set.
std::optional<OAuthToken> OAuthClient::refresh(const OAuthToken& token, std::string* error) {
    if (token.refreshToken.empty()) return std::nullopt;
    return requestToken(formEncoded({ { "grant_type", "refresh_token" },
                                      { "refresh_token", token.refreshToken },
                                      { "client_id", m_endpoints.clientId },
                                      { "client_secret", m_endpoints.clientSecret } }),
                        token, error);
}

std::optional<OAuthToken> OAuthClient::requestToken(const std::string& form, const OAuthToken& previous,
                                                    std::string* error) {
    HttpResponse response = RetryingRequest::perform(
        [&] {
            HttpRequest request;
            request.method = "POST";
            request.url = m_endpoints.tokenURL;
            request.body = form;
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
            return request;
        },
        m_rules);
    std::optional<OAuthToken> token;
    if (response.succeeded()) token = OAuthToken::fromTokenAnswer(response.text(), previous);
    if (!token && error) {
        // Parsing without exceptions turns a malformed body into a value that is no object, which
        // ends at the general text. The response's own failure comes first, then the service's
        // error_description.
        auto answer = nlohmann::json::parse(response.text(), nullptr, false);
        if (response.failed())
            *error = response.errorDescription;
        else if (answer.is_object() && answer.contains("error_description") &&
                 answer["error_description"].is_string())
            *error = answer["error_description"].get<std::string>();
        else
            *error = localized("The sign-in was refused.");
    }
    return token;
}

}  // namespace platform
