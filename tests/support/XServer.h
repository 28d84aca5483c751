#pragma once
// An X server (Xvfb) for one test alone, on a display number it picks itself among the free ones, so tests
// running side by side never meet; it goes with the process that started it, and one that does not end
// on SIGTERM within three seconds is killed. One thread.

#include <sys/types.h>

#include <string>

namespace folivan::testing {

class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    // False when Xvfb is not installed or did not start: it ended, or stood (neither working nor waiting for
    // a processor or the disk) for 15 s before it named its display. geometry is Xvfb's
    // "WIDTHxHEIGHTxDEPTH".
    bool start(const std::string& geometry = "1280x1200x24");
    // ":N", the DISPLAY of the server.
    const std::string& display() const { return m_display; }

    static bool isInstalled();

private:
    pid_t m_pid{ -1 };
    std::string m_display;
};

}  // namespace folivan::testing
