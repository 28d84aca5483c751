#pragma once
// What one HTTP request came back with: an error (nothing else then matters), or the status, the body and,
// for a redirect, the absolute address it points at, which the client never follows itself. A plain value.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

struct HttpResponse {
    enum class Error { None, BadURL, CannotConnect, TimedOut, TooLarge, Cancelled, Failed };

    Error error{ Error::None };
    // The error's description for the user (empty without an error).
    std::string errorDescription;
    int status{ 0 };
    Data body;
    // The last reply's headers, names in lower case.
    std::map<std::string, std::string> headers;
    // The next address of a redirect (status 3xx with a location), resolved against the request's URL.
    std::optional<std::string> redirectURL;

    // A response that failed for the given reason.
    static HttpResponse failure(const std::string& description) {
        HttpResponse response;
        response.error = Error::Failed;
        response.errorDescription = description;
        return response;
    }

    bool failed() const { return error != Error::None; }
    // Neither an error nor an HTTP status of 400 or above.
    bool succeeded() const { return !failed() && status < 400; }
    std::string text() const { return std::string(body.begin(), body.end()); }
};

}  // namespace platform
