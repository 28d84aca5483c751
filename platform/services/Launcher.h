#pragma once
// Opens a URL or a file in the desktop's default application: xdg-open is spawned with the target as its
// one argument, never through a shell, and reaped at a later open. Tests install a recorder that takes
// the targets instead. Safe from any thread.

#include <functional>
#include <string>

namespace platform {

class Launcher {
public:
    // False when nothing could be started (or the target could be read as an option of xdg-open).
    static bool open(const std::string& target);

    // While a recorder is set, open() hands it every target and launches nothing; an empty one removes it.
    static void setRecorder(std::function<void(const std::string&)> recorder);
};

}  // namespace platform
