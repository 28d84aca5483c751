/*
 * Answers one HTTP request per connection from an in-memory map of plain paths to bytes, and
 * breaks, slows, refuses or cuts requests as the test has set. The test's thread changes and reads
 * the state while the peer's handler serves clients, so both go through one mutex. A request runs
 * through fixed stages: read the head, record it, read the body, break it off, refuse or carry it
 * out, then send the reply whole or cut. Paths are percent-decoded on arrival and encoded again in
 * listings, so the map holds only plain ones.
 */
#include "tests/export/webdav/FakeWebDAVServer.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace folivan::testing {
namespace {

constexpr const char* kFolder = "/dav/";

// Turns "/dav/a%20b" into "/dav/a b". A "%" with fewer than two characters after it is copied as
// it stands.
std::string unescape(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            plain += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::string escape(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    // Unsigned, so that bytes of UTF-8 names compare as 0x80 and above and give valid indexes into
    // hex: a space, 0x20, becomes "%20".
    for (unsigned char c : path) {
        if (c <= ' ' || c >= 0x7f || c == '%' || c == '#' || c == '?') {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 15];
        } else {
            text += char(c);
        }
    }
    return text;
}

// Header names match without regard to case, and the search starts after the first line break,
// which skips the request line. The head must keep the line break of its last header. A missing
// header gives an empty string.
std::string header(const std::string& head, const std::string& name) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (head.size() > at + name.size() && head[at + name.size()] == ':' &&
            ::strncasecmp(head.c_str() + at, name.c_str(), name.size()) == 0) {
            size_t from = at + name.size() + 1;
            while (from < head.size() && head[from] == ' ') ++from;
            return head.substr(from, head.find("\r\n", from) - from);
        }
    }
    return {};
}

// Waits for bytes up to 50 ms at a time while the server runs; nothing once the peer or the server went.
std::string receive(int socket, size_t most, const RawHttpPeer& peer) {
    std::string bytes(most, '\0');
    while (!peer.stopping()) {
        pollfd ready{ socket, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(socket, bytes.data(), most, 0);
        // An orderly close (0) and an error (negative) both come back as an empty string, which
        // callers take as the end of the connection.
        if (got <= 0) return {};
        bytes.resize(size_t(got));
        return bytes;
    }
    return {};
}

void sendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
        // that has already left into an error return, where SIGPIPE would end the whole test
        // process.
        const ssize_t wrote = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;
        sent += size_t(wrote);
    }
}

