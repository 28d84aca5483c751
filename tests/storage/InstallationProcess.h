#pragma once
// One installation run as a process of its own (the installation driver) in a sandbox folder whose
// configuration names a shared iCloud container, so a test can act out two devices. Commands go to its
// standard input and each answer line comes back; its console goes to "console.log" in the sandbox. Used
// on the test's thread; the process is ended when the object goes.

#include <sys/types.h>

#include <string>

namespace folivan::testing {

class InstallationProcess {
public:
    InstallationProcess(std::string sandbox, const std::string& container);
    ~InstallationProcess();
    InstallationProcess(const InstallationProcess&) = delete;
    InstallationProcess& operator=(const InstallationProcess&) = delete;

    // The answer to the command; empty when none came within the timeout or the process has ended.
    std::string send(const std::string& command, double timeout = 30);
    // Sends the command until the answer is the expected one; false after timeout seconds.
    bool sendUntil(const std::string& command, const std::string& expected, double timeout = 10);
    // Ends the input and waits for the process to end; its exit status, -1 when it had to be killed.
    int quit();

    std::string console() const;

private:
    std::string readLine(double timeout);

    std::string m_sandbox;
    pid_t m_pid{ -1 };
    int m_input{ -1 };
    int m_output{ -1 };
    std::string m_buffered;
};

}  // namespace folivan::testing
