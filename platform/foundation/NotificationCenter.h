#pragma once
// Named notifications delivered synchronously on the posting thread, in registration order.
// Observers register a handler for a name (empty: every name) and optionally one object (nullptr: any).
// Safe from any thread; a handler may add or remove registrations, including its own, while it runs.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

struct Notification {
    std::string name;
    const void* object { nullptr };
    Value userInfo;
    // Typed content that a Value cannot hold (records, contexts); read with std::any_cast.
    std::any payload;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // observer identifies the registration for removal; it is never dereferenced.
    void addObserver(const void* observer, const std::string& name, const void* object, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const std::string& name, const void* object = nullptr, Value userInfo = {});
    void post(const Notification& notification);

private:
    struct Registration {
        const void* observer;
        std::string name;
        const void* object;
        Handler handler;
        bool removed { false };
    };

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};

}  // namespace platform
