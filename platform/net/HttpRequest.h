#pragma once
// One HTTP request as the platform's clients describe it: the method, the URL, extra headers, a body in
// memory or read from a file, a time-out for the whole exchange, a connect and a stall limit, and a cap on
// the reply body. A plain value.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method{ "GET" };
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as it is; bodyFile, when set, is sent instead (large uploads never sit in memory).
    std::string body;
    std::string bodyFile;
    // Seconds for connecting, sending and reading the whole reply; 0 leaves the whole exchange unbounded,
    // held only by the connect and stall limits (uploads of any size).
    double timeout{ 60 };
    double connectTimeout{ 10 };
    // Seconds without a byte moving either way.
    double stallTimeout{ 60 };
    // A reply body beyond this many bytes ends the request as an error.
    std::size_t maxBodySize{ 8 * 1024 * 1024 };
    // Reads the reply without keeping its body (for requests made only to see where they lead).
    bool discardBody{ false };

    void setValue(std::string value, std::string header) {
        headers.emplace_back(std::move(header), std::move(value));
    }
};

}  // namespace platform
