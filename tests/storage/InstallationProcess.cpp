/*
 * Starts the driver program as a child with pipes on its standard input and output, and talks to
 * it one line at a time. A command goes out through send, which then waits in readLine for the
 * next answer line; sendUntil repeats this until the answer fits. Descriptors and the process id
 * hold -1 when there is nothing to use or wait for, and quit, which the destructor also calls,
 * relies on that.
 */
#include "tests/storage/InstallationProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"

extern char** environ;

namespace folivan::testing {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

InstallationProcess::InstallationProcess(std::string sandbox, const std::string& container)
    : m_sandbox(std::move(sandbox)) {
    // A process that ended must not end the test with it when a command is written to it.
    ::signal(SIGPIPE, SIG_IGN);
    platform::makeDirectories(m_sandbox);
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "icloud_container", container } }),
                                  m_sandbox + "/configuration.plist");
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these ends out of other children. A second installation holding a copy
    // of the write end would keep this one from seeing the end of its input when quit closes it.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0 and 1 stay
    // open in the driver.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::string log = m_sandbox + "/console.log";
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment{ "FOLIVAN_HOME=" + m_sandbox };
    for (char** entry = environ; *entry; ++entry) {
        // An inherited FOLIVAN_HOME is left out, so the sandbox's entry is the only one the driver
        // can find.
        if (std::string(*entry).rfind("FOLIVAN_HOME=", 0) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    // The pointers are taken once the vector is complete, as growing it could move the strings
    // they point into.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = INSTALLATION_DRIVER;
    char* argv[] = { program, nullptr };
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
}

InstallationProcess::~InstallationProcess() { quit(); }

std::string InstallationProcess::send(const std::string& command, double timeout) {
    if (m_input < 0) return {};
    std::string line = command + "\n";
    if (::write(m_input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return readLine(timeout);
}

bool InstallationProcess::sendUntil(const std::string& command, const std::string& expected, double timeout) {
    auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < timeout) {
        if (send(command) == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string InstallationProcess::readLine(double timeout) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        // One read may bring several lines: from "a\nb\n" this call returns "a" and leaves "b\n"
        // for the next, which then needs no poll.
        if (size_t end = m_buffered.find('\n'); end != std::string::npos) {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        double left = timeout - secondsSince(start);
        pollfd ready{ m_output, POLLIN, 0 };
        // The added millisecond makes up for the cast rounding down: with 0.0004 seconds left,
        // poll waits 1 ms instead of returning at once.
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) return {};
        char chunk[4096];
        ssize_t length = ::read(m_output, chunk, sizeof chunk);
        if (length <= 0) return {};
        m_buffered.append(chunk, static_cast<size_t>(length));
    }
}

int InstallationProcess::quit() {
    if (m_input >= 0) ::close(m_input);
    if (m_output >= 0) ::close(m_output);
    m_input = m_output = -1;
    if (m_pid <= 0) return -1;
    pid_t pid = m_pid;
    // Cleared before waiting, so a later call, such as the destructor's after an explicit quit,
    // returns -1 and does not wait for the same process twice.
    m_pid = -1;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string InstallationProcess::console() const {
    auto bytes = platform::readFile(m_sandbox + "/console.log");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace folivan::testing
