#pragma once
// A fake Dropbox on a ServiceFakeServer, written from the service's documented behaviour: the authorise
// page (which redirects to the hand-back with a code), the token endpoint checking the PKCE verifier and
// refreshing, and API v2's list_folder (pages of pageSize entries, has_more and a cursor), create_folder_v2
// and upload (mode add with autorename) over an in-memory tree. Any request's bearer token must be the
// current one. Faults are scripted on the server.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/ServiceFakeServer.h"

namespace folivan::testing {

class FakeDropbox {
public:
    FakeDropbox(std::string appKey, std::string appSecret);

    ServiceFakeServer& server() { return m_server; }
    // A Dictionary's worth of configuration keys pointing every Dropbox host here.
    std::map<std::string, std::string> configuration() const;

    void addFolder(const std::string& path);
    void addFile(const std::string& path, std::string bytes);
    std::set<std::string> folders() const;
    std::map<std::string, std::string> files() const;

    void setPageSize(int entries) { m_pageSize = entries; }
    // The access token stops working (a 401), as when it ran out.
    void expireAccessToken();
    void refuseRefresh() { m_refuseRefresh = true; }
    std::string accessToken() const;
    int tokenRequests() const;

private:
    ServiceFakeServer::Reply token(const ServiceFakeServer::Request& request);
    bool authorised(const ServiceFakeServer::Request& request) const;

    const std::string m_appKey;
    const std::string m_appSecret;
    ServiceFakeServer m_server;
    mutable std::mutex m_mutex;
    std::set<std::string> m_folders{ "" };
    std::map<std::string, std::string> m_files;
    int m_pageSize{ 100 };
    std::string m_challenge;
    std::string m_code;
    std::string m_accessToken;
    std::string m_refreshToken;
    int m_tokens{ 0 };
    bool m_refuseRefresh{ false };
};

}  // namespace folivan::testing
