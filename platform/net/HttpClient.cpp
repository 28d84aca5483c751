#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

struct Transfer {
    const HttpRequest& request;
    const std::function<bool()>& cancelled;
    Data body;
    bool tooLarge{ false };
    std::string location;
};

size_t receiveBody(char* bytes, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    size_t length = size * count;
    if (transfer.request.discardBody) return length;
    if (transfer.body.size() + length > transfer.request.maxBodySize) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.insert(transfer.body.end(), bytes, bytes + length);
    return length;
}

// Keeps the Location header of the last reply seen.
size_t receiveHeader(char* bytes, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::string line(bytes, size * count);
    if (line.rfind("HTTP/", 0) == 0) transfer.location.clear();
    constexpr std::string_view name = "location:";
    if (line.size() > name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        std::string value = line.substr(name.size());
        size_t first = value.find_first_not_of(" \t");
        size_t last = value.find_last_not_of(" \t\r\n");
        transfer.location =
            first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    }
    return size * count;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    return transfer.cancelled && transfer.cancelled() ? 1 : 0;
}

// A location such as "file:/etc/passwd" or "javascript:x" names its own scheme; libcurl would read one it
// cannot fetch as a relative path, so such a location is handed back as it is, for the caller to refuse.
bool hasScheme(const std::string& location) {
    size_t colon = location.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(location[0])))
        return false;
    return std::all_of(location.begin(), location.begin() + static_cast<long>(colon),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool safeHeaderText(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

HttpResponse failure(HttpResponse::Error error, const std::string& description) {
    HttpResponse response;
    response.error = error;
    response.errorDescription = localized(description);
    return response;
}

HttpResponse failureFor(CURLcode code, const Transfer& transfer) {
    using Error = HttpResponse::Error;
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return failure(Error::TooLarge, "The server's reply is too large.");
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return failure(Error::TimedOut, "The request timed out.");
        case CURLE_ABORTED_BY_CALLBACK:
            return failure(Error::Cancelled, "The request was cancelled.");
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return failure(Error::BadURL, "The address is not a web address.");
        case CURLE_COULDNT_RESOLVE_HOST:
            return failure(Error::CannotConnect, "A server with the specified hostname could not be found.");
        case CURLE_COULDNT_CONNECT:
            return failure(Error::CannotConnect, "Could not connect to the server.");
        default:
            return failure(Error::Failed, curl_easy_strerror(code));
    }
}

class HttpOperation : public Operation {
public:
    HttpOperation(HttpRequest request, std::function<void(HttpResponse)> completion)
        : m_request(std::move(request)), m_completion(std::move(completion)) {}

    void main() override {
        HttpResponse response = HttpClient::perform(m_request, [this] { return isCancelled(); });
        if (!isCancelled() && m_completion) m_completion(std::move(response));
        m_completion = nullptr;
        m_hold.reset();
    }

private:
    HttpRequest m_request;
    std::function<void(HttpResponse)> m_completion;
    // From the moment it is queued until its completion has run (and so handed its result on), a request
    // keeps virtual time from jumping past it.
    std::unique_ptr<RunLoop::IoHold> m_hold{ std::make_unique<RunLoop::IoHold>() };
};

}  // namespace

HttpResponse HttpClient::perform(const HttpRequest& request, const std::function<bool()>& cancelled) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (cancelled && cancelled())
        return failure(HttpResponse::Error::Cancelled, "The request was cancelled.");

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    if (!curl) return failure(HttpResponse::Error::Failed, "The request could not be made.");
    for (const auto& [name, value] : request.headers) {
        if (!safeHeaderText(name) || !safeHeaderText(value)) continue;
        // The list keeps its head, which the first append makes.
        if (curl_slist* head = curl_slist_append(headers.get(), (name + ": " + value).c_str())) {
            (void)headers.release();
            headers.reset(head);
        }
    }
    Transfer transfer{ request, cancelled, {}, false, {} };
    CURL* handle = curl.get();
    auto timeout = static_cast<long>(std::clamp(request.timeout, 0.001, 3600.0) * 1000);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (!request.discardBody)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodySize));

    // While the reply is on its way, virtual time may not jump past it to a time-out or a later timer.
    RunLoop::IoHold hold;
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) return failureFor(code, transfer);
    HttpResponse response;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    response.body = std::move(transfer.body);
    if (status >= 300 && status < 400 && !transfer.location.empty()) {
        char* next = nullptr;
        if (hasScheme(transfer.location))
            response.redirectURL = transfer.location;
        else if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
            response.redirectURL = std::string(next);
    }
    return response;
}

std::shared_ptr<Operation> HttpClient::send(HttpRequest request, OperationQueue& queue,
                                            std::function<void(HttpResponse)> completion) {
    auto operation = std::make_shared<HttpOperation>(std::move(request), std::move(completion));
    queue.addOperation(operation);
    return operation;
}

}  // namespace platform
