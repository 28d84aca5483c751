#pragma once
// A fake Dropbox on a ServiceFakeServer, written from the service's documented behaviour: its OAuth 2
// endpoints (FakeOAuthProvider) and API v2's list_folder (pages of pageSize entries, has_more and a cursor),
// create_folder_v2 and upload (mode add with autorename) over an in-memory tree. Any request's bearer token
// must be the current one. Faults are scripted on the server.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/FakeOAuthProvider.h"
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
    FakeOAuthProvider& oauth() { return m_oauth; }

private:
    const std::string m_appKey;
    const std::string m_appSecret;
    ServiceFakeServer m_server;
    FakeOAuthProvider m_oauth;
    mutable std::mutex m_mutex;
    std::set<std::string> m_folders{ "" };
    std::map<std::string, std::string> m_files;
    int m_pageSize{ 100 };
};

}  // namespace folivan::testing
