/*
 * Gives each storage test a clean start and the means to wait on asynchronous store work. Setup
 * switches to virtual time and records when each change notice arrives, relative to m_start. The
 * waiting helpers all drive the main run loop, and the store openers build on them: opening waits
 * for the readiness step, and reopening first drains pending work and then restarts the notice
 * record.
 */
#include "tests/storage/StoreFixture.h"

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "storage/MOCDelay.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/Require.h"

namespace folivan::testing {

void StoreFixture::SetUp() {
    TestSandbox::SetUp();
    DocumentStore::forgetInstances();
    platform::Clock::useVirtualTime();
    platform::ConsoleCapture::start();
    // Read after the switch to virtual time, so that it and the notice times come from the same
    // clock.
    m_start = platform::Clock::now();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ThreadDatabaseChangeNotification, nullptr,
        [this](const platform::Notification&) { m_noticeTimes.push_back(platform::Clock::now() - m_start); });
}

void StoreFixture::TearDown() {
    // Pending notices and guard releases of this test run before the next test's store exists.
    runMainLoopFor(1);
    // The observer captures this fixture, so it must be gone before the fixture is destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    DocumentStore::forgetInstances();
    TestSandbox::TearDown();
}

std::shared_ptr<DocumentStore> StoreFixture::openedStore() {
    auto store = DocumentStore::localInstance();
    require(runMainLoopUntil([&] { return store->readinessStepRan(); }),
            "the store's readiness step did not run");
    return store;
}

std::shared_ptr<DocumentStore> StoreFixture::readyStore() {
    auto store = openedStore();
    require(store->isReady(), "the store is not ready after its readiness step");
    return store;
}

std::shared_ptr<DocumentStore> StoreFixture::reopenStore() {
    runMainLoopFor(1);
    DocumentStore::forgetInstances();
    // Cleared only after the old store's notices have drained, so the count starts at zero for the
    // reopened store. The observer reads m_start through the fixture and needs no new
    // registration.
    m_noticeTimes.clear();
    m_start = platform::Clock::now();
    return readyStore();
}

std::vector<std::string> StoreFixture::unlistedPages(const std::shared_ptr<DocumentStore>& store) {
    // Shared with the callback, so an answer that comes after the timeout still has somewhere to
    // write.
    auto found = std::make_shared<std::optional<std::vector<std::string>>>();
    store->findUnlistedPages([found](const std::vector<std::string>& pages) { *found = pages; });
    if (!runMainLoopUntil([&] { return found->has_value(); }, 60)) {
        ADD_FAILURE() << "the look for unlisted pages did not end";
        return {};
    }
    return **found;
}

bool StoreFixture::runMainLoopUntil(const std::function<bool()>& predicate, double timeout) {
    return runMainLoopWhileGettingOn(predicate, timeout);
}

bool StoreFixture::runMainLoopWhileSaving(const std::function<bool()>& predicate, double idle) {
    // Each new notice starts another round with a fresh idle limit. With idle 60, notices at 50
    // and 100 seconds and the predicate true at 150 give true, though the whole wait exceeds 60.
    for (size_t notices = noticeCount();; notices = noticeCount()) {
        if (!runMainLoopUntil([&] { return predicate() || noticeCount() != notices; }, idle)) return false;
        if (predicate()) return true;
    }
}

void StoreFixture::runMainLoopFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

bool StoreFixture::consoleHas(const std::string& text) const {
    return platform::ConsoleCapture::hasLineContaining(text);
}

void StoreFixture::withFileSizeLimit(std::uint64_t bytes, const std::function<void()>& step) {
    // By default this signal ends the process; ignored, an oversized write fails with an error
    // instead.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit full = limit;
    // Only the soft limit is lowered, because an unprivileged process could not raise a lowered
    // hard limit again.
    full.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &full);
    step();
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previous);
}

int StoreFixture::openDescriptorsOf(const std::string& path) {
    std::error_code error;
    // The links in /proc/self/fd hold resolved paths, so the given path is resolved before
    // comparing.
    auto file = std::filesystem::canonical(path, error);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (!error && std::filesystem::read_symlink(entry.path(), unreadable) == file) ++count;
    }
    return count;
}

std::string StoreFixture::localDatabasePath() const {
    return platform::Sandbox::documentsPath() + "/localdb4.sqlite";
}

}  // namespace folivan::testing
