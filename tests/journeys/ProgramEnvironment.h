#pragma once
// The environment the program is started with under a test's X server: its sandbox and its view report,
// and nothing of the person running the tests (their desktop, pictures, mail and session bus).

#include <map>
#include <string>

namespace folivan::testing {

inline std::map<std::string, std::string> programEnvironment(const std::string& display,
                                                             const std::string& home,
                                                             const std::string& report,
                                                             const std::string& folder) {
    return {
        { "DISPLAY", display },
        { "FOLIVAN_HOME", home },
        { "FOLIVAN_VIEW_REPORT", report },
        { "OMP_THREAD_LIMIT", "1" },
        { "HOME", folder + "/user" },
        { "XDG_DATA_HOME", folder + "/user/.local/share" },
        { "XDG_CONFIG_HOME", folder + "/user/.config" },
        { "WAYLAND_DISPLAY", "" },
        { "SDL_VIDEODRIVER", "" },
        { "FOLIVAN_HEADLESS", "" },
        { "DBUS_SESSION_BUS_ADDRESS", "disabled:" },
    };
}

}  // namespace folivan::testing
