#pragma once
// One call to a web service under the services' rules: an answer of 401 asks for fresh authorisation
// once and repeats once; 429 waits what Retry-After asks (at most a minute) and repeats; 5xx answers and
// transport errors are tried three times with a doubling back-off. Every wait is counted and bounded, and
// ends early on cancel. Runs on the calling thread (never the main one: it sleeps).

#include <functional>
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace platform {

class RetryingRequest {
public:
    struct Rules {
        int tries{ 3 };
        // Seconds before the second try; doubled before each later one.
        double backOff{ 1 };
        double longestRetryAfter{ 60 };
    };

    // make() builds the request afresh for every try (so a refreshed token is sent); refresh() answers
    // whether new authorisation was obtained. Plain http is refused unless it goes to a loopback host.
    static HttpResponse perform(const std::function<HttpRequest()>& make, const Rules& rules,
                                const std::function<bool()>& refresh = {},
                                const std::function<bool()>& cancelled = {});

    // perform() for a service that signs with a bearer token: every try carries "Authorization: Bearer"
    // and the latest token; refreshed() answers a new token after a 401, or nothing when none was had.
    static HttpResponse performSigned(const std::function<HttpRequest()>& make, const Rules& rules,
                                      std::string token,
                                      const std::function<std::optional<std::string>()>& refreshed,
                                      const std::function<bool()>& cancelled = {});

    // Whether the URL may be used by a service client: https, or http to 127.0.0.1, ::1 or localhost.
    static bool allowedURL(const std::string& url);
};

}  // namespace platform
