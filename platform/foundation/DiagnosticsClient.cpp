/*
 * Appends log lines to a session file under the caches folder and echoes them to the console.
 * State is shared by the whole process behind one mutex, which also keeps file writes from
 * overlapping. Lines reach the session file only after start(), which empties it first. Feedback
 * goes to a file of its own and needs no session.
 */
#include "platform/foundation/DiagnosticsClient.h"

#include <fstream>
#include <mutex>

#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

struct DiagnosticsClient::Impl {
    std::mutex mutex;
    Options options;
    std::string teamToken;
    bool started { false };
};

DiagnosticsClient& DiagnosticsClient::shared() {
    static auto* client = new DiagnosticsClient;
    return *client;
}

DiagnosticsClient::Impl& DiagnosticsClient::impl() const {
    // Never destroyed, so threads may still log while the process exits.
    static auto* state = new Impl;
    return *state;
}

std::string DiagnosticsClient::sessionLogPath() const {
    std::string folder = Sandbox::cachesPath() + "/diagnostics";
    makeDirectories(folder);
    return folder + "/session.log";
}

std::string DiagnosticsClient::feedbackPath() const {
    std::string folder = Sandbox::cachesPath() + "/diagnostics";
    makeDirectories(folder);
    return folder + "/feedback.txt";
}

void DiagnosticsClient::setOptions(const Options& options) {
    std::lock_guard guard(impl().mutex);
    impl().options = options;
}

void DiagnosticsClient::start(const std::string& teamToken) {
    std::string path = sessionLogPath();
    std::lock_guard guard(impl().mutex);
    impl().teamToken = teamToken;
    impl().started = true;
    // Opening with trunc creates or empties the file; the temporary stream closes it at once.
    std::ofstream(path, std::ios::trunc);
}

bool DiagnosticsClient::isStarted() const {
    std::lock_guard guard(impl().mutex);
    return impl().started;
}

void DiagnosticsClient::passCheckpoint(const std::string& name) { log("Checkpoint: " + name); }

void DiagnosticsClient::log(const std::string& line) {
    // Copied under the lock, so that the console is written to after the lock is released.
    Options options;
    bool started;
    {
        std::lock_guard guard(impl().mutex);
        options = impl().options;
        started = impl().started;
        // Only a started session has a log file; finding its folder costs file-system calls per line.
        if (started) std::ofstream(sessionLogPath(), std::ios::app) << line << '\n';
    }
    // Before start() the console is the line's only destination, so it is written there even with
    // both options off. With both on it is still written once.
    if (options.logToConsole || options.logToStandardError || !started) Console::write(line);
}

void DiagnosticsClient::submitFeedback(const std::string& text) {
    std::string path = feedbackPath();
    std::lock_guard guard(impl().mutex);
    // Appends, so feedback from earlier sessions stays; the "---" line separates the entries.
    std::ofstream(path, std::ios::app) << text << "\n---\n";
}

}  // namespace platform
