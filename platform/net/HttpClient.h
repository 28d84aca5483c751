#pragma once
// The platform's HTTP client on libcurl: http and https only, TLS peer and host always verified, no
// signals, a bounded time-out and body per request, and no redirect followed (each hop's next address is
// handed back instead). A running transfer holds the main loop's I/O hold. perform() runs on the calling
// thread; send() runs a request as an operation of the caller's queue and calls its completion there. Safe
// from any thread.

#include <functional>
#include <memory>

#include "platform/foundation/OperationQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace platform {

class HttpClient {
public:
    // Runs the request to its end, or until cancelled() (polled while it runs) answers true.
    static HttpResponse perform(const HttpRequest& request, const std::function<bool()>& cancelled = {});

    // Runs the request in an operation of queue, which keeps one of the queue's slots while the transfer
    // runs, then calls completion with the response on that operation's thread. Cancelling the operation
    // (or all of the queue's) ends the transfer, and completion is not called.
    static std::shared_ptr<Operation> send(HttpRequest request, OperationQueue& queue,
                                           std::function<void(HttpResponse)> completion);
};

}  // namespace platform
