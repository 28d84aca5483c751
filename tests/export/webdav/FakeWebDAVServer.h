#pragma once
// A small WebDAV server on 127.0.0.1 and a free port, for what Apache never does: it keeps whatever part of
// a PUT body arrived when the connection broke (as servers that write while they receive do), can break a
// PUT's connection after some bytes of its body, can read bodies slowly and cut replies. It serves the folder
// /dav/ and files in it, held in memory: PROPFIND (depth 0 and 1), PUT, MOVE (with Overwrite) and DELETE, no
// sign-in. One connection at a time (a RawHttpPeer's), each closed after its reply. Stopped when destroyed.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RawHttpPeer.h"

namespace folivan::testing {

class FakeWebDAVServer {
public:
    FakeWebDAVServer();
    FakeWebDAVServer(const FakeWebDAVServer&) = delete;
    FakeWebDAVServer& operator=(const FakeWebDAVServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string baseURL() const;

    // Files by plain path, such as "/dav/a b.pdf".
    void setFile(const std::string& path, const std::string& bytes);
    std::map<std::string, std::string> files() const;
    // Every PUT from now on: after this many bytes of its body, what came is stored and the connection
    // shut without a reply.
    void breakPutsAfter(size_t bytes);
    // Bodies are read in blocks of this many bytes with a pause of pauseSeconds after each.
    void readBodiesSlowly(size_t block, double pauseSeconds);
    // Answers the requests for which which(method, plain path) holds with that status and nothing done.
    void refuse(std::function<bool(const std::string&, const std::string&)> which, int status);
    // Cuts the replies to the requests for which which(method, plain path) holds: their last bytes are
    // never sent and the connection is shut.
    void cutReplies(std::function<bool(const std::string&, const std::string&)> which);
    // "<method> <path>" of every request so far, the path as sent.
    std::vector<std::string> requests() const;

private:
    void answer(int client);

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_requests;
    std::optional<size_t> m_breakAfter;
    size_t m_block{ 0 };
    double m_pause{ 0 };
    std::function<bool(const std::string&, const std::string&)> m_refused;
    int m_refusal{ 0 };
    std::function<bool(const std::string&, const std::string&)> m_cut;
    // Last: its thread stops before the rest goes.
    RawHttpPeer m_peer;
};

}  // namespace folivan::testing
