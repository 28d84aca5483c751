#include "platform/services/DropboxSession.h"

namespace platform {

DropboxSession& DropboxSession::shared() {
    static auto* session = new DropboxSession;
    return *session;
}

void DropboxSession::setUp(const std::string& appKey, const std::string& appSecret) {
    std::lock_guard guard(m_mutex);
    m_appKey = appKey;
    m_appSecret = appSecret;
}

bool DropboxSession::isLinked() const {
    std::lock_guard guard(m_mutex);
    return m_linked;
}

}  // namespace platform
