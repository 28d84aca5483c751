/*
 * Turns Drive's list and insert calls into work for a background queue and brings their results
 * back to the main thread. listFiles and insertFile copy the settings they need, then pass run a
 * closure that does the requests through perform and returns a second closure holding the outcome;
 * run calls that one on the main queue. A failure of any step travels as an HttpResponse to one
 * place per call, where errorText makes the message for the completion.
 */
#include "platform/services/DriveService.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/RetryingRequest.h"
#include "platform/services/OAuthClient.h"

namespace platform {
namespace {

using nlohmann::json;

// The request made by make(), signed with the authorizer's token, under the retry rules.
HttpResponse perform(GoogleAuthorizer* authorizer, const RetryingRequest::Rules& rules,
                     const std::function<HttpRequest()>& make, const std::function<bool()>& cancelled) {
    // Without an authorizer or a token no request is sent; the failed response takes the same way
    // to the completion as a network error.
    auto token = authorizer ? authorizer->accessToken() : std::nullopt;
    if (!token) return HttpResponse::failure(localized("Folivan is not signed in to Google Drive."));
    return RetryingRequest::performSigned(
        make, rules, *token,
        [&]() -> std::optional<std::string> {
            // A refresh that fails yields no token, so there is nothing to sign a further try
            // with.
            return authorizer->refresh() ? authorizer->accessToken() : std::nullopt;
        },
        cancelled);
}

// Absent keys become empty strings or false, and a missing or odd parents list leaves the file
// without parents, so a sparse item still gives a DriveFile.
DriveFile fileOf(const json& item) {
    DriveFile file;
    file.identifier = item.value("id", "");
    file.title = item.value("title", "");
    file.mimeType = item.value("mimeType", "");
    if (item.contains("parents") && item["parents"].is_array())
        for (const auto& parent : item["parents"])
            if (parent.is_object())
                file.parents.push_back({ parent.value("id", ""), parent.value("isRoot", false) });
    return file;
}

// Empty fields are left out rather than sent empty. A file titled "a" in folder "x" gives
// {"title":"a","parents":[{"id":"x"}]}; isRoot is read from answers but not sent.
json metadataOf(const DriveFile& file) {
    json metadata{ { "title", file.title } };
    if (!file.mimeType.empty()) metadata["mimeType"] = file.mimeType;
    if (!file.parents.empty()) {
        metadata["parents"] = json::array();
        for (const auto& parent : file.parents)
            metadata["parents"].push_back({ { "id", parent.identifier } });
    }
    return metadata;
}

}  // namespace

DriveService::DriveService() { m_queue.setMaxConcurrentOperationCount(2); }

DriveService::~DriveService() {
    // Cancelling first drops what has not begun, so the wait below is for running work only. An
    // answer already posted to the main queue can still run afterwards; it holds its own data and
    // does not touch the service.
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

std::string DriveService::errorText(const HttpResponse& response) {
    if (response.failed()) return response.errorDescription;
    // Parsing without exceptions gives a discarded value for text that is not JSON, and that is no
    // object. A 502 with an HTML page therefore falls through to the text with the status number.
    auto answer = json::parse(response.text(), nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_object() &&
        answer["error"].contains("message") && answer["error"]["message"].is_string())
        return answer["error"]["message"].get<std::string>();
    return localized("Google Drive answered with status ") + std::to_string(response.status);
}

// Runs work on the queue, with a test it can poll for cancellation, and the closure that work
// returns on the main queue. The caller gets the ticket at once, before there is an outcome.
std::shared_ptr<DriveTicket> DriveService::run(
    std::function<std::function<void()>(const std::function<bool()>&)> work) {
    auto ticket = std::make_shared<DriveTicket>();
    m_queue.addOperation([ticket, work = std::move(work)] {
        auto answer = work([ticket] { return ticket->isCancelled(); });
        DispatchQueue::main().async([ticket, answer] {
            // Asked again here because the ticket may have been cancelled while the answer waited.
            // Tickets are cancelled on the main thread too, so nothing can come between this test
            // and the call.
            if (!ticket->isCancelled()) answer();
        });
    });
    return ticket;
}

std::shared_ptr<DriveTicket> DriveService::listFiles(
    const std::string& query, int maxResults,
    std::function<void(const DriveFileList&, const std::string&)> completion) {
    std::string api = Configuration::address("google_api_url", "https://www.googleapis.com");
    // Three tries with retry on, one with it off. This and the next two values are copied now, so
    // a setter called later neither changes a request under way nor races with the queue's thread.
    RetryingRequest::Rules rules{ m_retryEnabled ? 3 : 1, m_backOff, 60 };
    auto authorizer = m_authorizer;
    bool allPages = m_fetchNextPages;
    return run([=](const std::function<bool()>& cancelled) -> std::function<void()> {
        DriveFileList list;
        std::string pageToken;
        // The first request goes without a token and each later one carries the token of the page
        // before. With page merging on, pages of 100, 100 and 30 items give one list of 230:
        // maxResults bounds a page, not the merged list. With it off the loop ends after one page.
        do {
            std::vector<std::pair<std::string, std::string>> parameters{
                { "q", query }, { "maxResults", std::to_string(maxResults) }
            };
            if (!pageToken.empty()) parameters.emplace_back("pageToken", pageToken);
            auto response = perform(
                authorizer.get(), rules,
                [&] {
                    HttpRequest request;
                    request.url = api + "/drive/v2/files?" + formEncoded(parameters);
                    return request;
                },
                cancelled);
            // A failed response becomes a null value, so the one test below catches both failures
            // and answers of the wrong shape. An error on a later page discards the items gathered
            // so far.
            auto answer = response.succeeded() ? json::parse(response.text(), nullptr, false) : json();
            if (!answer.is_object() || !answer.contains("items") || !answer["items"].is_array()) {
                std::string error = errorText(response);
                // A successful status carries no error message, so errorText would only report the
                // status; the unreadable answer gets a text of its own.
                if (response.succeeded()) error = localized("Google Drive's answer could not be read.");
                return [completion, error] { completion({}, error); };
            }
            for (const auto& item : answer["items"])
                if (item.is_object()) list.items.push_back(fileOf(item));
            pageToken = answer.contains("nextPageToken") && answer["nextPageToken"].is_string()
                            ? answer["nextPageToken"].get<std::string>()
                            : std::string();
        } while (allPages && !pageToken.empty());
        return [completion, list] { completion(list, {}); };
    });
}

std::shared_ptr<DriveTicket> DriveService::insertFile(
    const DriveFile& metadata, const std::string& path, const std::string& mimeType,
    std::function<void(const DriveFile&, const std::string&)> completion) {
    std::string upload =
        Configuration::address("google_upload_url", "https://www.googleapis.com") + "/upload/drive/v2/files";
    RetryingRequest::Rules rules{ m_retryEnabled ? 3 : 1, m_backOff, 60 };
    auto authorizer = m_authorizer;
    // Measures the file on the queue, picks one of two upload protocols by its size, and leaves
    // the last reply in response, which is judged once at the end for both.
    return run([=](const std::function<bool()>& cancelled) -> std::function<void()> {
        std::error_code failed;
        auto size = std::filesystem::file_size(path, failed);
        HttpResponse response;
        if (failed) {
            response = HttpResponse::failure(localized("The file to upload could not be read."));
        } else if (size <= largestMultipartUpload) {
            // The limit is inclusive: 5,242,880 bytes still go up in one request from memory, one
            // byte more takes the resumable way.
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // A boundary that the file's bytes cannot hold by chance.
            std::string boundary = "folivan-" + OAuthClient::randomToken();
            // Two parts, in the order the multipart upload expects: the metadata as JSON, then the
            // file's bytes. The last boundary has two more dashes, which mark the end of the body.
            std::string body = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                               metadataOf(metadata).dump() + "\r\n--" + boundary +
                               "\r\nContent-Type: " + mimeType + "\r\n\r\n" + bytes + "\r\n--" + boundary +
                               "--\r\n";
            response = perform(
                authorizer.get(), rules,
                [&] {
                    HttpRequest request;
                    request.method = "POST";
                    request.url = upload + "?uploadType=multipart";
                    request.body = body;
                    request.timeout = 0;
                    request.setValue("multipart/related; boundary=" + boundary, "Content-Type");
                    return request;
                },
                cancelled);
        } else {
            // The first of two steps sends only the metadata and announces the type and length of
            // the bytes to come. Drive's reply names the upload session's address in its Location
            // header.
            response = perform(
                authorizer.get(), rules,
                [&] {
                    HttpRequest request;
                    request.method = "POST";
                    request.url = upload + "?uploadType=resumable";
                    request.body = metadataOf(metadata).dump();
                    request.setValue("application/json; charset=UTF-8", "Content-Type");
                    request.setValue(mimeType, "X-Upload-Content-Type");
                    request.setValue(std::to_string(size), "X-Upload-Content-Length");
                    return request;
                },
                cancelled);
            auto location = response.headers.find("location");
            if (response.succeeded() && location != response.headers.end()) {
                // Copied out because the assignment to response below replaces the headers that
                // location points into.
                std::string session = location->second;
                response = perform(
                    authorizer.get(), rules,
                    [&] {
                        HttpRequest request;
                        request.method = "PUT";
                        request.url = session;
                        // The path is passed on instead of the bytes, so a large file is not read
                        // into memory here.
                        request.bodyFile = path;
                        request.timeout = 0;
                        request.setValue(mimeType, "Content-Type");
                        return request;
                    },
                    cancelled);
            } else if (response.succeeded()) {
                // A reply that opened no session must not be taken below for the inserted file.
                response = HttpResponse::failure(localized("Google Drive's answer could not be read."));
            }
        }
        auto answer = response.succeeded() ? json::parse(response.text(), nullptr, false) : json();
        // An answer without an id does not describe an inserted file, so it counts as a failure
        // even with a good status.
        if (!answer.is_object() || !answer.contains("id")) {
            std::string error = errorText(response);
            if (response.succeeded()) error = localized("Google Drive's answer could not be read.");
            return [completion, error] { completion({}, error); };
        }
        DriveFile inserted = fileOf(answer);
        return [completion, inserted] { completion(inserted, {}); };
    });
}

}  // namespace platform
