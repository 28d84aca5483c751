/*
 * Runs an OpenSSL test server as a child process that lives as long as its object. The constructor
 * makes a key and a self-signed certificate, takes a free loopback port, spawns the server and
 * polls the port until a connection succeeds. The process id carries the outcome: it stays above 0
 * when the server answered and is -1 after a failure on the way, so the destructor has a child to
 * stop and reap just when the start worked.
 */
#include "tests/ocr/TlsFileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProgressBound.h"

extern char** environ;

namespace folivan::testing {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on now (the kernel's pick for a socket bound to port 0).
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    // Stays 0 when bind or getsockname fails.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// True once something listens on the port; the connection itself is closed at once and carries no
// data.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

TlsFileServer::TlsFileServer(const std::string& folder)
    : m_certificate(folder + "-cert.pem"), m_key(folder + "-key.pem") {
    // Each early return leaves m_pid at -1, which is how started() reports the failure.
    if (!programAvailable("openssl")) return;
    if (!runProgram({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_key, "-out",
                      m_certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1" })
             .succeeded())
        return;
    m_port = freePort();
    std::vector<std::string> arguments = { "openssl", "s_server",    "-WWW",
                                           "-quiet",  "-accept",     "127.0.0.1:" + std::to_string(m_port),
                                           "-cert",   m_certificate, "-key",
                                           m_key };
    // These pointers lead into the strings of arguments, which must stay unchanged until the
    // spawn; the list ends with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server looks for files in its working directory, so the child alone changes to it. It
    // opens the certificate and key after that change, so folder has to be an absolute path.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // Real seconds while the server gets on with its start: it does not follow the tests' clock.
    ProgressBound bound(m_pid, 20);
    while (m_pid > 0 && !accepts(m_port)) {
        // A child that ended by itself is reaped here, and -1 ends the loop without a kill.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
        } else if (bound.passed()) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TlsFileServer::~TlsFileServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

std::string TlsFileServer::baseURL() const { return "https://127.0.0.1:" + std::to_string(m_port); }

}  // namespace folivan::testing
