/*
 * Turns two life cycle notifications into one handler called with true or false, both registered
 * under the same observer so that removing it ends both.
 */
#include "platform/foundation/ApplicationNotifications.h"

#include <utility>

#include "platform/foundation/NotificationCenter.h"

namespace platform {

void followApplicationBackground(const void* observer, std::function<void(bool inBackground)> handler) {
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(observer, ApplicationDidEnterBackgroundNotification, nullptr,
                       [handler](const Notification&) { handler(true); });
    // The handler is moved only here, as the first registration needed its own copy.
    center.addObserver(observer, ApplicationWillEnterForegroundNotification, nullptr,
                       [handler = std::move(handler)](const Notification&) { handler(false); });
}

}  // namespace platform
