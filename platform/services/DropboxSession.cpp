/*
 * Keeps one OAuth link to a Dropbox account and supplies its access token. A sign-in started by
 * link waits in m_signIn until the browser's redirect reaches handleOpenURL, which trades the code
 * for a token, saves it in the keychain and drops the sign-in. From then on accessToken answers
 * from the cached token and refreshAccessToken renews it. One non-recursive mutex guards the keys,
 * rules, sign-in and cached token, so a method holding it must not call another that locks it.
 */
#include "platform/services/DropboxSession.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/OAuthClient.h"
#include "platform/ui/Application.h"

namespace platform {

DropboxSession& DropboxSession::shared() {
    // Never deleted, so the session stays usable while other static objects are destroyed at exit.
    static auto* session = new DropboxSession;
    return *session;
}

void DropboxSession::setUp(const std::string& appKey, const std::string& appSecret) {
    std::lock_guard guard(m_mutex);
    m_appKey = appKey;
    m_appSecret = appSecret;
    // Drops only the cached copy; the next use loads the token from the keychain again.
    m_token.reset();
}

// Reads the keys and rules without locking, so the caller must hold m_mutex; locking here would
// deadlock link and refreshAccessToken.
std::unique_ptr<OAuthClient> DropboxSession::makeClient() const {
    OAuthClient::Endpoints endpoints;
    endpoints.authorizeURL = Configuration::address("dropbox_authorize_url", "https://www.dropbox.com/oauth2/authorize");
    endpoints.tokenURL = Configuration::address("dropbox_token_url", "https://api.dropboxapi.com/oauth2/token");
    endpoints.clientId = m_appKey;
    endpoints.clientSecret = m_appSecret;
    // Asks Dropbox for a refresh token as well; handleOpenURL counts a token without one as a
    // failed sign-in.
    endpoints.extraParameters = { { "token_access_type", "offline" } };
    // Dropbox matches the whole redirect address, port included, against the application's settings.
    auto port = Configuration::integer("dropbox_redirect_port");
    // Ports 1 to 65535 are taken as they are; a missing or outside value, such as 70000, becomes
    // 0.
    endpoints.redirectPort = port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : 0;
    endpoints.redirectPortKey = "dropbox_redirect_port";
    endpoints.redirectPath = "/dropbox-auth";
    auto client = std::make_unique<OAuthClient>(std::move(endpoints));
    client->setRules(m_rules);
    return client;
}

bool DropboxSession::isLinked() const {
    // Judged from the keychain, not the cache, and an expired access token still counts as linked.
    auto token = OAuthToken::load(keychainItem);
    return token && !token->refreshToken.empty();
}

void DropboxSession::unlinkAll() {
    std::lock_guard guard(m_mutex);
    m_token.reset();
    m_signIn.reset();
    m_linkEnded = nullptr;
    // Removed under the lock that refreshAccessToken holds to its end, so a refresh under way
    // cannot save the token again afterwards.
    OAuthToken::remove(keychainItem);
}

bool DropboxSession::link(std::function<void(const std::string&)> ended) {
    std::lock_guard guard(m_mutex);
    if (m_appKey.empty()) {
        if (ended) ended("No Dropbox application key is configured.");
        return false;
    }
    m_signIn = makeClient();
    m_linkEnded = ended;
    std::string failure;
    bool started = m_signIn->begin(
        [](const std::string& url) {
            if (auto delegate = Application::shared().delegate())
                delegate->handleOpenURL(Application::shared(), url);
            else
                DropboxSession::shared().handleOpenURL(url);
        },
        [ended](const std::string& error) {
            if (ended) ended(error);
        },
        &failure);
    if (!started) {
        m_signIn.reset();
        if (ended) ended(failure);
    }
    return started;
}

void DropboxSession::cancelLink() {
    std::lock_guard guard(m_mutex);
    if (m_signIn) m_signIn->cancel();
}

bool DropboxSession::handleOpenURL(const std::string& url) {
    std::lock_guard guard(m_mutex);
    // Compares everything before the first "?", or the whole URL when there is none. A URL that
    // does not match leaves the sign-in waiting.
    if (!m_signIn || !m_signIn->pending() || url.substr(0, url.find('?')) != m_signIn->pending()->redirectURI)
        return false;
    auto code = m_signIn->takeCode(url);
    std::string error = localized("The sign-in was refused.");
    bool linked = false;
    if (code) {
        // The refusal text set above stands unless the exchange writes its own.
        if (auto token = m_signIn->exchange(*code, &error); token && !token->refreshToken.empty()) {
            linked = token->save(keychainItem);
            if (linked)
                m_token = token;
            else
                error = localized("The sign-in could not be kept.");
        }
    }
    // The browser has waited for the outcome; the settings screen hears of a failure too.
    m_signIn->answerBrowser(linked, error);
    m_signIn.reset();
    // Posted rather than called, because m_mutex is held here and the function may use the
    // session. On success nothing is posted.
    if (!linked && m_linkEnded) DispatchQueue::main().async([ended = m_linkEnded, error] { ended(error); });
    m_linkEnded = nullptr;
    return true;
}

std::optional<std::string> DropboxSession::accessToken() {
    {
        // The block releases the mutex before refreshAccessToken locks it again.
        std::lock_guard guard(m_mutex);
        if (!m_token) m_token = OAuthToken::load(keychainItem);
        if (!m_token) return std::nullopt;
        if (!m_token->expired() && !m_token->accessToken.empty()) return m_token->accessToken;
    }
    if (!refreshAccessToken()) return std::nullopt;
    std::lock_guard guard(m_mutex);
    return m_token->accessToken;
}

bool DropboxSession::refreshAccessToken() {
    std::lock_guard guard(m_mutex);
    if (!m_token) m_token = OAuthToken::load(keychainItem);
    if (!m_token || m_token->refreshToken.empty()) return false;
    std::string error;
    auto refreshed = makeClient()->refresh(*m_token, &error);
    // A failed refresh leaves the old token in the cache and the keychain.
    if (!refreshed) return false;
    m_token = refreshed;
    m_token->save(keychainItem);
    return true;
}

std::string DropboxSession::apiURL() const {
    return Configuration::address("dropbox_api_url", "https://api.dropboxapi.com");
}

std::string DropboxSession::contentURL() const {
    return Configuration::address("dropbox_content_url", "https://content.dropboxapi.com");
}

RetryingRequest::Rules DropboxSession::rules() const {
    std::lock_guard guard(m_mutex);
    return m_rules;
}

void DropboxSession::setRules(RetryingRequest::Rules rules) {
    std::lock_guard guard(m_mutex);
    m_rules = rules;
}

}  // namespace platform
