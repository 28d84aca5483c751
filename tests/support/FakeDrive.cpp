/*
 * Answers Drive calls from one in-memory list, through three routes that each give a 401 when the
 * OAuth provider does not accept the request. Both ways of uploading build a file from JSON
 * metadata and end in the same storing step, which checks the parents and hands out the
 * identifier. A resumable upload waits as a session between its two requests. One mutex covers the
 * list and the sessions; the storing step locks it itself, so a handler must have released it
 * before calling there.
 */
#include "tests/support/FakeDrive.h"

#include <nlohmann/json.hpp>

namespace folivan::testing {
namespace {

using nlohmann::json;
using Reply = ServiceFakeServer::Reply;
using Request = ServiceFakeServer::Request;

// The code in the body repeats the HTTP status, so a client may read either.
Reply error(int status, const std::string& message) {
    return Reply{ status, json{ { "error", { { "code", status }, { "message", message } } } }.dump() };
}

json itemOf(const FakeDrive::File& file) {
    // The parent "root" goes out as the identifier 0AROOT with isRoot set; other identifiers are
    // passed on unchanged.
    json parents = json::array();
    for (const auto& parent : file.parents)
        parents.push_back({ { "id", parent == "root" ? "0AROOT" : parent }, { "isRoot", parent == "root" } });
    return {
        { "id", file.id }, { "title", file.title }, { "mimeType", file.mimeType }, { "parents", parents }
    };
}

// The identifier is left empty for store to fill in. The metadata must already be known to be a
// JSON object, because value() throws on other types.
FakeDrive::File fileFrom(const json& metadata, std::string bytes) {
    FakeDrive::File file{ {},
                          metadata.value("title", "Untitled"),
                          metadata.value("mimeType", "application/pdf"),
                          {},
                          std::move(bytes) };
    if (metadata.contains("parents") && metadata["parents"].is_array())
        for (const auto& parent : metadata["parents"]) file.parents.push_back(parent.value("id", ""));
    if (file.parents.empty()) file.parents.push_back("root");
    return file;
}

}  // namespace

FakeDrive::FakeDrive(std::string clientId, std::string clientSecret)
    : m_oauth(m_server, std::move(clientId), std::move(clientSecret), "/o/oauth2/auth", "/token") {
    m_server.route("GET", "/drive/v2/files", [this](const Request& request) {
        if (!m_oauth.authorised(request)) return error(401, "Invalid Credentials");
        // Copied because the [] lookups may insert a missing key.
        auto query = request.query;
        int most = query.count("maxResults") ? std::stoi(query["maxResults"]) : 100;
        size_t offset = query.count("pageToken") ? std::stoul(query["pageToken"]) : 0;
        std::vector<File> selected;
        std::lock_guard guard(m_mutex);
        // Only the exact folder query narrows the list; with another q, or none, everything is
        // selected.
        for (const auto& file : m_files)
            if (query["q"] != std::string("mimeType='") + folderType + "'" || file.mimeType == folderType)
                selected.push_back(file);
        json page{ { "kind", "drive#fileList" }, { "items", json::array() } };
        // The page token is the offset of the next item. With 5 files and maxResults 2, the pages
        // start at 0, 2 and 4 and carry the tokens "2", "4" and none. An offset past the end gives
        // an empty page.
        size_t end = std::min(selected.size(), offset + static_cast<size_t>(most));
        for (size_t i = offset; i < end; ++i) page["items"].push_back(itemOf(selected[i]));
        if (end < selected.size()) page["nextPageToken"] = std::to_string(end);
        return Reply{ 200, page.dump() };
    });
    m_server.route("POST", "/upload/drive/v2/files", [this](const Request& request) {
        if (!m_oauth.authorised(request)) return error(401, "Invalid Credentials");
        auto query = request.query;
        if (query["uploadType"] == "resumable") {
            // With exceptions turned off, broken JSON parses to a discarded value, which is not an
            // object and so ends in the 400.
            auto metadata = json::parse(request.body, nullptr, false);
            if (!metadata.is_object()) return error(400, "Invalid metadata");
            std::lock_guard guard(m_mutex);
            std::string id = std::to_string(m_sessions.size() + 1);
            // Only the metadata is kept for now. The bytes follow in a PUT to the Location
            // address, whose upload_id names this session, and the parents are not checked until
            // then.
            m_sessions[id] = fileFrom(metadata, {});
            Reply reply{ 200, "" };
            reply.headers.emplace_back(
                "Location",
                m_server.baseURL() + "/upload/drive/v2/files?uploadType=resumable&upload_id=" + id);
            return reply;
        }
        if (query["uploadType"] != "multipart") return error(400, "Unsupported upload type");
        std::string type = request.headers.count("content-type") ? request.headers.at("content-type") : "";
        size_t at = type.find("boundary=");
        if (type.rfind("multipart/related", 0) != 0 || at == std::string::npos)
            return error(400, "Not multipart");
        // 9 is the length of "boundary=". Everything after it is taken as the boundary, so that
        // parameter must come last and without quotes.
        std::string boundary = "--" + type.substr(at + 9);
        // Two parts: the JSON metadata and the bytes, each after a blank line.
        std::vector<std::string> parts;
        size_t start = request.body.find(boundary);
        while (start != std::string::npos) {
            // A part stops at the line break before the next boundary, so the bytes gain no
            // trailing CRLF. The closing boundary ends the second part; the search after it finds
            // nothing and leaves the loop.
            size_t next = request.body.find("\r\n" + boundary, start + boundary.size());
            if (next == std::string::npos) break;
            std::string part = request.body.substr(start + boundary.size(), next - start - boundary.size());
            size_t blank = part.find("\r\n\r\n");
            if (blank != std::string::npos) parts.push_back(part.substr(blank + 4));
            // Steps over the CRLF, so that start is again at the dashes of a boundary.
            start = next + 2;
        }
        if (parts.size() != 2) return error(400, "Expected metadata and media");
        auto metadata = json::parse(parts[0], nullptr, false);
        if (!metadata.is_object()) return error(400, "Invalid metadata");
        return store(fileFrom(metadata, parts[1]));
    });
    m_server.route("PUT", "/upload/drive/v2/files", [this](const Request& request) {
        if (!m_oauth.authorised(request)) return error(401, "Invalid Credentials");
        auto query = request.query;
        File file;
        {
            // The lock must end with this block, since store takes the same mutex.
            std::lock_guard guard(m_mutex);
            auto found = m_sessions.find(query["upload_id"]);
            if (found == m_sessions.end()) return error(404, "No such upload");
            file = found->second;
            // A session serves one PUT: it is gone even when store then refuses the file.
            m_sessions.erase(found);
        }
        file.bytes = request.body;
        return store(std::move(file));
    });
}

Reply FakeDrive::store(File file) {
    std::lock_guard guard(m_mutex);
    for (const auto& parent : file.parents) {
        // A parent must be the top or a folder already in the list; the identifier of an ordinary
        // file is refused.
        bool known = parent == "root" || std::any_of(m_files.begin(), m_files.end(), [&](const File& f) {
                         return f.id == parent && f.mimeType == folderType;
                     });
        if (!known) return error(404, "File not found: " + parent);
    }
    // Folders count too: with one added folder in the list, the first upload becomes "file-2".
    // Nothing is ever removed from the list, so a number is not given out twice.
    file.id = "file-" + std::to_string(m_files.size() + 1);
    m_files.push_back(file);
    return Reply{ 200, itemOf(file).dump() };
}

// The four addresses lead to the same server. The client's id and secret are not included.
std::map<std::string, std::string> FakeDrive::configuration() const {
    std::string base = m_server.baseURL();
    return { { "google_authorize_url", base + "/o/oauth2/auth" },
             { "google_token_url", base + "/token" },
             { "google_api_url", base },
             { "google_upload_url", base } };
}

// Takes the identifier and the parents as given, without the checks that store makes.
void FakeDrive::addFolder(const std::string& id, const std::string& title, std::vector<std::string> parents) {
    std::lock_guard guard(m_mutex);
    m_files.push_back({ id, title, folderType, std::move(parents), {} });
}

std::vector<FakeDrive::File> FakeDrive::files() const {
    std::lock_guard guard(m_mutex);
    return m_files;
}

}  // namespace folivan::testing
