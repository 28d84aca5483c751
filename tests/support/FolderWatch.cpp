/*
 * Records inotify events for one folder on a reader thread, which sorts visible names into the
 * three public vectors. Those vectors have no lock, so they may be read only after stop() has
 * joined the thread. If the watch cannot be set up, no thread starts and the vectors stay empty.
 */
#include "tests/support/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace folivan::testing {

FolderWatch::FolderWatch(const std::string& folder, std::function<bool(const std::string& path)> isWhole)
    : m_folder(folder), m_isWhole(std::move(isWhole)) {
    m_watch = inotify_init1(IN_CLOEXEC);
    if (m_watch < 0 ||
        inotify_add_watch(m_watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE) < 0)
        return;
    m_reader = std::thread([this] { read(); });
}

void FolderWatch::stop() {
    m_stopping = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_watch >= 0) ::close(m_watch);
    m_watch = -1;
}

void FolderWatch::read() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd ready{ m_watch, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0) {
            // Looked at only when 50 ms pass without an event, so events already queued are
            // handled before the thread ends.
            if (m_stopping) return;
            continue;
        }
        const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: the name field is padded, and len counts the padding.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len ? event->name : "";
            if (name.empty() || name.front() == '.') continue;
            if (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
                writtenUnderFinalName.push_back(name);
            } else {
                appeared.push_back(name);
                if (!m_isWhole(m_folder + "/" + name)) seenPartial.push_back(name);
            }
        }
    }
}

}  // namespace folivan::testing
