#pragma once
// A server program a test runs beside itself (Apache, a bus, a keyring daemon): started with an argument
// vector and extra environment, never a shell line, its standard input a pipe the test may write to;
// stopped with SIGTERM and reaped when stopped or destroyed, so no test leaves it behind. One thread.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace folivan::testing {

class BackgroundProcess {
public:
    BackgroundProcess() = default;
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    ~BackgroundProcess() { stop(); }

    // Standard output and error go to outputPath (appended) when given, else to /dev/null.
    bool start(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& environment = {},
               const std::string& outputPath = {});
    // Writes to the program's standard input and closes it.
    bool sendInputAndClose(const std::string& text);
    bool running();
    // SIGTERM, then waits for the program to end.
    void stop();
    pid_t pid() const { return m_pid; }
    // Every thread's stack of the running program, as gdb prints them (none when gdb is missing, or
    // gives nothing within a minute): what a program that stands still waits on.
    std::string stacks() const;
    // The processor seconds the running program has used so far, its threads' user and system time
    // together; negative when it cannot be read (the program is not running).
    double cpuSeconds() const;
    // How the program ended, as waitpid() gave it, once running() has found it ended; -1 before.
    int endStatus() const { return m_endStatus; }

private:
    pid_t m_pid{ -1 };
    int m_input{ -1 };
    int m_endStatus{ -1 };
};

// A port on 127.0.0.1 that nothing listens on now.
int freeLoopbackPort();
// Whether something accepts connections on 127.0.0.1 at that port.
bool loopbackPortAnswers(int port);

}  // namespace folivan::testing
