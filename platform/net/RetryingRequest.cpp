/*
 * Repeats a request until it succeeds, fails for good or runs out of tries. perform() builds the
 * request anew for each attempt, checks its address, sends it and sorts the reply: a 401 asks for
 * a refresh, a 429 waits as the server says, and passing failures wait with a growing delay.
 * performSigned() puts a bearer token on top, which the refresh replaces for the next attempt.
 * Everything runs on the calling thread, which blocks through the waits.
 */
#include "platform/net/RetryingRequest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/net/CurlSetup.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

// Sleeps in short steps so that a cancel ends the wait; answers false when cancelled.
bool wait(double seconds, const std::function<bool()>& cancelled) {
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the wait right when the system time is changed. Each sleep is at most
    // 50 ms, so 0.12 seconds takes about three.
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        if (cancelled && cancelled()) return false;
        Clock::duration left = end - Clock::now();
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), left));
    }
    return !(cancelled && cancelled());
}

// Only the form in seconds is understood: "120" with a longest of 30 gives 30. A date, a negative
// number or no header gives 1 second, under the same limit.
double retryAfter(const HttpResponse& response, double longest) {
    auto found = response.headers.find("retry-after");
    double seconds = 1;
    if (found != response.headers.end()) {
        char* end = nullptr;
        double parsed = std::strtod(found->second.c_str(), &end);
        if (end != found->second.c_str() && parsed >= 0) seconds = parsed;
    }
    return std::min(seconds, longest);
}

// Errors a repeat would not cure, such as BadURL or TooLarge, are left out, as are statuses below
// 500.
bool transient(const HttpResponse& response) {
    using Error = HttpResponse::Error;
    if (response.failed())
        return response.error == Error::CannotConnect || response.error == Error::TimedOut ||
               response.error == Error::Failed;
    return response.status >= 500;
}

}  // namespace

bool RetryingRequest::allowedURL(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    for (const char* host : { "http://127.0.0.1", "http://localhost", "http://[::1]" }) {
        const size_t hostEnd = std::strlen(host);
        if (url.rfind(host, 0) != 0) continue;
        // Only a port may follow the name: with a user part ("127.0.0.1:80@elsewhere") the request
        // would go to the host after the '@', in clear.
        const size_t authorityEnd = std::min(url.find_first_of("/?#", hostEnd), url.size());
        const std::string rest = url.substr(hostEnd, authorityEnd - hostEnd);
        return rest.empty() || (rest[0] == ':' && rest.find_first_not_of("0123456789", 1) == std::string::npos);
    }
    return false;
}

HttpResponse RetryingRequest::perform(const std::function<HttpRequest()>& make, const Rules& rules,
                                      const std::function<bool()>& refresh,
                                      const std::function<bool()>& cancelled) {
    bool refreshed = false;
    int failures = 0, throttles = 0;
    double backOff = rules.backOff;
    while (true) {
        HttpRequest request = make();
        // Checked on every round, since make() may return a different address each time.
        if (!allowedURL(request.url))
            return curl::failure(HttpResponse::Error::BadURL, "The address is not a secure web address.");
        HttpResponse response = HttpClient::perform(request, cancelled);
        if (response.error == HttpResponse::Error::Cancelled) return response;
        if (!response.failed() && response.status == 401) {
            // One refresh per call: a second 401 is returned as it is, so a token that stays
            // refused cannot loop.
            if (refreshed || !refresh || !refresh()) return response;
            refreshed = true;
            continue;
        }
        if (!response.failed() && response.status == 429) {
            // Throttles and failures are counted apart, so with tries at 3 a mixed run can send up
            // to six requests, counting the one after a refresh.
            if (++throttles >= rules.tries) return response;
            if (!wait(retryAfter(response, rules.longestRetryAfter), cancelled))
                return curl::failure(HttpResponse::Error::Cancelled, "The request was cancelled.");
            continue;
        }
        // With tries at 3 and a backOff of 1, failures wait 1 and then 2 seconds, and the third is
        // returned.
        if (!transient(response) || ++failures >= rules.tries) return response;
        if (!wait(backOff, cancelled))
            return curl::failure(HttpResponse::Error::Cancelled, "The request was cancelled.");
        backOff *= 2;
    }
}

HttpResponse RetryingRequest::performSigned(const std::function<HttpRequest()>& make, const Rules& rules,
                                            std::string token,
                                            const std::function<std::optional<std::string>()>& refreshed,
                                            const std::function<bool()>& cancelled) {
    // Both lambdas refer to the token parameter, which works because perform() returns only after
    // their last use. When no new token comes, the 401 goes back to the caller.
    return perform(
        [&] {
            HttpRequest request = make();
            // setValue() takes the value first and appends without replacing, so make() should not
            // add an Authorization header of its own.
            request.setValue("Bearer " + token, "Authorization");
            return request;
        },
        rules,
        [&] {
            auto fresh = refreshed();
            if (fresh) token = *fresh;
            return fresh.has_value();
        },
        cancelled);
}

}  // namespace platform
