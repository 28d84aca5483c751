/*
 * Sends the name of an operation called off the main thread to one process-wide log, and returns
 * normally either way.
 */
#include "platform/ui/MainThreadChecker.h"

#include "platform/foundation/Thread.h"
#include "platform/foundation/ViolationLog.h"

namespace platform {
namespace {

ViolationLog& log() {
    // Never deleted, so a thread still running at exit can record.
    static auto* violations = new ViolationLog;
    return *violations;
}

}  // namespace

void MainThreadChecker::check(const char* operation) {
    if (Thread::isMainThread()) return;
    log().record(operation);
}

std::vector<std::string> MainThreadChecker::violations() { return log().lines(); }

void MainThreadChecker::clearViolations() { log().clear(); }

}  // namespace platform
