#pragma once
// A list of rule breaks seen at run time (a view changed off the main thread, a main-queue hop under a
// tracked lock), kept for tests to read. Safe from any thread; one instance per checker, never destroyed.

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class ViolationLog {
public:
    void record(std::string line) {
        std::lock_guard guard(m_mutex);
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard guard(m_mutex);
        return m_lines;
    }
    void clear() {
        std::lock_guard guard(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace platform
