/*
 * Starts a child with posix_spawnp, keeps its pid and the write end of its input pipe, and later
 * signals and reaps it. The two members m_pid and m_input carry the state between calls: a
 * positive pid means a child not yet reaped, and a non-negative descriptor means its input is
 * still open. Both running() and stop() can reap the child, and whichever does so sets the pid
 * back to -1. The two port functions stand apart from this and open a short-lived TCP socket per
 * call.
 */
#include "tests/support/BackgroundProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace folivan::testing {

bool BackgroundProcess::start(const std::vector<std::string>& argv,
                              const std::map<std::string, std::string>& environment,
                              const std::string& outputPath) {
    // A second start while a child is unreaped is refused, since overwriting m_pid would lose the
    // only handle for stopping it.
    if (argv.empty() || m_pid > 0) return false;
    int input[2];
    // Close-on-exec keeps the child from inheriting the pipe's write end, which would stop it from
    // ever seeing end of file on its input. The copy that dup2 makes on standard input does not
    // carry the flag, so it survives the exec.
    if (::pipe2(input, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    const std::string output = outputPath.empty() ? "/dev/null" : outputPath;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // File actions run in the order added, so standard output must already be open here for both
    // streams to share it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals) merged[std::string(*entry, size_t(equals - *entry))] = equals + 1;
    }
    // Entries given by the caller replace inherited ones of the same name, and the map leaves one
    // line per name.
    for (const auto& [key, value] : environment) merged[key] = value;
    std::vector<std::string> lines;
    for (const auto& [key, value] : merged) lines.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    // Pointers are taken only once lines is complete, because its growth could move the strings.
    for (auto& line : lines) envp.push_back(line.data());
    envp.push_back(nullptr);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // A group of its own: Apache's parent ends by signalling its whole process group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = ::posix_spawnp(&m_pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // posix_spawnp returns an error number rather than setting errno, and m_pid is unspecified
    // after a failure, hence the reset.
    if (spawned != 0) {
        m_pid = -1;
        ::close(input[1]);
        return false;
    }
    m_input = input[1];
    return true;
}

bool BackgroundProcess::sendInputAndClose(const std::string& text) {
    if (m_input < 0) return false;
    size_t written = 0;
    // A pipe may take only part of the text per write, so the loop goes on from what was written.
    // The descriptor is closed even after a failure, so a second call answers false.
    while (written < text.size()) {
        ssize_t n = ::write(m_input, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    ::close(m_input);
    m_input = -1;
    return written == text.size();
}

bool BackgroundProcess::running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // After reaping, the system may give this pid to another process; forgetting it keeps
        // stop() from signalling that one.
        m_pid = -1;
        m_endStatus = status;
        return false;
    }
    return true;
}

double BackgroundProcess::cpuSeconds() const {
    if (m_pid <= 0) return -1;
    std::ifstream file("/proc/" + std::to_string(m_pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The command's name, in parentheses, may hold spaces: the fields are counted after its end. After it
    // come the state (field 3) and, as fields 14 and 15, the user and system clock ticks.
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    // Skips eleven fields, 3 to 13, so the next two reads are 14 and 15. With 100 ticks a second,
    // 250 user and 50 system ticks give 3.0 seconds.
    for (int number = 3; number < 14 && fields >> field; ++number) {
    }
    long long user = -1, system = -1;
    if (!(fields >> user >> system)) return -1;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string BackgroundProcess::stacks() const {
    if (m_pid <= 0) return {};
    char path[] = "/tmp/stacks-XXXXXX";
    int file = ::mkstemp(path);
    if (file < 0) return {};
    ::close(file);
    const std::string pid = std::to_string(m_pid);
    BackgroundProcess debugger;
    if (!debugger.start({ "gdb", "-batch", "-nx", "-p", pid, "-ex", "thread apply all bt" }, {}, path)) {
        ::unlink(path);
        return {};
    }
    // 600 waits of 0.1 seconds make the minute's limit; running() also reaps gdb as soon as it
    // ends.
    for (int tenth = 0; tenth < 600 && debugger.running(); ++tenth) ::usleep(100000);
    // Ends gdb if it is still going, and otherwise just closes its input pipe.
    debugger.stop();
    std::ifstream output(path);
    std::stringstream text;
    text << output.rdbuf();
    ::unlink(path);
    return text.str();
}

// May be called repeatedly, or without a start. The wait has no time limit, and the status is not
// kept: only running() sets m_endStatus.
void BackgroundProcess::stop() {
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    // The port is still zero in the bind, which lets the kernel choose a free one; getsockname
    // then reads it back. Closing the socket gives up the port, so it is not reserved for the
    // caller.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool loopbackPortAnswers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    // The kernel completes a connection once a socket listens, so success does not show that the
    // program has accepted it yet.
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

}  // namespace folivan::testing