std::string reply(int code, const char* reason, const std::string& body = {}) {
    return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Type: application/xml\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string entry(const std::string& path, bool folder, size_t length) {
    return "<D:response><D:href>" + escape(path) + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           (folder ? "<D:collection/>" : "") + "</D:resourcetype>" +
           (folder ? "" : "<D:getcontentlength>" + std::to_string(length) + "</D:getcontentlength>") +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

}  // namespace

// The handler uses the other members, which are ready by then because m_peer is declared, and so
// constructed, after them.
FakeWebDAVServer::FakeWebDAVServer() : m_peer(RawHttpPeer::Handler([this](int client) { answer(client); })) {}

std::string FakeWebDAVServer::baseURL() const { return m_peer.baseURL(); }

void FakeWebDAVServer::setFile(const std::string& path, const std::string& bytes) {
    std::lock_guard guard(m_mutex);
    m_files[path] = bytes;
}

std::map<std::string, std::string> FakeWebDAVServer::files() const {
    std::lock_guard guard(m_mutex);
    return m_files;
}

void FakeWebDAVServer::breakPutsAfter(size_t bytes) {
    std::lock_guard guard(m_mutex);
    m_breakAfter = bytes;
}

void FakeWebDAVServer::readBodiesSlowly(size_t block, double pauseSeconds) {
    std::lock_guard guard(m_mutex);
    m_block = block;
    m_pause = pauseSeconds;
}

void FakeWebDAVServer::refuse(std::function<bool(const std::string&, const std::string&)> which, int status) {
    std::lock_guard guard(m_mutex);
    m_refused = std::move(which);
    m_refusal = status;
}

void FakeWebDAVServer::cutReplies(std::function<bool(const std::string&, const std::string&)> which) {
    std::lock_guard guard(m_mutex);
    m_cut = std::move(which);
}

std::vector<std::string> FakeWebDAVServer::requests() const {
    std::lock_guard guard(m_mutex);
    return m_requests;
}

void FakeWebDAVServer::answer(int client) {
    std::string bytes;
    size_t end;
    // The head may arrive in several pieces. A client that sends more than 64 KiB without ending
    // it is dropped without a reply.
    while ((end = bytes.find("\r\n\r\n")) == std::string::npos) {
        const std::string more = receive(client, 8192, m_peer);
        if (more.empty() || bytes.size() > (64 << 10)) return;
        bytes += more;
    }
    const std::string head = bytes.substr(0, end + 2);
    // Body bytes that came along with the head count towards both the length and the break.
    std::string body = bytes.substr(end + 4);
    const std::string method = head.substr(0, head.find(' '));
    const size_t targetAt = method.size() + 1;
    const std::string target = head.substr(targetAt, head.find(' ', targetAt) - targetAt);
    const std::string path = unescape(target);
    // Without the header this is 0, and no further body is read.
    const size_t length = std::strtoul(header(head, "Content-Length").c_str(), nullptr, 10);
    std::optional<size_t> breakAfter;
    size_t block;
    double pause;
    {
        // The settings are copied so that the lock is free during the slow body read and the test
        // can go on calling the server. The request is recorded here, before its body, so broken
        // uploads are listed too.
        std::lock_guard guard(m_mutex);
        m_requests.push_back(method + " " + target);
        if (method == "PUT") breakAfter = m_breakAfter;
        block = m_block ? m_block : 65536;
        pause = m_pause;
    }
    // With blocks of 64 KiB and a pause of 0.25 s, a body of 384 KiB takes at least six reads, so
    // 1.5 s or more.
    while (body.size() < length && !(breakAfter && body.size() >= *breakAfter)) {
        const std::string more = receive(client, block, m_peer);
        if (more.empty()) return;
        body += more;
        if (pause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
    std::lock_guard guard(m_mutex);
    // Only a body longer than the limit is broken: with a limit of 1000, one of 1000 bytes is
    // stored and answered as usual, while one of 1001 leaves its first 1000. The last block may
    // overshoot, so the excess is trimmed.
    if (breakAfter && body.size() >= *breakAfter && length > *breakAfter) {
        m_files[path] = body.substr(0, *breakAfter);
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    std::string answer;
    // Both this function and m_cut run with the mutex held, so they must not call back into this
    // server: that would deadlock.
    if (m_refused && m_refused(method, path)) {
        answer = reply(m_refusal, "Refused");
    } else if (method == "PROPFIND") {
        std::string listed;
        // The folder is also found without its trailing slash, but is listed with it.
        if (path == kFolder || path + "/" == kFolder) {
            listed = entry(kFolder, true, 0);
            if (header(head, "Depth") == "1") {
                for (const auto& [name, bytes] : m_files) listed += entry(name, false, bytes.size());
            }
        } else if (m_files.count(path)) {
            listed = entry(path, false, m_files[path].size());
        }
        answer = listed.empty() ? reply(404, "Not Found")
                                : reply(207, "Multi-Status",
                                        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + listed +
                                            "</D:multistatus>");
    } else if (method == "PUT") {
        // Looked up before the assignment, which would create the entry and make each PUT seem a
        // replacement.
        const bool replaced = m_files.count(path) > 0;
        m_files[path] = body;
        answer = replaced ? reply(204, "No Content") : reply(201, "Created");
    } else if (method == "MOVE") {
        const std::string destination = header(head, "Destination");
        const size_t pathAt = destination.find('/', destination.find("://") + 3);
        const std::string to = unescape(destination.substr(std::min(pathAt, destination.size())));
        const bool taken = m_files.count(to) > 0;
        if (!m_files.count(path)) {
            answer = reply(404, "Not Found");
        } else if (taken && header(head, "Overwrite") == "F") {
            answer = reply(412, "Precondition Failed");
        } else {
            m_files[to] = m_files[path];
            m_files.erase(path);
            answer = taken ? reply(204, "No Content") : reply(201, "Created");
        }
    } else if (method == "DELETE") {
        answer = m_files.erase(path) ? reply(204, "No Content") : reply(404, "Not Found");
    } else {
        answer = reply(405, "Method Not Allowed");
    }
    // The request has been carried out by now, so a cut PUT or MOVE has changed the files although
    // its client gets no complete reply. Without a body, the ten missing bytes are " close" and
    // the final line breaks, so even the headers stay unfinished.
    if (m_cut && m_cut(method, path)) {
        sendAll(client, answer.substr(0, answer.size() - std::min<size_t>(answer.size(), 10)));
        ::shutdown(client, SHUT_RDWR);
        return;
    }
    sendAll(client, answer);
}

}  // namespace folivan::testing
