#include "platform/data/DirectoryWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/BackgroundThreads.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Thread.h"

namespace platform {
namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A writer's burst (a temporary file, its rename) is taken in one rescan.
constexpr auto burstPause = std::chrono::milliseconds(20);

}  // namespace

struct DirectoryWatcher::State {
    std::string folder;
    Options options;
    std::function<void()> handler;
    int stopFd{ -1 };
    int notifyFd{ -1 };
    int watch{ -1 };
    std::atomic<bool> stopping{ false };
    std::atomic<bool> notifying{ false };
    std::atomic<std::thread::id> runningOn{};

    ~State() {
        if (notifyFd >= 0) ::close(notifyFd);
        if (stopFd >= 0) ::close(stopFd);
    }

    // The folder may have been removed and made again since the last watch was added. A removed folder is
    // not made again: it went with its container.
    void renewWatch() {
        if (notifyFd < 0) return;
        if (watch >= 0) inotify_rm_watch(notifyFd, watch);
        watch = inotify_add_watch(notifyFd, folder.c_str(), watchedEvents);
        notifying = watch >= 0;
    }

    // Reads every pending event; true when one says the watch is gone or events were dropped.
    bool watchLost() {
        alignas(inotify_event) char buffer[4096];
        bool lost = false;
        ssize_t length;
        while ((length = ::read(notifyFd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) lost = true;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return lost;
    }

    void askToStop() {
        stopping = true;
        std::uint64_t one = 1;
        if (stopFd >= 0) {
            ssize_t written = ::write(stopFd, &one, sizeof one);
            (void)written;
        }
    }

    void run() {
        runningOn = std::this_thread::get_id();
        if (!options.threadName.empty()) Thread::current()->setName(options.threadName);
        if (options.usesNotifications) notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        renewWatch();
        auto interval = static_cast<int>(options.pollInterval * 1000);
        while (!stopping) {
            handler();
            pollfd fds[2] = { { stopFd, POLLIN, 0 }, { notifying ? notifyFd : -1, POLLIN, 0 } };
            if (::poll(fds, 2, interval) > 0 && (fds[1].revents & POLLIN)) {
                std::this_thread::sleep_for(burstPause);
                if (watchLost()) renewWatch();
            } else if (!notifying && notifyFd >= 0) {
                renewWatch();
            }
        }
    }
};

DirectoryWatcher::DirectoryWatcher(std::string folder, Options options, std::function<void()> handler)
    : m_state(std::make_shared<State>()) {
    m_state->folder = std::move(folder);
    m_state->options = std::move(options);
    m_state->handler = std::move(handler);
    m_state->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DirectoryWatcher::~DirectoryWatcher() { stop(); }

void DirectoryWatcher::start() {
    if (m_ended.valid()) return;
    // Made here rather than on the thread: a file written into the folder just after start() (a page
    // saved as the iCloud store opens) finds it there, however late the thread gets to run.
    makeDirectories(m_state->folder);
    auto ended = std::make_shared<std::promise<void>>();
    m_ended = ended->get_future().share();
    auto body = [state = m_state, ended] {
        state->run();
        ended->set_value();
    };
    if (!BackgroundThreads::start(body, [state = m_state] { state->askToStop(); })) ended->set_value();
}

void DirectoryWatcher::stop() {
    m_state->askToStop();
    if (!m_ended.valid() || m_state->runningOn == std::this_thread::get_id()) return;
    m_ended.wait();
}

bool DirectoryWatcher::usesNotifications() const { return m_state->notifying; }

}  // namespace platform
