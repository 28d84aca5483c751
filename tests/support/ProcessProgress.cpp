#include "tests/support/ProcessProgress.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace folivan::testing {
namespace {

struct Look {
    long long ticks{ 0 };  // processor time of the processes and of the children they have reaped
    bool busy{ false };    // a thread runs, waits for a processor or waits for the disk
};

// The fields of a /proc stat line after the command's name, which may hold spaces and parentheses; the
// first is the state (field 3).
std::vector<std::string> statFields(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::vector<std::string> fields;
    const size_t end = line.rfind(')');
    if (end == std::string::npos) return fields;
    std::istringstream rest(line.substr(end + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// Fields 14 to 17: user and system time, then those of the children waited for (the process's, in a
// thread's line too); with children false, the first two only.
long long ticksOf(const std::vector<std::string>& fields, bool children) {
    long long ticks = 0;
    for (size_t field = 11; field < (children ? 15u : 13u) && field < fields.size(); ++field)
        ticks += std::stoll(fields[field]);
    return ticks;
}

void look(pid_t process, pid_t leftOut, Look& seen) {
    const std::string folder = "/proc/" + std::to_string(process);
    const std::vector<std::string> fields = statFields(folder + "/stat");
    if (fields.size() < 15) return;
    seen.ticks += ticksOf(fields, true);
    std::error_code error;
    for (const auto& thread : std::filesystem::directory_iterator(folder + "/task", error)) {
        const std::vector<std::string> threadFields = statFields(thread.path().string() + "/stat");
        // The processes a left-out thread started still count.
        if (leftOut != 0 && thread.path().filename() == std::to_string(leftOut))
            seen.ticks -= ticksOf(threadFields, false);
        else if (!threadFields.empty() && (threadFields[0] == "R" || threadFields[0] == "D"))
            seen.busy = true;
        std::ifstream children(thread.path().string() + "/children");
        for (pid_t child; children >> child;) look(child, 0, seen);
    }
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double ProcessProgress::standingFor() {
    Look seen;
    look(m_process, m_leftOut, seen);
    m_seenTicks = seen.ticks;
    const double now = steadySeconds();
    // A child that ends takes its time out of the sum; what counts is what is used after.
    if (seen.ticks < m_ticks) m_ticks = seen.ticks;
    // A trickle of work, a timer's now and then, is no getting on, nor a thread caught at one look in
    // its moment of work; a thread that waits for a processor or the disk is seen so at the next look too.
    const double trickle = 2 + 0.01 * (now - m_lastMoved) * static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (m_ticks < 0 || (seen.busy && m_wasBusy) || static_cast<double>(seen.ticks - m_ticks) > trickle) {
        m_ticks = seen.ticks;
        m_lastMoved = now;
    }
    m_wasBusy = seen.busy;
    return now - m_lastMoved;
}

double ProcessProgress::workSeconds() const {
    return static_cast<double>(m_seenTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace folivan::testing
