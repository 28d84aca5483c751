#pragma once
// Holds the backend a service uses (the system's, or one a test installs) behind a lock, for services
// whose state is process-wide. Safe from any thread; made once, never destroyed.

#include <mutex>

namespace platform {

template <class Backend>
class BackendSlot {
public:
    void set(Backend backend) {
        std::lock_guard guard(m_mutex);
        m_backend = std::move(backend);
    }
    Backend get() const {
        std::lock_guard guard(m_mutex);
        return m_backend;
    }

private:
    mutable std::mutex m_mutex;
    Backend m_backend;
};

}  // namespace platform
