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

private:
    DropboxSession() = default;
    mutable std::mutex m_mutex;
    std::string m_appKey;
    std::string m_appSecret;
    bool m_linked { false };
};

}  // namespace platform
