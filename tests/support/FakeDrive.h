#pragma once
// A fake Google Drive (API v2) on a ServiceFakeServer, written from the service's documented behaviour:
// its OAuth 2 endpoints (FakeOAuthProvider), files list (q for the folder type, maxResults, pages by
// nextPageToken) and files insert (multipart/related, or resumable: a session address, then the bytes)
// over an in-memory set of files, each with its parent references. Faults are scripted on the server.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/FakeOAuthProvider.h"
#include "tests/support/ServiceFakeServer.h"

namespace folivan::testing {

class FakeDrive {
public:
    struct File {
        std::string id;
        std::string title;
        std::string mimeType;
        // Parent identifiers; "root" is the top of the Drive.
        std::vector<std::string> parents;
        std::string bytes;
    };
    static constexpr const char* folderType = "application/vnd.google-apps.folder";

    FakeDrive(std::string clientId, std::string clientSecret);

    ServiceFakeServer& server() { return m_server; }
    FakeOAuthProvider& oauth() { return m_oauth; }
    std::map<std::string, std::string> configuration() const;

    void addFolder(const std::string& id, const std::string& title, std::vector<std::string> parents);
    std::vector<File> files() const;

private:
    ServiceFakeServer::Reply store(File file);

    ServiceFakeServer m_server;
    FakeOAuthProvider m_oauth;
    mutable std::mutex m_mutex;
    std::vector<File> m_files;
    std::map<std::string, File> m_sessions;
};

}  // namespace folivan::testing
