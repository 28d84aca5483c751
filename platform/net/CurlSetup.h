#pragma once
// The one libcurl set-up that every HTTP transfer of the platform starts from: http and https only, no
// redirect followed, no signals, TLS peer and host always verified (against the system's authorities, or
// the file that the configuration names under "tls_ca_file"), the caller's headers (lines with a line
// break left out), and the failures as the platform's errors. Safe from any thread.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HttpResponse.h"

namespace platform::curl {

using Handle = std::unique_ptr<CURL, void (*)(CURL*)>;
using HeaderList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

struct Transfer {
    Handle handle{ nullptr, curl_easy_cleanup };
    // Must outlive the transfer: the handle points at it.
    HeaderList headers{ nullptr, curl_slist_free_all };
};

// A handle for url, ready for the caller's callbacks and time-outs; a null handle when libcurl cannot
// make one.
Transfer makeTransfer(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers);

HttpResponse failure(HttpResponse::Error error, const std::string& description);
// The platform's error for a failed transfer; tooLarge when the caller's body cap ended it.
HttpResponse failureFor(CURLcode code, bool tooLarge);

}  // namespace platform::curl
