/*
 * Plays both halves of the service over HTTP routes on one ServiceFakeServer: the OAuth 1.0a
 * handshake and the Thrift note store. A client asks for a temporary token, visits the approval
 * page, then exchanges that token and the verifier for the final one; approval answers 400 until
 * the first step has stored a callback. Posts to the note store pass through the generated
 * processor into Handler, which records each call before it checks the token. Routes, Handler and
 * the test's accessors share their changing state under one non-recursive mutex.
 */
#include "tests/support/FakeEvernote.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace folivan::testing {
namespace {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;
using platform::edam::Note;
using platform::edam::Notebook;

// RFC 3986 percent-encoding as RFC 5849 section 3.6 asks for it: all but unreserved characters.
std::string encoded(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned because a negative char is outside what std::isalnum accepts and
    // would index digits out of range. '=' (0x3D) becomes "%3D"; the hex must be upper case, or
    // the signature base string would differ from the client's.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string hmacSha1Base64(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    // Base64 gives 4 characters for each 3 bytes begun: the 20 bytes of a SHA-1 digest make 4 *
    // (22 / 3) = 28. The NUL that EVP_EncodeBlock adds falls on the string's own terminator.
    std::string base64(4 * ((length + 2) / 3), '\0');
    base64.resize(static_cast<size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(length))));
    return base64;
}

// Values are encoded but names are written as given, so names must need no escaping. The
// authentication token shows why values do: its "S=s1:U=77" goes out as "S%3Ds1%3AU%3D77".
std::string formReply(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string form;
    for (const auto& [name, value] : fields) form += (form.empty() ? "" : "&") + name + "=" + encoded(value);
    return form;
}

}  // namespace

class FakeEvernote::Handler : public platform::edam::NoteStoreIf {
public:
    explicit Handler(FakeEvernote& owner) : m_owner(owner) {}

    void listNotebooks(std::vector<Notebook>& notebooks, const std::string& token) override {
        // call() locks m_mutex itself, so it has to come before the guard below, or the thread
        // would deadlock. It also comes before the token check: a call with a wrong token is still
        // listed in calls(), and a scripted throw wins over the refusal.
        m_owner.call("listNotebooks");
        checkToken(token);
        std::lock_guard guard(m_owner.m_mutex);
        notebooks = m_owner.m_notebooks;
    }
    void createNote(Note& created, const std::string& token, const Note& note) override {
        m_owner.call("createNote");
        checkToken(token);
        std::lock_guard guard(m_owner.m_mutex);
        m_owner.m_created.push_back(note);
        // The service answers with the note's metadata: a new identity, no resource bodies.
        created.__set_guid("note-guid-" + std::to_string(++m_owner.m_notesMade));
        created.__set_title(note.title);
        // Thrift's setters also mark the field as present. Copying an unset guid this way would
        // tell the client that the note has an empty notebook guid instead of none.
        if (note.__isset.notebookGuid) created.__set_notebookGuid(note.notebookGuid);
    }
    int32_t deleteNote(const std::string& token, const std::string& guid) override {
        m_owner.call("deleteNote");
        checkToken(token);
        std::lock_guard guard(m_owner.m_mutex);
        // Any guid is accepted and recorded, repeats included. Nothing is taken out of m_created,
        // so createdNotes() still lists a deleted note.
        m_owner.m_deleted.push_back(guid);
        return 1;
    }

private:
    // Throws instead of returning a result; the processor turns this declared exception into a
    // normal Thrift reply, so the client sees HTTP 200 with the refusal inside. It needs no lock,
    // because authenticationToken() is a constant.
    void checkToken(const std::string& token) {
        if (token == m_owner.authenticationToken()) return;
        platform::edam::EDAMUserException refused;
        refused.errorCode = platform::edam::INVALID_AUTH;
        refused.__set_parameter("authenticationToken");
        throw refused;
    }

    FakeEvernote& m_owner;
};

