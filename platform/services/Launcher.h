#pragma once
// Opens a URL or a file in the desktop's default application: xdg-open is spawned with the target as its
// one argument, never through a shell. Tests install a recorder that takes the targets instead. Safe
// from any thread; the outcome of an open with a completion is told on the main queue.

#include <functional>
#include <string>

namespace platform {

class Launcher {
public:
    enum class Outcome {
        Opened,    // xdg-open ended well, or was still handing the target on when the wait ended
        Failed,    // xdg-open ended with an error: no application of the desktop takes the target
        NoOpener,  // xdg-open could not be started (it is not installed)
        Refused,   // the target is empty or would be read as an option of xdg-open
    };

    // Starts opening target without waiting. False when nothing could be started.
    static bool open(const std::string& target);
    // Starts opening target and tells done, on the main queue, how it went: xdg-open's exit status is
    // watched from the main run loop (never waited for there) for at most openTimeout seconds.
    static void open(const std::string& target, std::function<void(Outcome)> done);
    // The same, and when it does not open, an alert under title says what could not be opened and why.
    static void openTellingFailure(const std::string& target, const std::string& title);
    // The alert's text for an open that did not happen; empty for one that did.
    static std::string failureMessage(const std::string& target, Outcome outcome);

    static constexpr double openTimeout = 5.0;

    // While a recorder is set, open() hands it every target and launches nothing; an empty one removes it.
    static void setRecorder(std::function<void(const std::string&)> recorder);
};

}  // namespace platform
