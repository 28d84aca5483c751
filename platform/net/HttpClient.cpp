/*
 * Runs one HTTP request through a blocking libcurl transfer. perform() sets up the handle, and
 * while it runs libcurl calls the functions here, which collect the body and headers in a local
 * Transfer, read the upload file and poll for cancellation. The outcome becomes an HttpResponse,
 * with the next address filled in for a redirect. send() wraps the same call in an operation for a
 * queue.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlSetup.h"

namespace platform {
namespace {

// The context of libcurl's callbacks. It refers to perform()'s own arguments, so it must not
// outlive that call.
struct Transfer {
    const HttpRequest& request;
    const std::function<bool()>& cancelled;
    Data body;
    bool tooLarge{ false };
    std::string location;
    std::map<std::string, std::string> headers;
};

size_t receiveBody(char* bytes, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    size_t length = size * count;
    // Claiming the whole length keeps the transfer going without storing anything.
    if (transfer.request.discardBody) return length;
    // Needed besides libcurl's own size limit, since a reply need not announce its length. With a
    // cap of 1000 and 900 bytes held, 200 more are refused, while 100 still fit. Returning 0 makes
    // libcurl end the transfer, and tooLarge tells failureFor() why.
    if (transfer.body.size() + length > transfer.request.maxBodySize) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.insert(transfer.body.end(), bytes, bytes + length);
    return length;
}

// Keeps the headers, and the Location, of the last reply seen.
size_t receiveHeader(char* bytes, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    std::string line(bytes, size * count);
    // A status line starts a new reply, for instance the final one after a 100 Continue, so what
    // the earlier one left is dropped.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer.location.clear();
        transfer.headers.clear();
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return size * count;
    std::string name = line.substr(0, colon);
    // Header names are case-insensitive; lower case gives the map one key for each.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    size_t first = value.find_first_not_of(" \t");
    size_t last = value.find_last_not_of(" \t\r\n");
    // From " text/html\r\n", first is 1 and last is 9, which leaves the 9 characters of
    // "text/html".
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    if (name == "location") transfer.location = value;
    // Of a repeated header the last value stays.
    transfer.headers[name] = value;
    return size * count;
}

// At the end of the file fread gives 0, which libcurl takes as the end of the body.
size_t sendBody(char* bytes, size_t size, size_t count, void* context) {
    return std::fread(bytes, 1, size * count, static_cast<std::FILE*>(context));
}

// A result other than 0 aborts the transfer, which failureFor() reports as Cancelled. An empty
// function never cancels.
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
    // "a/b:c" is a relative path, because the slash before the colon cannot be part of a scheme.
    return std::all_of(location.begin(), location.begin() + static_cast<long>(colon),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// Owns its request, so what perform() refers to lasts as long as the transfer.
class HttpOperation : public Operation {
public:
    HttpOperation(HttpRequest request, std::function<void(HttpResponse)> completion)
        : m_request(std::move(request)), m_completion(std::move(completion)) {}

    void main() override {
        HttpResponse response = HttpClient::perform(m_request, [this] { return isCancelled(); });
        // Checked again, since the operation may be cancelled after the response has arrived.
        if (!isCancelled() && m_completion) m_completion(std::move(response));
        // Lets go of whatever the completion captured, even if a caller keeps the operation
        // longer.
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
    // A request cancelled while it waited in a queue makes no connection.
    if (cancelled && cancelled())
        return curl::failure(HttpResponse::Error::Cancelled, "The request was cancelled.");

    curl::Transfer curlTransfer = curl::makeTransfer(request.url, request.headers);
    if (!curlTransfer.handle)
        return curl::failure(HttpResponse::Error::Failed, "The request could not be made.");
    // libcurl gets a pointer to this, so it has to stay in place until curl_easy_perform returns.
    Transfer transfer{ request, cancelled, {}, false, {}, {} };
    CURL* handle = curlTransfer.handle.get();
    // Keeps the value between 1 ms and an hour: 2.5 s gives 2500 and 0.0002 s gives 1. It must not
    // reach 0, which libcurl reads as its default.
    auto milliseconds = [](double seconds) {
        return static_cast<long>(std::clamp(seconds, 0.001, 3600.0) * 1000);
    };
    // The connection may not take longer than the whole request: with a time-out of 5 and a
    // connect time-out of 10, it gets 5. A time-out of 0 or less sets no overall limit, and the
    // stall limit still applies.
    double connect =
        request.timeout > 0 ? std::min(request.timeout, request.connectTimeout) : request.connectTimeout;
    if (request.timeout > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(connect));
    // Less than a byte a second for the stall limit's length ends the transfer as timed out.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, so 2.9 becomes 2. At least 1, because 0 would switch the stall check off.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stallTimeout)));
    // Closes the file on every way out, but not before the transfer that reads it has ended.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> upload(nullptr, std::fclose);
    if (!request.bodyFile.empty()) {
        upload.reset(std::fopen(request.bodyFile.c_str(), "rb"));
        if (!upload) return curl::failure(HttpResponse::Error::Failed, "The file to send could not be read.");
        // Seeks to the end to learn the length, so that libcurl can announce it, then back to send
        // from the start.
        std::fseek(upload.get(), 0, SEEK_END);
        long length = std::ftell(upload.get());
        std::rewind(upload.get());
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, sendBody);
        curl_easy_setopt(handle, CURLOPT_READDATA, upload.get());
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(length));
    } else if (request.method != "GET" || !request.body.empty()) {
        // libcurl does not copy these bytes, so request.body must stay unchanged during the
        // transfer. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // Changes only the method's name in the request; how the body is sent was settled by the
    // options above.
    if (request.method != "GET") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only with this at 0; without it, a running transfer
    // could not be cancelled.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // Refuses a reply whose announced length is over the cap before its body is read. A discarded
    // body takes no memory here, so its length does not matter.
    if (!request.discardBody)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodySize));

    // While the reply is on its way, virtual time may not jump past it to a time-out or a later timer.
    RunLoop::IoHold hold;
    CURLcode code = curl_easy_perform(handle);
    // What arrived before a failure is dropped.
    if (code != CURLE_OK) return curl::failureFor(code, transfer.tooLarge);
    HttpResponse response;
    long status = 0;
    // A status such as 404 also gets here, since only a failed transfer counts as an error.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    response.body = std::move(transfer.body);
    response.headers = std::move(transfer.headers);
    if (status >= 300 && status < 400 && !transfer.location.empty()) {
        // The handle owns the string libcurl puts here, so it is copied before the handle goes. It
        // is the location made absolute: "y" in the reply for path /a/x becomes the full address
        // of /a/y.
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
    // Making the operation already takes its I/O hold, so virtual time is held before the queue
    // gets the request.
    auto operation = std::make_shared<HttpOperation>(std::move(request), std::move(completion));
    queue.addOperation(operation);
    return operation;
}

}  // namespace platform
