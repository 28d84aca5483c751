#pragma once
// The environment the program is started with under a test's X server: its sandbox and its view report,
// and nothing of the person running the tests (their desktop, pictures, mail and session bus). Given a
// shader cache folder, the programs compile their GL shaders once for all of them.

#include <cstdlib>
#include <map>
#include <string>

namespace folivan::testing {

inline std::map<std::string, std::string> programEnvironment(const std::string& display,
                                                             const std::string& home,
                                                             const std::string& report,
                                                             const std::string& folder,
                                                             const std::string& shaderCache = {}) {
    // In a sanitizer build, LeakSanitizer's check at exit can crash or deadlock against threads that are
    // stopping (a fault of its runtime): as in the launch scripts, whole-program runs skip it and the unit
    // tests keep it. Where reports go stays as the run set it.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = options && *options ? std::string(options) + ":" : "";
    std::map<std::string, std::string> environment{
        { "ASAN_OPTIONS", asanOptions + "detect_leaks=0" },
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
    // The GL driver keeps the shaders it compiled in a folder of files that programs running side by side
    // share safely; in a fresh HOME every start would compile them again.
    if (!shaderCache.empty()) environment["MESA_SHADER_CACHE_DIR"] = shaderCache;
    return environment;
}

}  // namespace folivan::testing
