/*
 * Keeps registrations in one list under a mutex and delivers by copying out the matching ones,
 * then calling their handlers with the mutex released. The copy shares ownership, so a
 * registration removed during delivery stays alive, and its removed flag tells the post to pass
 * over it.
 */
#include "platform/foundation/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, const void* object,
                                     Handler handler) {
    auto registration = std::make_shared<Registration>(Registration { observer, name, object, std::move(handler) });
    std::lock_guard guard(m_mutex);
    m_registrations.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard guard(m_mutex);
    std::erase_if(m_registrations, [&](const auto& r) {
        if (r->observer != observer) return false;
        // Erasing alone would not reach a post that already copied this registration.
        r->removed = true;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    std::lock_guard guard(m_mutex);
    std::erase_if(m_registrations, [&](const auto& r) {
        if (r->observer != observer || r->name != name) return false;
        r->removed = true;
        return true;
    });
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    post(Notification { name, object, std::move(userInfo), {} });
}

void NotificationCenter::post(const Notification& notification) {
    // Handlers run from this copy because one that adds or removes an observer takes the mutex
    // itself and would deadlock. A registration added meanwhile gets only later notifications.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard guard(m_mutex);
        for (const auto& r : m_registrations) {
            if ((r->name.empty() || r->name == notification.name) && (!r->object || r->object == notification.object))
                matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        bool removed;
        {
            std::lock_guard guard(m_mutex);
            // Read again before each call, since an earlier handler may have removed this one.
            removed = r->removed;
        }
        if (!removed) r->handler(notification);
    }
}

}  // namespace platform
