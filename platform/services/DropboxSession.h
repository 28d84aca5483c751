#pragma once
// The Dropbox client's shared session: made at launch with the application's key and secret (from the
// configuration, never logged), and asked whether this installation is linked to an account.
// Safe from any thread.

#include <mutex>
#include <string>

namespace platform {

class DropboxSession {
public:
    static DropboxSession& shared();

    void setUp(const std::string& appKey, const std::string& appSecret);
    bool isLinked() const;
    // Forgets every linked account and its token.
    void unlinkAll();

    // A fresh random state for a link request; the hand-back must bring it back.
    std::string beginLink();
    // Whether the URL is this client's own hand-back ("db-<app key>://...?state=...&oauth_token=..."). It
    // links the session only when it brings back the state last issued and a token; a state is used once.
    bool handleOpenURL(const std::string& url);

private:
    DropboxSession() = default;
    mutable std::mutex m_mutex;
    std::string m_appKey;
    std::string m_appSecret;
    bool m_linked { false };
    std::string m_pendingState;
    std::string m_accessToken;
};

}  // namespace platform
