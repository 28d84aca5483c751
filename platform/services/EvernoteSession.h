#pragma once
// The Evernote client's shared session: made at launch with the service host, the consumer key and the
// consumer secret (from the configuration, never logged), and asked whether a user is signed in.
// Safe from any thread.

#include <mutex>
#include <string>

namespace platform {

class EvernoteSession {
public:
    static EvernoteSession& shared();

    void setUp(const std::string& host, const std::string& consumerKey, const std::string& consumerSecret);
    bool isAuthenticated() const;
    // Set by the sign-in when it completes, cleared by signing out.
    void setAuthenticated(bool authenticated);

private:
    EvernoteSession() = default;
    mutable std::mutex m_mutex;
    std::string m_host;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    bool m_authenticated{ false };
};

}  // namespace platform
