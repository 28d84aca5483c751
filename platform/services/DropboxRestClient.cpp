/*
 * Carries out Dropbox folder listings, folder creation and uploads one at a time on a background
 * queue and reports to the delegate on the main thread. Each request method passes run a closure
 * that sends its calls through perform and returns an Answer, a closure that names the delegate
 * method to call. A counter shared with the closures ties them to the moment of issue: once
 * cancelAllRequests or the destructor has raised it, older answers are dropped.
 */
#include "platform/services/DropboxRestClient.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/RetryingRequest.h"
#include "platform/services/DropboxSession.h"

namespace platform {
namespace {

using nlohmann::json;

// One POST, described apart from its token so that it can be built again for another try. The
// bytes come from body or from the path in file; the calls made here do not set both.
struct Call {
    Call(std::string url, std::string body, std::string argument = {}, std::string file = {})
        : url(std::move(url)), body(std::move(body)), argument(std::move(argument)), file(std::move(file)) {}
    std::string url;
    std::string body;
    // The Dropbox-API-Arg header of the content host; its calls send bytes, not JSON.
    std::string argument;
    std::string file;
};

HttpResponse perform(const Call& call, const std::function<bool()>& cancelled) {
    auto& session = DropboxSession::shared();
    auto token = session.accessToken();
    // An unlinked session ends here as a failed response, so callers need no check of their own.
    if (!token) return HttpResponse::failure(localized("Folivan is not linked to Dropbox."));
    return RetryingRequest::performSigned(
        [&] {
            HttpRequest request;
            request.method = "POST";
            request.url = call.url;
            request.body = call.body;
            request.bodyFile = call.file;
            request.timeout = 0;
            request.maxBodySize = 32 * 1024 * 1024;
            if (call.argument.empty()) {
                request.setValue("application/json", "Content-Type");
            } else {
                // An HTTP header is limited to ASCII, while the argument may hold a path in any
                // script, so it is escaped first.
                request.setValue(DropboxRestClient::asciiJSON(call.argument), "Dropbox-API-Arg");
                request.setValue("application/octet-stream", "Content-Type");
            }
            return request;
        },
        session.rules(), *token,
        [&]() -> std::optional<std::string> {
            return session.refreshAccessToken() ? session.accessToken() : std::nullopt;
        },
        cancelled);
}

DropboxMetadata metadataOf(const json& entry) {
    DropboxMetadata metadata;
    metadata.path = entry.value("path_display", "");
    metadata.filename = entry.value("name", "");
    metadata.isDirectory = entry.value(".tag", "") == "folder";
    return metadata;
}

// Gives nothing both for a failed response and for a good one that holds no JSON object; a caller
// that must tell them apart asks response.succeeded().
std::optional<json> parsed(const HttpResponse& response) {
    if (!response.succeeded()) return std::nullopt;
    auto answer = json::parse(response.text(), nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    return answer;
}

}  // namespace

DropboxRestClient::DropboxRestClient(std::weak_ptr<DropboxRestClientDelegate> delegate)
    : m_delegate(std::move(delegate)) {
    m_queue.setMaxConcurrentOperationCount(1);
}

DropboxRestClient::~DropboxRestClient() {
    // The order matters: raising the counter first makes answers already posted to the main queue
    // return before they touch this client, and the wait then lets running work finish. The
    // closures share the counter, so they can still read it after the client is gone.
    cancelAllRequests();
    m_queue.waitUntilAllOperationsAreFinished();
}

void DropboxRestClient::cancelAllRequests() {
    // Requests issued at 4 see 5 after this and count as cancelled, running ones included. A
    // request made afterwards records 5 and runs as usual, so the client stays usable.
    ++*m_generation;
    m_queue.cancelAllOperations();
}

void DropboxRestClient::setUploadLimits(std::size_t largestSimpleUpload, std::size_t sessionPart) {
    m_largestSimpleUpload = largestSimpleUpload;
    // With a part of zero bytes each read would bring nothing and a session upload could not get
    // past its start.
    m_sessionPart = std::max<std::size_t>(sessionPart, 1);
}

// Puts a path into the form the API takes: one leading slash, no doubled or trailing ones, and the
// empty string for the root. "//a//b/" collects "a/b/", loses its last slash and becomes "/a/b";
// "/" becomes "".
std::string DropboxRestClient::apiPath(const std::string& path) {
    std::string result;
    for (char c : path)
        if (c != '/' || (!result.empty() && result.back() != '/')) result += c;
    while (!result.empty() && result.back() == '/') result.pop_back();
    return result.empty() ? result : "/" + result;
}

std::string DropboxRestClient::errorText(const HttpResponse& response) {
    if (response.failed()) return response.errorDescription;
    auto answer = json::parse(response.text(), nullptr, false);
    // Text that is not JSON parses to a discarded value, which is no object, so it falls through
    // to the message with the status number.
    if (answer.is_object() && answer.contains("error_summary") && answer["error_summary"].is_string())
        return answer["error_summary"].get<std::string>();
    return localized("Dropbox answered with status ") + std::to_string(response.status);
}

std::string DropboxRestClient::asciiJSON(const std::string& text) {
    return json::parse(text, nullptr, false).dump(-1, ' ', true, json::error_handler_t::replace);
}

void DropboxRestClient::run(std::function<Answer(const std::function<bool()>&)> work) {
    auto generation = m_generation;
    // The number is copied while the counter itself is shared; comparing the two later tells
    // whether a cancel came in between.
    int issued = *generation;
    m_queue.addOperation([this, work = std::move(work), generation, issued] {
        auto cancelled = [generation, issued] { return *generation != issued; };
        Answer answer = work(cancelled);
        DispatchQueue::main().async([this, answer, generation, issued] {
            // The client and its delegate are used on the main thread only, so a client cancelled or
            // gone has bumped the generation before this runs.
            if (*generation != issued) return;
            // A delegate that has gone is no error; its answer is dropped.
            if (auto delegate = m_delegate.lock()) answer(*delegate, *this);
        });
    });
}

void DropboxRestClient::loadMetadata(const std::string& path) {
    // The address is read here, before the work is queued, so the closure does not ask the session
    // for it later.
    std::string api = DropboxSession::shared().apiURL();
    std::string shown = path.empty() ? "/" : path;
    run([api, path, shown](const std::function<bool()>& cancelled) -> Answer {
        DropboxMetadata folder;
        folder.path = shown;
        // For "/a/b" the name is "b"; for the root it is empty, as its API path is.
        folder.filename = std::filesystem::path(apiPath(path)).filename().string();
        folder.isDirectory = true;
        auto response =
            perform({ api + "/2/files/list_folder", json{ { "path", apiPath(path) } }.dump() }, cancelled);
        // Goes on through the pages until has_more is off or there is no cursor to continue with.
        // The delegate gets one folder with the entries of all pages; if a later page fails it
        // gets the error alone.
        while (true) {
            auto answer = parsed(response);
            // Indexing a missing key on this non-const object adds a null, so an absent entries
            // list fails the array test instead of raising an error.
            if (!answer || !(*answer)["entries"].is_array()) {
                std::string error = errorText(response);
                return [error](DropboxRestClientDelegate& delegate, DropboxRestClient& client) {
                    delegate.loadMetadataFailedWithError(client, error);
                };
            }
            for (const auto& entry : (*answer)["entries"])
                if (entry.is_object()) folder.contents.push_back(metadataOf(entry));
            if (!answer->value("has_more", false) || !(*answer)["cursor"].is_string()) break;
            response = perform(
                { api + "/2/files/list_folder/continue", json{ { "cursor", (*answer)["cursor"] } }.dump() },
                cancelled);
        }
        return [folder](DropboxRestClientDelegate& delegate, DropboxRestClient& client) {
            delegate.loadedMetadata(client, folder);
        };
    });
}

void DropboxRestClient::createFolder(const std::string& path) {
    std::string api = DropboxSession::shared().apiURL();
    run([api, path](const std::function<bool()>& cancelled) -> Answer {
        // With autorename off, a name that is taken is an error for the delegate, not a second
        // folder under another name.
        auto response = perform({ api + "/2/files/create_folder_v2",
                                  json{ { "path", apiPath(path) }, { "autorename", false } }.dump() },
                                cancelled);
        auto answer = parsed(response);
        if (!answer || !(*answer)["metadata"].is_object()) {
            std::string error = errorText(response);
            return [error](DropboxRestClientDelegate& delegate, DropboxRestClient& client) {
                delegate.createFolderFailedWithError(client, error);
            };
        }
        DropboxMetadata folder = metadataOf((*answer)["metadata"]);
        // Set from what was asked for, so it does not depend on the reply carrying a ".tag".
        folder.isDirectory = true;
        return [folder](DropboxRestClientDelegate& delegate, DropboxRestClient& client) {
            delegate.createdFolder(client, folder);
        };
    });
}

void DropboxRestClient::uploadFile(const std::string& filename, const std::string& toPath,
                                   const std::string& fromPath) {
    std::string content = DropboxSession::shared().contentURL();
    // The joint may double a slash, which apiPath mends: "/" and "a.pdf" give "//a.pdf", then
    // "/a.pdf".
    std::string destination = apiPath(toPath + "/" + filename);
    // Copied now, so a later setUploadLimits leaves uploads already queued as they were.
    std::size_t largest = m_largestSimpleUpload, part = m_sessionPart;
    run([content, destination, fromPath, largest, part](const std::function<bool()>& cancelled) -> Answer {
        // Mode "add" with autorename does not overwrite: when the name is taken, Dropbox stores
        // the file under a changed one.
        json commit{ { "path", destination }, { "mode", "add" }, { "autorename", true }, { "mute", false } };
        std::error_code failed;
        auto size = std::filesystem::file_size(fromPath, failed);
        HttpResponse response;
        if (failed) {
            response = HttpResponse::failure(localized("The file to upload could not be read."));
        } else if (size <= largest) {
            response = perform({ content + "/2/files/upload", {}, commit.dump(), fromPath }, cancelled);
        } else {
            // A session: the parts go up from memory one at a time, then the commit names the file.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fromPath.c_str(), "rb"),
                                                                 std::fclose);
            // The first part opens the session, middle parts are appended and the last comes with
            // the commit. For 10 bytes in parts of 4: start with 4, append 4 at offset 4, finish
            // with 2 at offset 8. A file that fits in the first part is finished with an empty
            // body.
            std::string sessionId;
            std::uintmax_t offset = 0;
            std::string bytes(part, '\0');
            if (!file) response = HttpResponse::failure(localized("The file to upload could not be read."));
            while (file) {
                std::size_t read = std::fread(bytes.data(), 1, part, file.get());
                // Nothing was read though bytes are still due, as when the file shrank or a read
                // failed. Without this stop the loop would append empty parts for ever, since the
                // offset would no longer grow.
                if (read == 0 && offset < size && !sessionId.empty()) {
                    response = HttpResponse::failure(localized("The file to upload could not be read."));
                    break;
                }
                Call call({}, bytes.substr(0, read));
                if (sessionId.empty()) {
                    call.url = content + "/2/files/upload_session/start";
                    call.argument = json{ { "close", false } }.dump();
                } else if (offset + read < size) {
                    call.url = content + "/2/files/upload_session/append_v2";
                    // The offset is the number of bytes sent in earlier parts; Dropbox refuses a
                    // part whose offset does not match what it holds.
                    call.argument = json{
                        { "cursor", { { "session_id", sessionId }, { "offset", offset } } },
                        { "close", false }
                    }.dump();
                } else {
                    call.url = content + "/2/files/upload_session/finish";
                    call.argument = json{
                        { "cursor", { { "session_id", sessionId }, { "offset", offset } } },
                        { "commit", commit }
                    }.dump();
                }
                response = perform(call, cancelled);
                // Either way response is left for the test after the loop: a failed part with its
                // error, or the finish reply with the stored file's metadata.
                if (!response.succeeded() || call.url.ends_with("/finish")) break;
                // Only the start reply has something to read, the session's id; an append is
                // judged by its status alone.
                if (sessionId.empty()) {
                    auto answer = parsed(response);
                    if (!answer || !(*answer)["session_id"].is_string()) {
                        // Replaced by a failure because the start reply is a good JSON object and
                        // would otherwise pass below for the uploaded file's metadata.
                        response = HttpResponse::failure(localized("Dropbox's answer could not be read."));
                        break;
                    }
                    sessionId = (*answer)["session_id"].get<std::string>();
                }
                offset += read;
            }
        }
        auto answer = parsed(response);
        if (!answer) {
            std::string error = errorText(response);
            if (response.succeeded()) error = localized("Dropbox's answer could not be read.");
            return [error](DropboxRestClientDelegate& delegate, DropboxRestClient& client) {
                delegate.uploadFileFailedWithError(client, error);
            };
        }
        DropboxMetadata uploaded = metadataOf(*answer);
        return [uploaded, fromPath](DropboxRestClientDelegate& delegate, DropboxRestClient& client) {
            // The path comes from the reply, since autorename may have changed it; fromPath goes
            // back as given, so the delegate can tell which upload ended.
            delegate.uploadedFile(client, uploaded.path, fromPath, uploaded);
        };
    });
}

}  // namespace platform
