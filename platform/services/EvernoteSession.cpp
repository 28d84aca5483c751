#include "platform/services/EvernoteSession.h"

namespace platform {

EvernoteSession& EvernoteSession::shared() {
    static auto* session = new EvernoteSession;
    return *session;
}

void EvernoteSession::setUp(const std::string& host, const std::string& consumerKey,
                            const std::string& consumerSecret) {
    std::lock_guard guard(m_mutex);
    m_host = host;
    m_consumerKey = consumerKey;
    m_consumerSecret = consumerSecret;
}

bool EvernoteSession::isAuthenticated() const {
    std::lock_guard guard(m_mutex);
    return m_authenticated;
}

void EvernoteSession::setAuthenticated(bool authenticated) {
    std::lock_guard guard(m_mutex);
    m_authenticated = authenticated;
}

}  // namespace platform
