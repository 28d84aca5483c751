#pragma once
// Watches one folder of the iCloud container for changes made by any process: a thread of its own waits
// on inotify (and, where inotify is not to be had, on a timer alone) and runs the handler after each burst
// of changes and every poll interval, so a handler that rescans the folder never misses a change. The
// handler runs on the watcher's thread. Owned by the object that reacts to the folder; an owner that
// lives to the end of the process has its watcher stopped when the process ends.

#include <functional>
#include <future>
#include <memory>
#include <string>

namespace platform {

class DirectoryWatcher {
public:
    struct Options {
        // Between rescans when nothing is reported; the only trigger while inotify is not in use.
        double pollInterval{ 1.0 };
        bool usesNotifications{ true };
        std::string threadName;
    };

    DirectoryWatcher(std::string folder, Options options, std::function<void()> handler);
    // Stops the thread.
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Makes the folder when missing, then and only then, and starts the thread, which runs the handler once
    // at once.
    void start();
    // Ends the thread and waits for it; called from the handler, it lets the thread end after it.
    void stop();
    // Whether inotify reports the folder's changes (known once the thread has started).
    bool usesNotifications() const;

private:
    struct State;

    std::shared_ptr<State> m_state;
    // Ready once the thread has left its loop.
    std::shared_future<void> m_ended;
};

}  // namespace platform