FakeEvernote::FakeEvernote(std::string consumerKey, std::string consumerSecret)
    : m_consumerKey(std::move(consumerKey)),
      m_consumerSecret(std::move(consumerSecret)),
      m_handler(std::make_shared<Handler>(*this)) {
    // Milliseconds since 1970, plus 86,400,000 for one day. The LL suffix makes the last
    // multiplication 64 bits wide.
    m_expires = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count() +
                24 * 3600 * 1000LL;
    m_server.route("GET", "/oauth", [this](const auto& request) { return oauth(request); });
    m_server.route("GET", "/OAuth.action", [this](const auto& request) { return approval(request); });
    m_server.route("POST", noteStorePath(), [this](const auto& request) { return noteStore(request); });
}

FakeEvernote::~FakeEvernote() = default;

std::map<std::string, std::string> FakeEvernote::configuration() const {
    return { { "evernote_host", m_server.baseURL() } };
}

Notebook FakeEvernote::notebook(const std::string& name, const std::string& guid, bool isDefault) {
    Notebook notebook;
    notebook.__set_name(name);
    notebook.__set_guid(guid);
    notebook.__set_defaultNotebook(isDefault);
    return notebook;
}

void FakeEvernote::setNotebooks(std::vector<Notebook> notebooks) {
    std::lock_guard guard(m_mutex);
    m_notebooks = std::move(notebooks);
}

std::vector<Note> FakeEvernote::createdNotes() const {
    std::lock_guard guard(m_mutex);
    return m_created;
}

std::vector<std::string> FakeEvernote::deletedGuids() const {
    std::lock_guard guard(m_mutex);
    return m_deleted;
}

std::vector<std::string> FakeEvernote::calls() const {
    std::lock_guard guard(m_mutex);
    return m_calls;
}

// Throwers queue up per call name and each is used once, in the order given: two for "createNote"
// fail the next two createNote calls, and the third succeeds.
void FakeEvernote::throwNext(const std::string& name, std::function<void()> thrower) {
    std::lock_guard guard(m_mutex);
    m_throwers[name].push_back(std::move(thrower));
}

void FakeEvernote::setExpires(std::int64_t milliseconds) {
    std::lock_guard guard(m_mutex);
    m_expires = milliseconds;
}

void FakeEvernote::handBackToken(std::string token) {
    std::lock_guard guard(m_mutex);
    m_handBackToken = std::move(token);
}

int FakeEvernote::refusedSignatures() const {
    std::lock_guard guard(m_mutex);
    return m_refusedSignatures;
}

void FakeEvernote::call(const std::string& name) {
    std::function<void()> thrower;
    {
        std::lock_guard guard(m_mutex);
        m_calls.push_back(name);
        auto& queued = m_throwers[name];
        if (!queued.empty()) {
            thrower = std::move(queued.front());
            queued.pop_front();
        }
    }
    // Run after the lock is released, so a thrower may use the fake's own accessors without
    // deadlock.
    if (thrower) thrower();
}

