/*
 * Keeps folders as a set of paths and files as a map from path to bytes, and answers four API
 * routes from them. Paths are compared as written, case included; a parent is whatever stands
 * before the last slash, which makes the top folder the empty path. One shared lambda builds a
 * listing page for both the first call and the continuing one. Each handler checks the
 * authorisation first, then holds the mutex while it works on the paths.
 */
#include "tests/support/FakeDropbox.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace folivan::testing {
namespace {

using nlohmann::json;
using Reply = ServiceFakeServer::Reply;
using Request = ServiceFakeServer::Request;

// Only the status and error_summary tell failures apart; the tag is "other" each time.
Reply dropboxError(int status, const std::string& summary) {
    return Reply{ status, json{ { "error_summary", summary }, { "error", { { ".tag", "other" } } } }.dump() };
}

std::string lower(std::string text) {
    // The unsigned char parameter matters, since tolower is undefined for negative values such as
    // the bytes of UTF-8 letters where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "/Scans/a.pdf" gives "/Scans", and "/Scans" gives the empty path of the top folder.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

// The parameters have been moved from by the time m_oauth is built, so it gets the members
// instead, and these must be declared before it.
FakeDropbox::FakeDropbox(std::string appKey, std::string appSecret)
    : m_appKey(std::move(appKey)),
      m_appSecret(std::move(appSecret)),
      m_oauth(m_server, m_appKey, m_appSecret, "/oauth2/authorize", "/oauth2/token") {
    // Takes no lock, so the caller must hold m_mutex. Both listing routes capture a copy, because
    // this local is gone once the constructor returns.
    auto listed = [this](const std::string& folder, size_t offset) {
        std::vector<json> entries;
        // The parent of the empty path is the empty path again, so without the first test the top
        // folder would list itself.
        for (const auto& path : m_folders)
            if (!path.empty() && parentOf(path) == folder)
                entries.push_back({ { ".tag", "folder" },
                                    { "name", path.substr(path.rfind('/') + 1) },
                                    { "path_display", path },
                                    { "path_lower", lower(path) } });
        for (const auto& [path, bytes] : m_files)
            if (parentOf(path) == folder)
                entries.push_back({ { ".tag", "file" },
                                    { "name", path.substr(path.rfind('/') + 1) },
                                    { "path_display", path },
                                    { "size", bytes.size() } });
        // The offset counts folders and files together, folders first. With a page size of 2 and
        // five entries in "/Scans", the cursors are "/Scans|2", "/Scans|4" and "/Scans|5", and
        // has_more is false on the last page.
        size_t end = std::min(entries.size(), offset + static_cast<size_t>(m_pageSize));
        json page{ { "entries", json::array() },
                   { "has_more", end < entries.size() },
                   { "cursor", folder + "|" + std::to_string(end) } };
        for (size_t i = offset; i < end; ++i) page["entries"].push_back(entries[i]);
        return Reply{ 200, page.dump() };
    };
    m_server.route("POST", "/2/files/list_folder", [this, listed](const Request& request) {
        if (!m_oauth.authorised(request)) return dropboxError(401, "expired_access_token/");
        auto body = json::parse(request.body, nullptr, false);
        // On an object, [] adds a missing key as null, so a request without a path fails the
        // string test and gets the 400.
        if (!body.is_object() || !body["path"].is_string()) return dropboxError(400, "bad request");
        std::string path = body["path"];
        std::lock_guard guard(m_mutex);
        if (!m_folders.count(path)) return dropboxError(409, "path/not_found/");
        return listed(path, 0);
    });
    m_server.route("POST", "/2/files/list_folder/continue", [this, listed](const Request& request) {
        if (!m_oauth.authorised(request)) return dropboxError(401, "expired_access_token/");
        std::string cursor = json::parse(request.body, nullptr, false).value("cursor", "");
        // The last bar is the separator, so a folder's name may contain bars of its own.
        size_t bar = cursor.rfind('|');
        if (bar == std::string::npos) return dropboxError(409, "reset/");
        std::lock_guard guard(m_mutex);
        return listed(cursor.substr(0, bar), std::stoul(cursor.substr(bar + 1)));
    });
    m_server.route("POST", "/2/files/create_folder_v2", [this](const Request& request) {
        if (!m_oauth.authorised(request)) return dropboxError(401, "expired_access_token/");
        auto body = json::parse(request.body, nullptr, false);
        std::string path = body.is_object() ? body.value("path", "") : "";
        std::lock_guard guard(m_mutex);
        if (path.empty() || m_folders.count(path) || m_files.count(path))
            return dropboxError(409, "path/conflict/folder/");
        // Missing parents are not created on the way: "/a/b" needs "/a" to be there.
        if (!m_folders.count(parentOf(path))) return dropboxError(409, "path/not_found/");
        m_folders.insert(path);
        std::string name = path.substr(path.rfind('/') + 1);
        return Reply{ 200, json{ { "metadata", { { "name", name }, { "path_display", path } } } }.dump() };
    });
    m_server.route("POST", "/2/files/upload", [this](const Request& request) {
        if (!m_oauth.authorised(request)) return dropboxError(401, "expired_access_token/");
        // The arguments arrive as JSON in a header, which leaves the body free for the raw bytes.
        // The header is looked up in lower case.
        auto argument =
            json::parse(request.headers.count("dropbox-api-arg") ? request.headers.at("dropbox-api-arg") : "",
                        nullptr, false);
        if (!argument.is_object() || !argument["path"].is_string()) return dropboxError(400, "bad Dropbox-API-Arg");
        std::string path = argument["path"];
        std::lock_guard guard(m_mutex);
        if (!m_folders.count(parentOf(path))) return dropboxError(409, "path/not_found/");
        if (m_files.count(path)) {
            // Without autorename a taken path is refused and the bytes stored there stay as they
            // were.
            if (!argument.value("autorename", false)) return dropboxError(409, "path/conflict/file/");
            size_t dot = path.rfind('.');
            std::string stem = path.substr(0, dot),
                        extension = dot == std::string::npos ? "" : path.substr(dot);
            // Counts up to the first free name: with "/a.pdf" and "/a (1).pdf" taken, a new
            // "/a.pdf" lands at "/a (2).pdf".
            for (int number = 1; m_files.count(path); ++number)
                path = stem + " (" + std::to_string(number) + ")" + extension;
        }
        m_files[path] = request.body;
        // The answer gives the path really used, which after a rename is not the one asked for.
        std::string name = path.substr(path.rfind('/') + 1);
        return Reply{
            200, json{ { "name", name }, { "path_display", path }, { "size", request.body.size() } }.dump()
        };
    });
}

// The API and content addresses both point at this one server.
std::map<std::string, std::string> FakeDropbox::configuration() const {
    std::string base = m_server.baseURL();
    return { { "dropbox_app_key", m_appKey },
             { "dropbox_app_secret", m_appSecret },
             { "dropbox_authorize_url", base + "/oauth2/authorize" },
             { "dropbox_token_url", base + "/oauth2/token" },
             { "dropbox_api_url", base },
             { "dropbox_content_url", base } };
}

// Adds this path alone. Listing a parent that was never added still answers 409.
void FakeDropbox::addFolder(const std::string& path) {
    std::lock_guard guard(m_mutex);
    m_folders.insert(path);
}

// Replaces what is stored at the path, with neither the parent check nor the renaming of an
// upload.
void FakeDropbox::addFile(const std::string& path, std::string bytes) {
    std::lock_guard guard(m_mutex);
    m_files[path] = std::move(bytes);
}

std::set<std::string> FakeDropbox::folders() const {
    std::lock_guard guard(m_mutex);
    return m_folders;
}

// Returns a copy, so later uploads do not change what the caller holds.
std::map<std::string, std::string> FakeDropbox::files() const {
    std::lock_guard guard(m_mutex);
    return m_files;
}

}  // namespace folivan::testing
