#include "platform/services/Launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <vector>

extern char** environ;

namespace platform {
namespace {

std::mutex recorderMutex;
std::function<void(const std::string&)>& recorder() {
    static auto* installed = new std::function<void(const std::string&)>;
    return *installed;
}

// Opener processes hand the target to a program of the desktop and end at once. Each is reaped at the
// next launch rather than waited for by a thread of its own, which would outlive an exiting process.
std::mutex childrenMutex;
std::vector<pid_t>& children() {
    static auto* started = new std::vector<pid_t>;
    return *started;
}

void reapEndedChildren() {
    std::lock_guard guard(childrenMutex);
    std::erase_if(children(), [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
}

}  // namespace

bool Launcher::open(const std::string& target) {
    if (target.empty() || target.front() == '-') return false;
    {
        std::lock_guard guard(recorderMutex);
        if (recorder()) {
            recorder()(target);
            return true;
        }
    }
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = { program.data(), argument.data(), nullptr };
    reapEndedChildren();
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    std::lock_guard guard(childrenMutex);
    children().push_back(child);
    return true;
}

void Launcher::setRecorder(std::function<void(const std::string&)> installed) {
    std::lock_guard guard(recorderMutex);
    recorder() = std::move(installed);
}

}  // namespace platform
