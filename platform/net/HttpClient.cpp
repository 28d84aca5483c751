#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlSetup.h"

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
    if (cancelled && cancelled())
        return curl::failure(HttpResponse::Error::Cancelled, "The request was cancelled.");

    curl::Transfer curlTransfer = curl::makeTransfer(request.url, request.headers);
    if (!curlTransfer.handle)
        return curl::failure(HttpResponse::Error::Failed, "The request could not be made.");
    Transfer transfer{ request, cancelled, {}, false, {} };
    CURL* handle = curlTransfer.handle.get();
    auto timeout = static_cast<long>(std::clamp(request.timeout, 0.001, 3600.0) * 1000);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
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
    if (code != CURLE_OK) return curl::failureFor(code, transfer.tooLarge);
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
