/*
 * Prepares libcurl handles with the settings all transfers share and turns libcurl's result codes
 * into HttpResponse errors. makeTransfer() returns the handle together with its header list, and
 * the caller adds its callbacks, limits and body before running it. When the transfer fails,
 * failureFor() picks the error and its text, and failure() builds the response, also for errors
 * found before libcurl runs.
 */
#include "platform/net/CurlSetup.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"

namespace platform::curl {
namespace {

// A line break would end the header early and make the rest of its text a header of its own.
bool safeHeaderText(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

Transfer makeTransfer(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers) {
    // Global set-up must precede the first handle and run once, even when several threads start
    // transfers together.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Transfer transfer;
    transfer.handle.reset(curl_easy_init());
    CURL* handle = transfer.handle.get();
    if (!handle) return transfer;
    for (const auto& [name, value] : headers) {
        if (!safeHeaderText(name) || !safeHeaderText(value)) continue;
        // The list keeps its head, which the first append makes.
        if (curl_slist* head = curl_slist_append(transfer.headers.get(), (name + ": " + value).c_str())) {
            (void)transfer.headers.release();
            // Without the release(), reset() would free the old list, which from the second append
            // on is the very list that head points to. If an append fails, that header is left out
            // and the list stays as it was.
            transfer.headers.reset(head);
        }
    }
    // libcurl copies string options, so url need not outlive this call.
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Without this, libcurl may use signals to time out name lookups, which does not suit a
    // program with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Another authority may be trusted (a test's own, a company's), never none.
    if (std::string authorities = Configuration::string("tls_ca_file"); !authorities.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.headers.get());
    return transfer;
}

HttpResponse failure(HttpResponse::Error error, const std::string& description) {
    HttpResponse response;
    response.error = error;
    response.errorDescription = localized(description);
    return response;
}

HttpResponse failureFor(CURLcode code, bool tooLarge) {
    using Error = HttpResponse::Error;
    // Checked before the code: a body callback that refuses data ends the transfer with a write
    // error, which would otherwise come out as Failed.
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return failure(Error::TooLarge, "The server's reply is too large.");
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return failure(Error::TimedOut, "The request timed out.");
        // The progress callback asked for the end.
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

}  // namespace platform::curl
