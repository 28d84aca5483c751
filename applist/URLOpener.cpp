/*
 * Walks a redirect chain one request at a time: open sets up the alert and the deadline, go judges
 * an address, and received feeds the next one back to go or ends the chain. Success, failure and
 * timeout run through finish or fail into end, which gives up the alert, the timer, the request
 * and the self-reference m_me. A set m_me therefore means that the chain is still being followed.
 */
#include "applist/URLOpener.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Launcher.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace folivan {

std::weak_ptr<URLOpener> URLOpener::openURL(const std::string& url) {
    auto opener = std::make_shared<URLOpener>();
    opener->open(url);
    return opener;
}

std::string URLOpener::storeDomain() { return platform::Configuration::string("app_store_domain"); }

void URLOpener::open(const std::string& url) {
    m_me = shared_from_this();
    m_startTime = platform::Clock::now();
    m_alert = std::make_shared<platform::AlertView>("", platform::localized("Please wait"),
                                                    std::weak_ptr<platform::AlertViewDelegate>(),
                                                    std::nullopt, std::vector<std::string>{});
    m_alert->show();
    auto indicator =
        std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::WhiteLarge);
    platform::Rect box = m_alert->bounds();
    indicator->setCentre({ box.width() / 2, box.height() - indicator->bounds().height() - 5 });
    m_alert->addSubview(indicator);
    indicator->startAnimating();
    std::weak_ptr<URLOpener> weakSelf = m_me;
    m_deadline = platform::RunLoop::main().schedule(timeLimit, false, [weakSelf] {
        if (auto self = weakSelf.lock()) self->fail();
    });
    // Comes last: a bad address makes go end the opener at once, and end must find the alert and
    // the timer in place to take them down.
    go(url);
}

void URLOpener::go(const std::string& address) {
    auto next = platform::URL::parse(address);
    if (!next || !next->isHttp() || next->host().empty()) {
        fail();
        return;
    }
    m_requestURL = next;
    if (next->hostHasDomainSuffix(storeDomain())) {
        finish();
        return;
    }
    platform::HttpRequest request;
    request.url = next->string();
    request.discardBody = true;
    // A request gets what is left of the whole limit: 12 seconds into the chain that is 30 - 12 =
    // 18. The floor of 0.001 keeps the timeout positive once the time is used up.
    request.timeout = std::max(0.001, std::min(60.0, timeLimit - (platform::Clock::now() - m_startTime)));
    std::weak_ptr<URLOpener> weakSelf = shared_from_this();
    m_connection = platform::HttpClient::send(request, m_queue, [weakSelf](platform::HttpResponse response) {
        platform::DispatchQueue::main().async([weakSelf, response = std::move(response)]() mutable {
            if (auto self = weakSelf.lock()) self->received(std::move(response));
        });
    });
}

void URLOpener::received(platform::HttpResponse response) {
    // A reply that was already queued for the main thread when end ran is dropped here.
    if (!m_me) return;
    if (response.failed()) {
        fail();
    } else if (response.redirectURL) {
        // The tenth redirect is still followed; the eleventh fails.
        if (++m_redirects > maxRedirects)
            fail();
        else
            go(*response.redirectURL);
    } else {
        finish();
    }
}

void URLOpener::finish() {
    // end drops m_me, which may be the last owner, so keep holds the object until this method
    // returns.
    auto keep = shared_from_this();
    std::optional<platform::URL> opened = m_requestURL;
    end();
    if (opened) platform::Launcher::openTellingFailure(opened->string(), "");
}

void URLOpener::fail() {
    auto keep = shared_from_this();
    end();
}

void URLOpener::end() {
    if (m_deadline) m_deadline->invalidate();
    m_deadline.reset();
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    if (m_alert) m_alert->dismissWithClickedButtonIndex(0, true);
    m_alert.reset();
    m_me.reset();
}

}  // namespace folivan
