#pragma once
// One HTTP GET as the platform's clients describe it: the URL, extra headers, a time-out for the whole
// exchange and a cap on the reply body. A plain value.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Seconds for connecting, sending and reading the whole reply.
    double timeout{ 60 };
    // A reply body beyond this many bytes ends the request as an error.
    std::size_t maxBodySize{ 8 * 1024 * 1024 };
    // Reads the reply without keeping its body (for requests made only to see where they lead).
    bool discardBody{ false };

    void setValue(std::string value, std::string header) {
        headers.emplace_back(std::move(header), std::move(value));
    }
};

}  // namespace platform
