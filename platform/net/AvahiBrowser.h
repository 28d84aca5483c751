#pragma once
// The avahi-client backend of ServiceBrowser: browses through the system's avahi daemon on the run loop
// of the thread that searches. A service seen on several interfaces or protocols is one service, found
// at its first announcement and removed at its last withdrawal; resolutions ask for IPv4 only. Without a
// daemon the search does not start. Owned by its user.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <map>
#include <memory>
#include <string>

#include "platform/net/AvahiRunLoopPoll.h"
#include "platform/net/ServiceBrowser.h"

namespace platform {

class AvahiBrowser : public ServiceBrowser {
public:
    AvahiBrowser() = default;
    ~AvahiBrowser() override;

    void search(const std::string& type, const std::string& domain) override;
    void stop() override;

private:
    struct Announced {
        std::shared_ptr<DiscoveredService> service;
        int instances{ 0 };
    };
    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata);
    static void browsed(::AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                        AvahiLookupResultFlags flags, void* userdata);
    void release();
    void reportLater(bool started);

    AvahiRunLoopPoll m_poll;
    AvahiClient* m_client{ nullptr };
    ::AvahiServiceBrowser* m_browser{ nullptr };
    std::map<std::string, Announced> m_announced;
    std::shared_ptr<bool> m_alive{ std::make_shared<bool>(true) };
};

}  // namespace platform
