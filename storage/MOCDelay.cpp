#include "storage/MOCDelay.h"

#include "core/Log.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace folivan {
namespace {

// Long enough for a burst of saves on other threads to be merged into the main thread's context first.
constexpr double noticeDelaySeconds = 0.4;

}  // namespace

MOCDelay& MOCDelay::instance() {
    static auto* delay = new MOCDelay;
    return *delay;
}

void MOCDelay::postDBChange() {
    platform::DispatchQueue::main().async([] {
        platform::RunLoop::main().schedule(noticeDelaySeconds, false, [] { instance().doPostDBChange(); });
    });
}

void MOCDelay::doPostDBChange() {
    KES_LOG("Posting database change notification");
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
}

}  // namespace folivan
