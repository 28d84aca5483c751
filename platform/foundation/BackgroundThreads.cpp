#include "platform/foundation/BackgroundThreads.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>

#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"

namespace platform {
namespace {

using Stage = BackgroundThreads::Stage;
constexpr auto restopInterval = std::chrono::milliseconds(50);

struct Entry {
    pthread_t thread{};
    std::function<void()> body;
    std::function<void()> stop;
    BackgroundThreads::Stage stage{ BackgroundThreads::Stage::Work };
    bool started{ false };
    bool joined{ false };
};

// Threads are joined rather than detached, so one that has ended is only forgotten once its OS thread
// is gone: its thread-local objects are destroyed after its body returns.
struct Registry {
    std::mutex mutex;
    std::list<Entry> entries;
    bool ending{ false };
    std::function<void()> service;

    static Registry& shared() {
        static auto* registry = [] {
            auto* made = new Registry;
            // A forked child has none of its parent's threads, and the list may be mid-change there.
            pthread_atfork([] { shared().mutex.lock(); }, [] { shared().mutex.unlock(); },
                           [] {
                               shared().entries.clear();
                               shared().mutex.unlock();
                           });
            // Exit handlers run in the reverse order of their registration: statics made after this one
            // are already gone when it runs, so what threads read is never destroyed (see Sandbox).
            std::atexit([] { BackgroundThreads::end(); });
            return made;
        }();
        return *registry;
    }

    std::function<void()> currentService() {
        std::lock_guard guard(mutex);
        return service;
    }

    // Joins the threads that have already ended. REQUIRES: mutex held.
    void reap() {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->started && pthread_tryjoin_np(it->thread, nullptr) == 0) {
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

std::atomic<int> threadsAtWork{ 0 };
std::atomic<int> threadsRunning{ 0 };
thread_local bool startedHere = false;

// The process's threads as the kernel counts them (the 20th field of /proc/self/stat); 0 when unknown.
int threadsInProcess() {
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file) return 0;
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = 0;
    // The command name in brackets may hold spaces; the fields are counted after its closing bracket.
    const char* field = std::strrchr(text, ')');
    for (int index = 2; field && index < 20; ++index) field = std::strchr(field + 1, ' ');
    return field ? std::atoi(field + 1) : 0;
}

void* run(void* argument) {
    auto* entry = static_cast<Entry*>(argument);
    auto body = std::move(entry->body);
    startedHere = true;
    ++threadsRunning;
    ++threadsAtWork;
    body();
    --threadsAtWork;
    --threadsRunning;
    return nullptr;
}

timespec realTimeAfter(std::chrono::nanoseconds delay) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + delay;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return { static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count()) };
}

}  // namespace

bool BackgroundThreads::start(std::function<void()> body, std::function<void()> stop, Stage stage) {
    auto& registry = Registry::shared();
    std::lock_guard guard(registry.mutex);
    if (registry.ending) return false;
    registry.reap();
    auto& entry = registry.entries.emplace_back();
    entry.body = std::move(body);
    entry.stop = std::move(stop);
    entry.stage = stage;
    if (pthread_create(&entry.thread, nullptr, run, &entry) != 0) {
        registry.entries.pop_back();
        return false;
    }
    entry.started = true;
    return true;
}

void BackgroundThreads::end(double seconds) {
    auto& registry = Registry::shared();
    {
        std::lock_guard guard(registry.mutex);
        if (registry.ending) return;
        registry.ending = true;
    }
    // From here on nothing adds to or removes from the list but this call.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds));
    const pthread_t self = pthread_self();
    int left = 0;
    for (Stage stage : { Stage::Work, Stage::Service }) {
        auto stopStage = [&registry, stage] {
            for (auto& entry : registry.entries) {
                if (entry.stage == stage && entry.stop && !entry.joined) entry.stop();
            }
        };
        stopStage();
        for (auto& entry : registry.entries) {
            if (entry.stage != stage || pthread_equal(entry.thread, self)) continue;
            for (;;) {
                auto slice = std::min<std::chrono::nanoseconds>(restopInterval,
                                                                deadline - std::chrono::steady_clock::now());
                timespec until = realTimeAfter(std::max<std::chrono::nanoseconds>(slice, {}));
                if (auto service = registry.currentService()) service();
                if (pthread_timedjoin_np(entry.thread, nullptr, &until) == 0) {
                    entry.joined = true;
                    break;
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    ++left;
                    break;
                }
                stopStage();
            }
        }
    }
    if (left > 0) Console::write(format("%d threads still at work at exit", left));
}

void BackgroundThreads::setServiceWhileEnding(std::function<void()> service) {
    auto& registry = Registry::shared();
    std::lock_guard guard(registry.mutex);
    registry.service = std::move(service);
}

bool BackgroundThreads::isEnding() {
    auto& registry = Registry::shared();
    std::lock_guard guard(registry.mutex);
    return registry.ending;
}

bool BackgroundThreads::othersMayBeAtWork() {
    if (threadsAtWork > (startedHere ? 1 : 0)) return true;
    // Besides the calling thread, only threads started here, each known to wait idle: nothing else.
    return threadsInProcess() != threadsRunning + (startedHere ? 0 : 1);
}

BackgroundThreads::IdleWait::IdleWait() : m_counted(startedHere) {
    if (m_counted) --threadsAtWork;
}

BackgroundThreads::IdleWait::~IdleWait() {
    if (m_counted) ++threadsAtWork;
}

}  // namespace platform
