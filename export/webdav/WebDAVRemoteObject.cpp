#include "export/webdav/WebDAVRemoteObject.h"

#include <fcntl.h>
#include <ne_alloc.h>
#include <ne_basic.h>
#include <ne_dates.h>
#include <ne_props.h>
#include <ne_redirect.h>
#include <ne_request.h>
#include <ne_uri.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"

namespace folivan {
namespace {

const ne_propname kProperties[] = {
    { "DAV:", "creationdate" },     { "DAV:", "displayname" },    { "DAV:", "getcontentlanguage" },
    { "DAV:", "getcontentlength" }, { "DAV:", "getcontenttype" }, { "DAV:", "getetag" },
    { "DAV:", "getlastmodified" },  { "DAV:", "lockdiscovery" },  { "DAV:", "resourcetype" },
    { "DAV:", "supportedlock" },    { nullptr, nullptr }
};

// A path as neon escapes it, from its UTF-8 bytes.
std::string escaped(const std::string& path) {
    char* text = ne_path_escape(path.c_str());
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

std::optional<std::string> property(const ne_prop_result_set* results, const char* name) {
    const ne_propname property = { "DAV:", name };
    const char* value = ne_propset_value(results, &property);
    if (!value) return std::nullopt;
    return std::string(value);
}

// What the reply to one request has brought, against the session's bounds.
struct ReplyMeter {
    ne_session* session;
    WebDAVSession::Bounds bounds;
    size_t bytes{ 0 };
    size_t entries{ 0 };
    // The last reply's body was read to its end.
    bool whole{ false };
};

struct PropfindContext {
    void (*result)(void*, const std::string&, const ne_prop_result_set*);
    void* context;
    ReplyMeter meter;
};

// Each reply of a request (one per sign-in attempt) is read anew.
int startReply(void* userdata, ne_request*, const ne_status*) {
    static_cast<ReplyMeter*>(userdata)->whole = false;
    return 1;
}

// Ends a reply that brings more than the bounds allow, so that a hostile or broken server cannot fill
// memory or keep the request going for ever. neon calls it with no bytes at the end of each body.
int boundReply(void* userdata, const char*, size_t length) {
    auto* meter = static_cast<ReplyMeter*>(userdata);
    if (length == 0) meter->whole = true;
    meter->bytes += length;
    if (meter->bytes > meter->bounds.replyBytes) {
        ne_set_error(meter->session, "%s",
                     platform::format(platform::localized("The server's reply is larger than %d MiB"),
                                      long(meter->bounds.replyBytes >> 20))
                         .c_str());
        return -1;
    }
    if (meter->entries > meter->bounds.entries) {
        ne_set_error(meter->session, "%s",
                     platform::format(platform::localized("The folder has more than %d entries"),
                                      long(meter->bounds.entries))
                         .c_str());
        return -1;
    }
    return 0;
}

void boundReplies(ne_request* request, ReplyMeter& meter) {
    ne_add_response_body_reader(request, startReply, boundReply, &meter);
}

void propfindResult(void* userdata, const ne_uri* uri, const ne_prop_result_set* results) {
    auto* context = static_cast<PropfindContext*>(userdata);
    // Past the bound the reply is ended at its next block; what came meanwhile is not kept.
    if (++context->meter.entries > context->meter.bounds.entries) return;
    if (!uri || !uri->path) return;
    char* plain = ne_path_unescape(uri->path);
    // A bad escape names no resource we could address again.
    if (!plain) return;
    std::string path(plain);
    std::free(plain);
    context->result(context->context, path, results);
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isDigits(const std::string& text, size_t from, size_t count) {
    if (from + count > text.size()) return false;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

int number(const std::string& text, size_t from, size_t count) { return std::stoi(text.substr(from, count)); }

}  // namespace

std::shared_ptr<WebDAVRemoteObject> WebDAVRemoteObject::init(const std::string& path, ne_session_s* session) {
    auto object = initWithoutRefresh(path, session);
    object->refreshProperties();
    return object;
}

std::shared_ptr<WebDAVRemoteObject> WebDAVRemoteObject::initWithoutRefresh(const std::string& path,
                                                                           ne_session_s* session) {
    return std::make_shared<WebDAVRemoteObject>(path, session);
}

std::string WebDAVRemoteObject::name() const {
    if (m_remotePath.empty()) return {};
    std::string path = withoutTrailingSlash(m_remotePath);
    if (path == "/") return "/";
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WebDAVRemoteObject::isDirectory() const {
    return m_status == 0 && m_resourceType && m_resourceType->find("DAV:collection") != std::string::npos;
}

std::string WebDAVRemoteObject::sessionError() const { return WebDAVSession::errorText(m_session); }

int WebDAVRemoteObject::propfind(int depth,
                                 void (*result)(void*, const std::string&, const ne_prop_result_set*),
                                 void* context) {
    WebDAVSession::beginRequest(m_session);
    ne_propfind_handler* handler = ne_propfind_create(m_session, escaped(m_remotePath).c_str(), depth);
    PropfindContext forward{ result, context, { m_session, WebDAVSession::boundsOf(m_session) } };
    boundReplies(ne_propfind_get_request(handler), forward.meter);
    int outcome = ne_propfind_named(handler, kProperties, propfindResult, &forward);
    // The last block may bring the entry past the bound, after which no block comes to end the reply.
    if (outcome == NE_OK && forward.meter.entries > forward.meter.bounds.entries) {
        boundReply(&forward.meter, nullptr, 0);
        outcome = NE_ERROR;
    }
    m_loadHttpStatus = ne_get_status(ne_propfind_get_request(handler))->code;
    m_loadWhole = forward.meter.whole;
    ne_propfind_destroy(handler);
    return outcome;
}

void WebDAVRemoteObject::refreshProperties() {
    if (m_session == nullptr) return;
    // A server may answer a depth-0 request with more resources than the one asked for (its children, say):
    // the one that names this path, with or without a folder's trailing "/", is taken, else the first, and
    // no later one overwrites it.
    struct Load {
        WebDAVRemoteObject* self;
        std::string asked;
        bool named{ false };
        bool any{ false };
    } load{ this, withoutTrailingSlash(m_remotePath) };
    m_status = propfind(
        0,
        [](void* context, const std::string& path, const ne_prop_result_set* results) {
            auto* load = static_cast<Load*>(context);
            bool names = withoutTrailingSlash(path) == load->asked;
            if (load->named || (load->any && !names)) return;
            load->named = names;
            load->any = true;
            load->self->m_remotePath = path;
            load->self->parseDAVProperty(results);
        },
        &load);
    if (m_status == redirectStatus) {
        // The whole address, port included, so that the user can type it.
        const ne_uri* location = ne_redirect_location(m_session);
        char* whole = location ? ne_uri_unparse(location) : nullptr;
        m_errorMessage = platform::format("Redirect to %s", whole ? whole : "");
        std::free(whole);
    } else {
        m_errorMessage = sessionError();
    }
}

std::vector<std::shared_ptr<WebDAVRemoteObject>> WebDAVRemoteObject::getChildren() {
    struct Listing {
        WebDAVRemoteObject* self;
        std::vector<std::shared_ptr<WebDAVRemoteObject>> children;
    } listing{ this, {} };
    listing.children.reserve(25);
    m_status = propfind(
        1,
        [](void* context, const std::string& path, const ne_prop_result_set* results) {
            auto* listing = static_cast<Listing*>(context);
            if (path == listing->self->m_remotePath) return;
            auto child = initWithoutRefresh(path, listing->self->m_session);
            child->parseDAVProperty(results);
            listing->children.push_back(std::move(child));
        },
        &listing);
    if (m_status == 0) {
        m_errorMessage.clear();
    } else if (m_status != redirectStatus) {
        m_errorMessage = sessionError();
    }
    return std::move(listing.children);
}

std::shared_ptr<WebDAVRemoteObject> WebDAVRemoteObject::getChild(const std::string& name) {
    return init(WebDAVSession::appendPathComponent(m_remotePath, name), m_session);
}

int WebDAVRemoteObject::dispatch(ne_request_s* request) {
    WebDAVSession::beginRequest(m_session);
    ReplyMeter meter{ m_session, WebDAVSession::boundsOf(m_session) };
    boundReplies(request, meter);
    return ne_request_dispatch(request);
}

bool WebDAVRemoteObject::query(ne_request_s* request) {
    const int outcome = dispatch(request);
    const ne_status* status = ne_get_status(request);
    const bool success = outcome == NE_OK && status->klass == 2;
    // A reply that is not 2xx leaves neon's text as it was; name the reply the way neon does elsewhere.
    if (outcome == NE_OK && !success) {
        ne_set_error(m_session, "%d %s", status->code, status->reason_phrase ? status->reason_phrase : "");
    }
    m_replyCode = outcome == NE_OK ? status->code : 0;
    ne_request_destroy(request);
    m_status = success ? 0 : 1;
    if (!success) m_errorMessage = sessionError();
    return success;
}

bool WebDAVRemoteObject::createFromLocalFile(const std::string& localPath, const std::string& contentType) {
    if (m_session == nullptr) return false;
    // The rename below would replace a folder of the file's name, and all in it, as it replaces a file.
    // The last property load tells a folder: a collection, or a redirect (to the path with its "/"),
    // whose text stays the reason.
    if (m_status == redirectStatus) return false;
    if (isDirectory()) {
        m_status = 1;
        m_errorMessage = platform::format(platform::localized("%@ is a folder"), name());
        return false;
    }
    const int fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        m_status = 1;
        m_errorMessage = platform::format(platform::localized("Cannot read %@"), localPath);
        return false;
    }
    const bool wasMissing = isMissing();
    const std::string type = contentType.empty() ? "application/octet-stream" : contentType;
    // A server may keep what part of a body arrived before the connection broke. The bytes go under a
    // name of their own and take the file's name in one rename once they are all there, so that a part
    // never stands under the file's name nor replaces the copy that was there.
    const std::string part = partPath();
    bool uploaded = put(part, fd, info.st_size, type) && moveTo(part, m_remotePath);
    // An error reply, where a broken connection gives none, says that this server will not take the
    // detour (it refuses hidden names, or a proxy in front of it garbles the rename's destination): the
    // bytes then go straight under the file's name, as they did before.
    const bool detourRefused = !uploaded && m_replyCode != 0 && m_replyCode != 401;
    // The message stays the upload's.
    if (!uploaded) deleteQuietly(part);
    if (detourRefused) {
        uploaded = put(m_remotePath, fd, info.st_size, type);
        if (!uploaded && wasMissing) deleteQuietly(m_remotePath);
    }
    ::close(fd);
    return uploaded;
}

std::string WebDAVRemoteObject::partPath() const {
    const size_t slash = m_remotePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_remotePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_remotePath : m_remotePath.substr(slash + 1);
    char mark[9];
    std::snprintf(mark, sizeof mark, "%08x", unsigned(std::random_device()()));
    // Hidden, not beginning with ".ht", which servers refuse to serve, and not ending in ".part", which
    // some servers keep for their own unfinished uploads; the marks take room from the name, not beyond
    // a server's limit on a name's length.
    return folder + platform::boundedFileName(".~" + name, std::string(".") + mark);
}

bool WebDAVRemoteObject::put(const std::string& path, int fd, long long size,
                             const std::string& contentType) {
    ne_request* request = ne_request_create(m_session, "PUT", escaped(path).c_str());
    WebDAVSession::allowBody(m_session, uint64_t(size));
    ne_add_request_header(request, "Content-Type", contentType.c_str());
    ne_set_request_body_fd(request, fd, 0, size);
    return query(request);
}

void WebDAVRemoteObject::deleteQuietly(const std::string& path) {
    ne_request* request = ne_request_create(m_session, "DELETE", escaped(path).c_str());
    dispatch(request);
    ne_request_destroy(request);
}

bool WebDAVRemoteObject::moveTo(const std::string& from, const std::string& to) {
    ne_uri destination{};
    ne_fill_server_uri(m_session, &destination);
    destination.path = ne_strdup(escaped(to).c_str());
    char* whole = ne_uri_unparse(&destination);
    ne_uri_free(&destination);
    ne_request* request = ne_request_create(m_session, "MOVE", escaped(from).c_str());
    ne_add_request_header(request, "Destination", whole);
    ne_add_request_header(request, "Overwrite", "T");
    std::free(whole);
    return query(request);
}

bool WebDAVRemoteObject::createAsDirectory() {
    if (m_session == nullptr) return false;
    return query(ne_request_create(m_session, "MKCOL", escaped(m_remotePath).c_str()));
}

bool WebDAVRemoteObject::deleteDirectory() {
    if (m_session == nullptr) return false;
    return query(ne_request_create(m_session, "DELETE", escaped(m_remotePath).c_str()));
}

void WebDAVRemoteObject::parseDAVProperty(const ne_prop_result_set* results) {
    auto created = property(results, "creationdate");
    m_creationDate = created ? parseCreationDate(*created) : std::nullopt;
    m_displayName = property(results, "displayname");
    m_contentLanguage = property(results, "getcontentlanguage");
    m_contentLength = property(results, "getcontentlength");
    m_contentType = property(results, "getcontenttype");
    m_eTag = property(results, "getetag");
    auto modified = property(results, "getlastmodified");
    m_lastModified = std::nullopt;
    if (modified) {
        m_lastModified = parseLastModified(*modified);
        if (!m_lastModified) platform::Console::write("Cannot parse date from string: " + *modified);
    }
    m_lockDiscovery = property(results, "lockdiscovery");
    m_resourceType = property(results, "resourcetype");
    m_supportedLock = property(results, "supportedlock");
}

std::optional<platform::Date> WebDAVRemoteObject::parseCreationDate(const std::string& text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z, +hhmm or +hh:mm; no fractions.
    if (text.size() < 20 || !isDigits(text, 0, 4) || text[4] != '-' || !isDigits(text, 5, 2) ||
        text[7] != '-' || !isDigits(text, 8, 2) || text[10] != 'T' || !isDigits(text, 11, 2) ||
        text[13] != ':' || !isDigits(text, 14, 2) || text[16] != ':' || !isDigits(text, 17, 2)) {
        return std::nullopt;
    }
    const std::string zone = text.substr(19);
    int offset = 0;
    if (zone != "Z") {
        const bool colon = zone.size() == 6 && zone[3] == ':';
        if ((zone.size() != 5 && !colon) || (zone[0] != '+' && zone[0] != '-') || !isDigits(zone, 1, 2) ||
            !isDigits(zone, colon ? 4 : 3, 2)) {
            return std::nullopt;
        }
        offset = (number(zone, 1, 2) * 60 + number(zone, colon ? 4 : 3, 2)) * 60 * (zone[0] == '-' ? -1 : 1);
    }
    std::tm fields{};
    fields.tm_year = number(text, 0, 4) - 1900;
    fields.tm_mon = number(text, 5, 2) - 1;
    fields.tm_mday = number(text, 8, 2);
    fields.tm_hour = number(text, 11, 2);
    fields.tm_min = number(text, 14, 2);
    fields.tm_sec = number(text, 17, 2);
    if (fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 ||
        fields.tm_min > 59 || fields.tm_sec > 60) {
        return std::nullopt;
    }
    return platform::Date::fromTimeIntervalSince1970(double(::timegm(&fields) - offset));
}

std::optional<platform::Date> WebDAVRemoteObject::parseLastModified(const std::string& text) {
    // neon's parsers read the HTTP forms with their own English names, never the process locale.
    for (auto parse : { ne_rfc1123_parse, ne_rfc1036_parse, ne_asctime_parse }) {
        const time_t seconds = parse(text.c_str());
        if (seconds != time_t(-1)) return platform::Date::fromTimeIntervalSince1970(double(seconds));
    }
    return std::nullopt;
}

}  // namespace folivan