ServiceFakeServer::Reply FakeEvernote::oauth(const ServiceFakeServer::Request& request) {
    auto parameter = [&](const std::string& name) {
        auto found = request.query.find(name);
        return found == request.query.end() ? std::string() : found->second;
    };
    std::lock_guard guard(m_mutex);
    // The same path serves both steps; a request that carries oauth_token is the final exchange. A
    // wrong token or verifier is refused before the signature is looked at, so it does not count
    // in refusedSignatures().
    const bool final = !parameter("oauth_token").empty();
    if (final && (parameter("oauth_token") != m_temporaryToken || parameter("oauth_verifier") != m_verifier))
        return ServiceFakeServer::Reply(401, "oauth_problem=token_rejected");
    // RFC 5849 section 3.4.1: the signature base string over every parameter but the signature itself.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : request.query)
        if (name != "oauth_signature") pairs.emplace_back(encoded(name), encoded(value));
    // The RFC sorts by encoded name, then by encoded value, which is how pairs compare. Sorting
    // before encoding could give another order and so another signature.
    std::sort(pairs.begin(), pairs.end());
    std::string normalized;
    for (const auto& [name, value] : pairs)
        normalized += (normalized.empty() ? "" : "&") + name + "=" + value;
    // Values are encoded a second time here, as part of the whole parameter string: a space is
    // "%20" in normalized and "%2520" in base.
    std::string base = "GET&" + encoded(m_server.baseURL() + "/oauth") + "&" + encoded(normalized);
    // The '&' stays even when there is no token secret yet, so the first step signs with the
    // consumer secret followed by a bare '&'.
    std::string key = encoded(m_consumerSecret) + "&" + (final ? encoded(m_temporarySecret) : "");
    if (parameter("oauth_consumer_key") != m_consumerKey ||
        parameter("oauth_signature_method") != "HMAC-SHA1" ||
        parameter("oauth_signature") != hmacSha1Base64(key, base)) {
        ++m_refusedSignatures;
        return ServiceFakeServer::Reply(401, "oauth_problem=signature_invalid");
    }
    ServiceFakeServer::Reply reply;
    reply.contentType = "text/plain";
    if (!final) {
        // Kept for approval(), and only once the signature has passed, so a refused request leaves
        // any earlier callback in place.
        m_callback = parameter("oauth_callback");
        reply.body = formReply({ { "oauth_token", m_temporaryToken },
                                 { "oauth_token_secret", m_temporarySecret },
                                 { "oauth_callback_confirmed", "true" } });
    } else {
        reply.body = formReply({ { "oauth_token", authenticationToken() },
                                 { "oauth_token_secret", "" },
                                 { "edam_shard", "s1" },
                                 { "edam_userId", "77" },
                                 { "edam_expires", std::to_string(m_expires) },
                                 { "edam_noteStoreUrl", noteStoreURL() },
                                 { "edam_webApiUrlPrefix", m_server.baseURL() + "/shard/s1/" } });
    }
    return reply;
}

ServiceFakeServer::Reply FakeEvernote::approval(const ServiceFakeServer::Request& request) {
    std::lock_guard guard(m_mutex);
    auto token = request.query.find("oauth_token");
    if (token == request.query.end() || token->second != m_temporaryToken || m_callback.empty())
        return ServiceFakeServer::Reply(400, "unknown request token");
    std::string handed = m_handBackToken.empty() ? m_temporaryToken : m_handBackToken;
    // A callback that already has a query is extended with '&', so its own parameters survive. A
    // token set by handBackToken() goes out here, but the final exchange still accepts only
    // m_temporaryToken.
    std::string location = m_callback + (m_callback.find('?') == std::string::npos ? "?" : "&") +
                           "oauth_token=" + encoded(handed) + "&oauth_verifier=" + encoded(m_verifier);
    return ServiceFakeServer::Reply(302, {}, 0, { { "Location", location } });
}

ServiceFakeServer::Reply FakeEvernote::noteStore(const ServiceFakeServer::Request& request) {
    // COPY makes the buffer own its bytes, so the const_cast never leads to a write into the
    // request's body.
    auto in =
        std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(request.body.data())),
                                        static_cast<uint32_t>(request.body.size()), TMemoryBuffer::COPY);
    auto out = std::make_shared<TMemoryBuffer>();
    // Strict on reading as the service is: a message without the version header is refused.
    auto inProtocol = std::make_shared<TBinaryProtocol>(in, 0, 0, true, true);
    auto outProtocol = std::make_shared<TBinaryProtocol>(out, 0, 0, true, true);
    platform::edam::NoteStoreProcessor processor(m_handler);
    try {
        // Exceptions from the handler that derive from std::exception are written into out by the
        // processor and end as a 200 reply. What reaches the catch below is a message that could
        // not be decoded, which becomes a 400.
        processor.process(inProtocol, outProtocol, nullptr);
    } catch (const std::exception& broken) {
        return ServiceFakeServer::Reply(400, broken.what());
    }
    ServiceFakeServer::Reply reply(200, out->getBufferAsString());
    reply.contentType = "application/x-thrift";
    return reply;
}

}  // namespace folivan::testing
