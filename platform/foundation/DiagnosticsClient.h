#pragma once
// The beta-testing and diagnostics client: keeps this session's log lines in the sandbox (to go out only
// with a crash report), echoes them to the console, and takes feedback texts into a feedback file.
// Nothing here is sent anywhere. The team token is kept only in memory and never written out.
// Safe from any thread.

#include <string>

namespace platform {

class DiagnosticsClient {
public:
    struct Options {
        bool sendLogOnlyOnCrash { true };
        bool disableInAppUpdates { false };
        bool logToConsole { true };
        bool logToStandardError { true };
    };

    static DiagnosticsClient& shared();

    void setOptions(const Options& options);
    // Starts a session: a new session log replaces the last one.
    void start(const std::string& teamToken);
    bool isStarted() const;

    void log(const std::string& line);
    // Marks that the session reached a named point (a scan finished, ...): one log line with the name.
    void passCheckpoint(const std::string& name);
    void submitFeedback(const std::string& text);

    std::string sessionLogPath() const;
    std::string feedbackPath() const;

private:
    DiagnosticsClient() = default;
    struct Impl;
    Impl& impl() const;
};

}  // namespace platform
