#pragma once
// The OAuth 2 half of a fake service, on its ServiceFakeServer: an authorise page that redirects to the
// hand-back with a fresh code and the request's state, and a token endpoint that gives tokens only for
// that code with the PKCE verifier matching its challenge, refreshes them, and can be told to refuse.

#include <mutex>
#include <string>

#include "tests/support/ServiceFakeServer.h"

namespace folivan::testing {

class FakeOAuthProvider {
public:
    FakeOAuthProvider(ServiceFakeServer& server, std::string clientId, std::string clientSecret,
                      std::string authorizePath, std::string tokenPath);

    // Whether the request carries the current access token.
    bool authorised(const ServiceFakeServer::Request& request) const;
    // The access token stops working (a 401), as when it ran out.
    void expireAccessToken();
    void refuseRefresh();
    std::string accessToken() const;
    int tokenRequests() const;
    // The scope that the last authorise request asked for.
    std::string lastScope() const;

private:
    ServiceFakeServer::Reply token(const ServiceFakeServer::Request& request);

    const std::string m_clientId;
    const std::string m_clientSecret;
    mutable std::mutex m_mutex;
    std::string m_challenge;
    std::string m_code;
    std::string m_scope;
    std::string m_accessToken;
    std::string m_refreshToken;
    int m_tokens{ 0 };
    bool m_refuseRefresh{ false };
};

}  // namespace folivan::testing
