#include "tests/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/ProcessProgress.h"

namespace folivan::testing {
namespace {

// A server that does nothing for this long, neither working nor waiting for a processor or the disk,
// will not name its display.
constexpr double standingLimit = 15;

// A killed server leaves its lock file and socket behind; the ones that name it go.
void removeLeftovers(pid_t server) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".X") || !name.ends_with("-lock")) continue;
        pid_t owner = -1;
        std::ifstream(entry.path()) >> owner;
        if (owner != server) continue;
        std::filesystem::remove(entry.path(), error);
        std::filesystem::remove("/tmp/.X11-unix/X" + name.substr(2, name.size() - 7), error);
    }
}

}  // namespace

bool XServer::start(const std::string& geometry) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        // -displayfd: the server takes the first free display number and writes it to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    bool named = false;
    // Until the line is whole or the pipe closes, as the server ends; a loaded machine only slows it.
    ProcessProgress progress(m_pid);
    pollfd wait{ fds[0], POLLIN, 0 };
    while (m_pid > 0 && !named) {
        const int ready = poll(&wait, 1, 250);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (progress.standingFor() > standingLimit) break;
            continue;
        }
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n')
            named = true;
        else
            number += c;
    }
    close(fds[0]);
    if (!named || number.empty()) return false;
    m_display = ":" + number;
    return true;
}

XServer::~XServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // A server that stands does not take SIGTERM; it is not waited for past a short grace.
    for (int tenth = 0; tenth < 30; ++tenth) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
        usleep(100000);
    }
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    removeLeftovers(m_pid);
}

bool XServer::isInstalled() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

}  // namespace folivan::testing
