#pragma once
// Follows a store link of the app list through the brand's redirects behind a "Please wait" alert, and
// hands the first address on the store's web domain (or the page the chain ends on) to the desktop. It
// keeps itself alive while it works and serves one link. Only http and https are followed or opened; it
// gives up, opening nothing, after maxRedirects redirects or timeLimit seconds. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertView.h"

namespace folivan {

class URLOpener : public std::enable_shared_from_this<URLOpener> {
public:
    // Makes an opener and starts it on url; the answer tells, once it expires, that the opener ended.
    static std::weak_ptr<URLOpener> openURL(const std::string& url);
    // The store's web domain from the configuration ("app_store_domain", beginning with ".").
    static std::string storeDomain();

    static constexpr int maxRedirects = 10;
    static constexpr double timeLimit = 30;

    // Starts following url.
    void open(const std::string& url);
    // The address requested last (or, at the end, the one opened).
    const std::optional<platform::URL>& requestURL() const { return m_requestURL; }

private:
    // Takes the next address of the chain: refused, opened, or requested.
    void go(const std::string& address);
    void received(platform::HttpResponse response);
    void finish();
    void fail();
    void end();

    std::shared_ptr<URLOpener> m_me;
    std::optional<platform::URL> m_requestURL;
    std::shared_ptr<platform::AlertView> m_alert;
    std::shared_ptr<platform::Operation> m_connection;
    platform::OperationQueue m_queue{ "URLOpener" };
    std::shared_ptr<platform::Timer> m_deadline;
    double m_startTime{ 0 };
    int m_redirects{ 0 };
};

}  // namespace folivan
