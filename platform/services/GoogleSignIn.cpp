/*
 * Runs a sign-in from the opened browser to a stored grant. The client calls back with the
 * redirect URL, whose code is exchanged for a token, saved, and wrapped in an authorizer. Success,
 * refusal and a failed start all end in finish, which gives the completion away once.
 */
#include "platform/services/GoogleSignIn.h"

#include "platform/foundation/Bundle.h"

namespace platform {

GoogleSignIn::GoogleSignIn(std::string keychainItem, std::string clientId, std::string clientSecret)
    : m_keychainItem(std::move(keychainItem)),
      m_clientId(std::move(clientId)),
      m_clientSecret(std::move(clientSecret)),
      m_client(GoogleAuthorizer::endpoints(m_clientId, m_clientSecret)) {}

bool GoogleSignIn::start(Completion completion) {
    m_completion = std::move(completion);
    // Google would only show its own error page for a request without a client.
    if (m_clientId.empty()) {
        finish(nullptr, localized("No Google client id is configured."));
        return false;
    }
    // Expires with this object, so a callback that comes later returns before it touches a member.
    std::weak_ptr<bool> alive = m_alive;
    std::string failure;
    bool started = m_client.begin(
        [this, alive](const std::string& url) {
            if (alive.expired()) return;
            auto code = m_client.takeCode(url);
            std::string error = localized("The sign-in was refused.");
            auto token = code ? m_client.exchange(*code, &error) : std::nullopt;
            auto failed = [this](const std::string& why) {
                m_client.answerBrowser(false, why);
                finish(nullptr, why);
            };
            // A grant without a refresh token fails here, since authorizerFromKeychain would not
            // accept it later.
            if (!token || token->refreshToken.empty()) return failed(error);
            auto authorizer =
                std::make_shared<GoogleAuthorizer>(m_keychainItem, m_clientId, m_clientSecret, *token);
            // Saved before the browser is answered, so the page does not report success for a
            // grant that was not kept.
            if (!authorizer->saveToKeychain()) return failed(localized("The sign-in could not be kept."));
            m_client.answerBrowser(true, {});
            finish(authorizer, {});
        },
        [this, alive](const std::string& error) {
            if (!alive.expired()) finish(nullptr, error);
        },
        &failure);
    if (!started) finish(nullptr, failure);
    return started;
}

void GoogleSignIn::cancel() { m_client.cancel(); }

void GoogleSignIn::finish(std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& error) {
    // Emptied before the call, so a second finish does nothing and a completion set by a new start
    // is not overwritten.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) completion(std::move(authorizer), error);
}

}  // namespace platform
