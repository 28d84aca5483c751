/*
 * Opens a neon session from a stored profile and runs connection checks, uploads and folder
 * listings over it through WebDAVRemoteObject. initWithProfile parses the address, fixes the root
 * and working folders and attaches a SignIn record to the neon session; the credentials callback
 * and the static helpers reach profile, bounds and deadline through that record. The upload
 * methods meet in upload(), which looks for a free name before it sends any bytes. Listings turn
 * child folders into targets whose private name is the server path that later calls take back.
 */
#include "export/webdav/WebDAVSession.h"

#include <ne_auth.h>
#include <ne_redirect.h>
#include <ne_session.h>
#include <ne_socket.h>
#include <ne_ssl.h>
#include <ne_uri.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "export/webdav/RequestDeadline.h"
#include "export/webdav/UserAgent.h"
#include "export/webdav/WebDAVRemoteObject.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"

namespace folivan {
namespace {

// Storing and looking up the SignIn record must use this same key; under another one the lookup
// gives null, and the helpers below fall back to the shared bounds or do nothing.
constexpr const char* kPrivateKey = "folivan.webdav.signin";
// Caps the search in upload(): the plain name and 100 variants make at most 101 lookups, each a
// request to the server.
constexpr int kFurtherNames = 100;

// Guards currentBounds. A session copies the bounds when it is constructed, so setBounds() changes
// later sessions and leaves open ones as they are.
std::mutex boundsMutex;
WebDAVSession::Bounds currentBounds;

// The certificates of a PEM file as the base64 text of each one, which is what neon imports.
std::vector<std::string> pemCertificates(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> certificates;
    std::string line, body;
    bool inside = false;
    while (std::getline(file, line)) {
        // Files with CRLF line ends would otherwise match neither marker below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "-----BEGIN CERTIFICATE-----") {
            inside = true;
            body.clear();
        } else if (line == "-----END CERTIFICATE-----") {
            // A block counts only once its END line is reached, so a file cut off in the middle
            // loses just its last certificate. A file that cannot be opened yields an empty list.
            if (inside && !body.empty()) certificates.push_back(body);
            inside = false;
        } else if (inside) {
            body += line;
        }
    }
    return certificates;
}

std::string lowercase(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

// The sign-in state and bounds of one neon session, reached from neon's callback and from remote objects.
struct WebDAVSession::SignIn {
    // Borrowed from the session's m_profile, which keeps the profile alive while neon can still
    // call back.
    WebDAVProfile* profile{ nullptr };
    bool credentialsTooLong{ false };
    Bounds bounds;
    // Null until initWithProfile has created the neon session, hence the checks before each use.
    std::unique_ptr<RequestDeadline> deadline;
};

WebDAVSession::Bounds WebDAVSession::bounds() {
    std::lock_guard guard(boundsMutex);
    return currentBounds;
}

void WebDAVSession::setBounds(const Bounds& bounds) {
    std::lock_guard guard(boundsMutex);
    currentBounds = bounds;
}

WebDAVSession::Bounds WebDAVSession::boundsOf(ne_session_s* session) {
    auto* signIn = static_cast<SignIn*>(ne_get_session_private(session, kPrivateKey));
    return signIn ? signIn->bounds : bounds();
}

// Joins with one "/", folds runs of slashes into one and drops a final one: "/dav/" and "/a//b/"
// join to "/dav///a//b/" and come out as "/dav/a/b". A lone "/" stays, and an empty base adds no
// leading slash.
std::string WebDAVSession::appendPathComponent(const std::string& base, const std::string& component) {
    const std::string joined = base.empty() ? component : base + "/" + component;
    std::string path;
    for (char c : joined) {
        if (c == '/' && !path.empty() && path.back() == '/') continue;
        path += c;
    }
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

WebDAVSession::WebDAVSession(std::shared_ptr<WebDAVProfile> profile)
    : SyncSession(profile), m_profile(std::move(profile)), m_signIn(std::make_unique<SignIn>()) {
    // Taken from m_profile because the parameter has been moved from by now.
    m_signIn->profile = m_profile.get();
    m_signIn->bounds = bounds();
}

std::shared_ptr<WebDAVSession> WebDAVSession::initWithProfile(const std::shared_ptr<WebDAVProfile>& profile) {
    if (!profile || !profile->url()) return nullptr;
    auto session = std::make_shared<WebDAVSession>(profile);
    // Remembered so that the destructor calls ne_sock_exit only for an initialisation that
    // succeeded, also when the address below is refused and the half-built session is dropped.
    session->m_socketsInitialised = ne_sock_init() == 0;
    ne_uri uri{};
    const bool parsed = ne_uri_parse(profile->url()->c_str(), &uri) == 0;
    if (!parsed || !uri.host || !*uri.host) {
        ne_uri_free(&uri);
        return nullptr;
    }
    session->m_scheme = uri.scheme ? lowercase(uri.scheme) : "http";
    // Port 0 means that the address names none: https then gets 443, anything else 80.
    session->m_port = uri.port ? int(uri.port) : (session->m_scheme == "https" ? 443 : 80);
    std::string plainPath;
    if (uri.path) {
        // Paths are kept plain here and escaped by WebDAVRemoteObject for each request; a "%20"
        // left in would go out as "%2520". A path with a bad escape is taken as it stands.
        char* unescaped = ne_path_unescape(uri.path);
        plainPath = unescaped ? unescaped : uri.path;
        std::free(unescaped);
    }
    // Both folders end in "/": an address path of "/dav" with the profile folder "Scans" gives the
    // root "/dav/" and the path "/dav/Scans/". Without a profile folder the two are equal, and
    // without an address path the root is "/".
    session->m_rootpath = withTrailingSlash(appendPathComponent("/", plainPath));
    const auto& folder = profile->path();
    session->m_path = withTrailingSlash(
        folder && !folder->empty() ? appendPathComponent(session->m_rootpath, *folder) : session->m_rootpath);
    session->m_session = ne_session_create(session->m_scheme.c_str(), uri.host, unsigned(session->m_port));
    ne_uri_free(&uri);
    ne_set_connect_timeout(session->m_session, session->m_signIn->bounds.connectSeconds);
    ne_set_read_timeout(session->m_session, session->m_signIn->bounds.silenceSeconds);
    session->m_signIn->deadline = std::make_unique<RequestDeadline>(
        session->m_session, unsigned(session->m_port), session->m_signIn->bounds.requestSeconds,
        session->m_signIn->bounds.uploadBytesPerSecond);
    ne_set_useragent(session->m_session, UserAgent::getNameString().c_str());
    // neon keeps the bare pointer, so the SignIn object must stay at its address until the neon
    // session is destroyed.
    ne_set_session_private(session->m_session, kPrivateKey, session->m_signIn.get());
    ne_add_server_auth(session->m_session, NE_AUTH_DEFAULT, provideCredentials, session->m_signIn.get());
    if (session->m_scheme == "https") {
        ne_ssl_trust_default_ca(session->m_session);
        // These authorities are added to the system's own and do not replace them.
        session->trustConfiguredAuthorities();
    }
    // Lets neon end a request at a redirect with an outcome of its own and keep the target
    // address, which refreshProperties() reads for its message.
    ne_redirect_register(session->m_session);
    return session;
}

void WebDAVSession::trustConfiguredAuthorities() {
    const std::string path = platform::Configuration::string("tls_ca_file");
    if (path.empty()) return;
    const auto certificates = pemCertificates(path);
    // Only logged: the session goes on with the system's authorities alone.
    if (certificates.empty()) platform::Console::write("No certificate in tls_ca_file " + path);
    for (const auto& text : certificates) {
        ne_ssl_certificate* certificate = ne_ssl_cert_import(text.c_str());
        // An entry neon cannot read is skipped, so that the remaining ones are still trusted.
        if (!certificate) continue;
        ne_ssl_trust_cert(m_session, certificate);
        ne_ssl_cert_free(certificate);
    }
}

WebDAVSession::~WebDAVSession() {
    // The neon session goes first, while its callbacks can still reach the SignIn record, and the
    // socket layer last, since closing a connection still needs it.
    if (m_session) ne_session_destroy(m_session);
    // neon calls the deadline's hooks until its session is gone.
    m_signIn->deadline.reset();
    if (m_socketsInitialised) ne_sock_exit();
}

// neon calls this when the server asks for a sign-in; 0 means that both buffers are filled, any
// other value gives up. A missing login or password is sent as an empty string.
int WebDAVSession::provideCredentials(void* userdata, const char*, int attempt, char* username,
                                      char* password) {
    // Asked again only after the server refused what we gave: the same answer would be refused again.
    if (attempt != 0) return -1;
    auto* signIn = static_cast<SignIn*>(userdata);
    const std::string login = signIn->profile->login().value_or("");
    const std::string secret = signIn->profile->password().value_or("");
    // Cut credentials would sign in as somebody else or fail for no visible reason.
    if (login.size() >= NE_ABUFSIZ || secret.size() >= NE_ABUFSIZ) {
        signIn->credentialsTooLong = true;
        return -1;
    }
    std::memcpy(username, login.c_str(), login.size() + 1);
    std::memcpy(password, secret.c_str(), secret.size() + 1);
    return 0;
}

// Goes from the most telling reason to the most general: credentials that were not sent, then the
// expired deadline, then neon's own text, which would not name either cause.
std::string WebDAVSession::errorText(ne_session_s* session) {
    auto* signIn = static_cast<SignIn*>(ne_get_session_private(session, kPrivateKey));
    if (signIn && signIn->credentialsTooLong) return platform::localized("User name or password is too long");
    if (signIn && signIn->deadline && signIn->deadline->expired()) {
        return platform::format(platform::localized("The server took longer than %d seconds to answer"),
                                signIn->deadline->allowedSeconds());
    }
    const char* text = ne_get_error(session);
    return text ? text : "";
}

// Announces the size of the body about to be sent, so it has to come before the request is
// dispatched, as put() does.
void WebDAVSession::allowBody(ne_session_s* session, uint64_t bytes) {
    auto* signIn = static_cast<SignIn*>(ne_get_session_private(session, kPrivateKey));
    if (signIn && signIn->deadline) signIn->deadline->allowBody(bytes);
}

void WebDAVSession::beginRequest(ne_session_s* session) {
    if (auto* signIn = static_cast<SignIn*>(ne_get_session_private(session, kPrivateKey))) {
        // Without this reset one refused sign-in would lend its message to later failures of other
        // kinds.
        signIn->credentialsTooLong = false;
    }
}

SyncResult WebDAVSession::checkConnection() {
    SyncResult result;
    // Asked as a folder, with the "/": a server may answer a folder's path without it with a redirect.
    auto folder = WebDAVRemoteObject::init(m_path, m_session);
    // A file's path with a "/" is missing; asked again without it, the user learns that it names a file.
    if (folder->loadStatusCode() == 404 && m_path != "/") {
        // m_path ends in "/", so cutting one character turns "/dav/Scans/" into "/dav/Scans". The
        // root is left out above because nothing would remain of it. When this second look finds
        // nothing either, the first answer and its message stand.
        auto file = WebDAVRemoteObject::init(m_path.substr(0, m_path.size() - 1), m_session);
        if (file->exists()) folder = file;
    }
    if (!folder->exists()) {
        result.success = false;
        result.message = folder->errorMessage();
    } else if (!folder->isDirectory()) {
        result.success = false;
        result.message = platform::format(platform::localized("%@ is not a folder"), folder->name());
    }
    return result;
}

// For "scan" and "pdf" it tries "scan.pdf", then "scan-1.pdf" to "scan-9.pdf", then random numbers
// below 1000000, and uploads under the first name found missing. The identifier is the path on the
// server, set only on success.
SyncResult WebDAVSession::upload(const std::string& localPath, const std::string& name,
                                 const std::string& extension, const std::string& contentType) {
    SyncResult result;
    auto folder = WebDAVRemoteObject::init(m_path, m_session);
    auto candidate = folder->getChild(platform::format("%@.%@", name, extension));
    std::minstd_rand random;
    for (int attempt = 1; candidate->exists() && attempt <= kFurtherNames; ++attempt) {
        // Seeded once, when the counted suffixes run out; random numbers reach a free name sooner
        // than counting on in a folder with many copies.
        if (attempt == 10) random.seed(unsigned(std::time(nullptr)));
        const long suffix = attempt < 10 ? attempt : long(random() % 1000000);
        candidate = folder->getChild(platform::format("%@-%d.%@", name, suffix, extension));
    }
    // Still true here only when the plain name and all further ones are taken.
    if (candidate->exists()) {
        result.success = false;
        result.message = platform::localized("Couldn't determine remote file name");
        return result;
    }
    // Only a name the server says is free is free: a look that failed may have missed a file there,
    // which the upload would replace.
    if (!candidate->isMissing()) {
        result.success = false;
        result.message = candidate->errorMessage();
        return result;
    }
    result.success = candidate->createFromLocalFile(localPath, contentType);
    result.message = candidate->errorMessage();
    if (result.success) result.identifier = candidate->remotePath();
    return result;
}

SyncResult WebDAVSession::uploadDocument(const Document* document) {
    return uploadDocument(document, uploadTempPdfPath());
}

SyncResult WebDAVSession::uploadDocument(const Document*, const std::string& pdfPath) {
    return upload(pdfPath, "Document title", "pdf", "application/pdf");
}

// Each pair holds the name first and the local path second. The first failure ends the run and is
// the result, while images sent before it stay on the server. An empty list gives no result at
// all.
std::optional<SyncResult> WebDAVSession::uploadDocument(
    const Document*, const std::vector<std::pair<std::string, std::string>>& jpegsAndNames) {
    std::optional<SyncResult> last;
    for (const auto& [name, path] : jpegsAndNames) {
        last = upload(path, name, "jpg", "image/jpeg");
        if (!last->success) break;
    }
    return last;
}

SyncResult WebDAVSession::uploadDocumentUsingTextFile(const Document*, const std::string& textPath) {
    return upload(textPath, "Document title", "txt", "text/plain");
}

// Drops the error, so an empty list may also mean a failure; listTargets() tells the two apart.
std::vector<std::shared_ptr<SyncUploadTarget>> WebDAVSession::targets() { return listTargets().folders; }

WebDAVSession::Listing WebDAVSession::listTargets() {
    Listing listing;
    auto folder = WebDAVRemoteObject::init(m_path, m_session);
    if (!folder->exists()) {
        listing.error = folder->errorMessage();
    } else if (!folder->isDirectory()) {
        listing.error = platform::format(platform::localized("%@ is not a folder"), folder->name());
    } else {
        // Set before the children are asked for, so it stays true when only the listing fails.
        listing.isFolder = true;
        auto children = folder->getChildren();
        // A listing cut short would pass for the whole folder.
        if (folder->gotError())
            listing.error = folder->errorMessage();
        else
            listing.folders = constructChildren(*folder, children);
    }
    return listing;
}

std::vector<std::shared_ptr<SyncUploadTarget>> WebDAVSession::constructChildren(
    const WebDAVRemoteObject&, const std::vector<std::shared_ptr<WebDAVRemoteObject>>& children) {
    std::vector<std::shared_ptr<SyncUploadTarget>> folders;
    for (const auto& child : children) {
        if (!child->isDirectory()) continue;
        auto target = std::make_shared<SyncUploadTarget>();
        target->name = child->name();
        // The server path is the handle that loadChildrenForTarget() and deleteTarget() take back.
        target->privateName = child->remotePath();
        target->dateCreated = child->creationDate();
        target->dateModified = child->lastModified();
        target->canCreateChild = true;
        // Marks the level below as not loaded yet; loadChildrenForTarget() fills it and clears the
        // flag.
        target->lazyChildren = true;
        folders.push_back(std::move(target));
    }
    return folders;
}

void WebDAVSession::loadChildrenForTarget(SyncUploadTarget& target) {
    if (target.privateName.empty()) return;
    auto folder = WebDAVRemoteObject::init(target.privateName, m_session);
    if (folder->isDirectory()) {
        auto listing = folder->getChildren();
        // Judged by the full listing, files included: a folder that holds a single PDF gets no
        // child targets and still cannot be deleted.
        target.canBeDeleted = listing.empty();
        target.children = constructChildren(*folder, listing);
    }
    target.lazyChildren = false;
}

SyncResult WebDAVSession::createTarget(const std::string& privateName, const std::string&) {
    // The empty base only tidies the path: "/dav//New/" becomes "/dav/New".
    auto folder = WebDAVRemoteObject::init(appendPathComponent("", privateName), m_session);
    SyncResult result;
    result.success = folder->createAsDirectory();
    result.message = folder->errorMessage();
    result.identifier = folder->remotePath();
    return result;
}

// A DELETE on a WebDAV folder takes everything below it along, and its contents are not looked at
// here, so the caller must have decided that before.
SyncResult WebDAVSession::deleteTarget(const std::string& privateName) {
    // A folder's path keeps its "/": without it a server may answer with a redirect.
    auto resource = WebDAVRemoteObject::init(privateName, m_session);
    SyncResult result;
    result.success = resource->deleteDirectory();
    result.message = resource->errorMessage();
    return result;
}

std::string WebDAVSession::nameFromPrivateName(const std::string& privateName) {
    // A null session is enough, since name() works on the path text alone and sends nothing:
    // "/dav/Scans/" gives "Scans".
    return WebDAVRemoteObject::initWithoutRefresh(privateName, nullptr)->name();
}

std::shared_ptr<SyncUploadTarget> WebDAVSession::targetFromPrivateName(const std::string& privateName) {
    auto target = std::make_shared<SyncUploadTarget>();
    target->name = nameFromPrivateName(privateName);
    target->privateName = privateName;
    // The server is not asked, so the dates are the present moment and the flags below are
    // assumptions, not findings.
    target->dateCreated = target->dateModified = platform::Date::now();
    target->canBeDeleted = true;
    target->canCreateChild = true;
    return target;
}

std::string WebDAVSession::privateNameForTarget(const std::string& name, const SyncUploadTarget* parent) {
    // Without a parent the name goes below the root of the address, not below the profile's
    // folder: with the root "/dav/", "New" becomes "/dav/New".
    const std::string inside = parent && !parent->privateName.empty() ? parent->privateName : m_rootpath;
    return appendPathComponent(inside, name);
}

}  // namespace folivan
