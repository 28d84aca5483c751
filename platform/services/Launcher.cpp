#include "platform/services/Launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {
namespace {

std::mutex recorderMutex;
std::function<void(const std::string&)>& recorder() {
    static auto* installed = new std::function<void(const std::string&)>;
    return *installed;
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
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void Launcher::setRecorder(std::function<void(const std::string&)> installed) {
    std::lock_guard guard(recorderMutex);
    recorder() = std::move(installed);
}

}  // namespace platform
