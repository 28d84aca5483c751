#include "platform/services/DropboxSession.h"

#include <map>

#include "platform/foundation/UUID.h"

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

namespace {

// The query's parameters; names and values are taken as they stand.
std::map<std::string, std::string> queryParameters(const std::string& url) {
    std::map<std::string, std::string> parameters;
    size_t question = url.find('?');
    if (question == std::string::npos) return parameters;
    std::string query = url.substr(question + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        if (equals != std::string::npos) parameters[pair.substr(0, equals)] = pair.substr(equals + 1);
        start = end + 1;
    }
    return parameters;
}

}  // namespace

std::string DropboxSession::beginLink() {
    std::lock_guard guard(m_mutex);
    m_pendingState = makeUUIDString();
    return m_pendingState;
}

bool DropboxSession::handleOpenURL(const std::string& url) {
    std::lock_guard guard(m_mutex);
    std::string scheme = "db-" + m_appKey + "://";
    if (m_appKey.empty() || url.compare(0, scheme.size(), scheme) != 0) return false;
    auto parameters = queryParameters(url);
    std::string state = parameters["state"], token = parameters["oauth_token"];
    bool verified = !m_pendingState.empty() && state == m_pendingState && !token.empty();
    m_pendingState.clear();
    if (verified) {
        m_accessToken = token;
        m_linked = true;
    }
    return true;
}

bool DropboxSession::isLinked() const {
    std::lock_guard guard(m_mutex);
    return m_linked;
}

void DropboxSession::unlinkAll() {
    std::lock_guard guard(m_mutex);
    m_linked = false;
    m_accessToken.clear();
    m_pendingState.clear();
}

}  // namespace platform
