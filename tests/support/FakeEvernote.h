#pragma once
// A fake Evernote on a ServiceFakeServer, written from the service's documented behaviour: OAuth 1.0a
// ("/oauth" for the temporary and the final token, each request's HMAC-SHA1 signature checked; the
// approval page "/OAuth.action" sending the browser back to the callback with the token and a verifier),
// and a note store decoding our strict binary Thrift calls with the generated processor: an account's
// notebooks, the notes created and the notes deleted, and refusals scripted per call. Transport faults
// (HTTP 500, a dropped connection, silence) are scripted on the server for noteStorePath().

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "edam/NoteStore.h"
#include "tests/support/ServiceFakeServer.h"

namespace folivan::testing {

class FakeEvernote {
public:
    FakeEvernote(std::string consumerKey, std::string consumerSecret);
    ~FakeEvernote();

    ServiceFakeServer& server() { return m_server; }
    // "evernote_host" pointing here.
    std::map<std::string, std::string> configuration() const;
    static std::string noteStorePath() { return "/shard/s1/notestore"; }
    std::string noteStoreURL() const { return m_server.baseURL() + noteStorePath(); }
    std::string authenticationToken() const { return "S=s1:U=77:fake-authentication"; }

    static platform::edam::Notebook notebook(const std::string& name, const std::string& guid,
                                             bool isDefault = false);
    void setNotebooks(std::vector<platform::edam::Notebook> notebooks);
    std::vector<platform::edam::Note> createdNotes() const;
    std::vector<std::string> deletedGuids() const;
    // The note store's calls as they arrived: "listNotebooks", "createNote", "deleteNote".
    std::vector<std::string> calls() const;
    // The next call of that name throws instead of answering (a declared exception, or anything else,
    // which the processor sends as a TApplicationException).
    void throwNext(const std::string& call, std::function<void()> thrower);

    // The final token's end, in milliseconds since 1970 (default: a day from now).
    void setExpires(std::int64_t milliseconds);
    // The approval page hands back this token instead of the one it was shown.
    void handBackToken(std::string token);
    // Requests to "/oauth" whose signature or consumer key was wrong.
    int refusedSignatures() const;

private:
    class Handler;
    ServiceFakeServer::Reply oauth(const ServiceFakeServer::Request& request);
    ServiceFakeServer::Reply approval(const ServiceFakeServer::Request& request);
    ServiceFakeServer::Reply noteStore(const ServiceFakeServer::Request& request);
    void call(const std::string& name);

    friend class Handler;
    const std::string m_consumerKey;
    const std::string m_consumerSecret;
    ServiceFakeServer m_server;
    std::shared_ptr<Handler> m_handler;
    mutable std::mutex m_mutex;
    std::vector<platform::edam::Notebook> m_notebooks;
    std::vector<platform::edam::Note> m_created;
    std::vector<std::string> m_deleted;
    std::vector<std::string> m_calls;
    std::map<std::string, std::deque<std::function<void()>>> m_throwers;
    std::string m_temporaryToken{ "temporary-token-1" };
    std::string m_temporarySecret{ "temporary-secret-1" };
    std::string m_verifier{ "verifier-1" };
    std::string m_callback;
    std::string m_handBackToken;
    std::int64_t m_expires{ 0 };
    int m_refusedSignatures{ 0 };
    int m_notesMade{ 0 };
};

}  // namespace folivan::testing
