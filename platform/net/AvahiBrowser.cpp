/*
 * Turns avahi's browse events into one report per service name. search() makes a client on the
 * run-loop poll and a browser on that client, and browsed() counts the announcements of each name
 * in m_announced, telling the listener of the first and the last. A found service resolves itself
 * later through the same client, so release() detaches the announced services before it frees that
 * client. The end or failure of a search is posted to the run loop, not reported from inside the
 * call that caused it.
 */
#include "platform/net/AvahiBrowser.h"

#include <avahi-common/error.h>
#include <netinet/in.h>

#include <cstring>

namespace platform {
namespace {

// A service of one (interface, protocol) instance, resolved over the interface where it was first seen.
class AvahiService : public DiscoveredService {
public:
    AvahiService(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol, std::string name,
                 std::string type, std::string domain)
        : DiscoveredService(std::move(name), std::move(type), std::move(domain)),
          m_client(client),
          m_interface(interface),
          m_protocol(protocol) {}
    ~AvahiService() override { freeResolver(); }

    // The client goes with its browser; a service outliving it must not touch it.
    void forgetClient() {
        // The resolver has to go while the client exists: avahi_client_free also frees the
        // client's resolvers, and a later freeResolver() would free this one again. A resolution
        // under way is not reported here; its time-out ends it as failed.
        freeResolver();
        m_client = nullptr;
    }

protected:
    void startResolving() override {
        // The failure is then reported from inside resolve(), before that returns.
        if (!m_client) return didNotResolve();
        // m_protocol is what the query travels over and AVAHI_PROTO_INET the address wanted, so a
        // service seen over IPv6 can still give an IPv4 address.
        m_resolver = avahi_service_resolver_new(
            m_client, m_interface, m_protocol, name().c_str(), type().c_str(), domain().c_str(),
            AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0), &AvahiService::resolved, this);
        if (!m_resolver) didNotResolve();
    }

    // Our own time-out ends a resolution by freeing its resolver, which then says nothing more.
    void stopResolving() override { freeResolver(); }

private:
    static void resolved(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                         const char*, const char*, const char*, const char* hostName,
                         const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                         void* userdata) {
        auto* self = static_cast<AvahiService*>(userdata);
        // Both outcomes free the resolver through stopResolving(), so one resolver reports once.
        if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
            self->didNotResolve();
            return;
        }
        // Avahi gives the port in host order but the address already in network order, so only the
        // port is swapped: port 80 is stored as the bytes 0, 80.
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        socketAddress.sin_port = htons(port);
        socketAddress.sin_addr.s_addr = address->data.ipv4.address;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&socketAddress);
        self->didResolve(hostName ? hostName : "",
                         { std::vector<std::uint8_t>(bytes, bytes + sizeof socketAddress) });
    }

    // Null after the free, because stopResolving(), forgetClient() and the destructor may each
    // call this on the same service.
    void freeResolver() {
        if (m_resolver) avahi_service_resolver_free(m_resolver);
        m_resolver = nullptr;
    }

    AvahiClient* m_client;
    AvahiIfIndex m_interface;
    AvahiProtocol m_protocol;
    AvahiServiceResolver* m_resolver{ nullptr };
};

}  // namespace

// Reports already posted share m_alive; with it false they return before touching this object.
AvahiBrowser::~AvahiBrowser() {
    *m_alive = false;
    release();
}

// Frees in order of dependence: the services' resolvers and the browser belong to the client,
// which goes last. The cast holds because browsed() puts only AvahiService objects in the map.
void AvahiBrowser::release() {
    for (auto& [name, announced] : m_announced)
        static_cast<AvahiService*>(announced.service.get())->forgetClient();
    m_announced.clear();
    if (m_browser) avahi_service_browser_free(m_browser);
    m_browser = nullptr;
    if (m_client) avahi_client_free(m_client);
    m_client = nullptr;
}

// The listener is looked up when the report runs, so one cleared in the meantime hears nothing.
void AvahiBrowser::reportLater(bool started) {
    RunLoop::current().perform([this, alive = m_alive, started] {
        if (!*alive || !listener()) return;
        if (started)
            listener()->didStopSearch(*this);
        else
            listener()->didNotSearch(*this);
    });
}

void AvahiBrowser::search(const std::string& type, const std::string& domain) {
    // A new search replaces a running one without a didStopSearch.
    release();
    int error = 0;
    m_client = avahi_client_new(m_poll.poll(), static_cast<AvahiClientFlags>(0), &AvahiBrowser::clientChanged,
                                this, &error);
    if (m_client)
        m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(),
                                              domain.c_str(), static_cast<AvahiLookupFlags>(0),
                                              &AvahiBrowser::browsed, this);
    noteSearchStarted(m_browser != nullptr);
    // Also frees a client whose browser could not be made.
    if (!m_browser) {
        release();
        reportLater(false);
    }
}

void AvahiBrowser::stop() {
    // m_browser marks a running search, so a second stop() reports nothing.
    if (!m_browser) return;
    release();
    reportLater(true);
}

// avahi_client_new may call this before it returns. m_browser is still null then, and search()
// reports the failure itself.
void AvahiBrowser::clientChanged(AvahiClient*, AvahiClientState state, void* userdata) {
    auto* self = static_cast<AvahiBrowser*>(userdata);
    // The daemon went away: the search has ended.
    if (state == AVAHI_CLIENT_FAILURE && self->m_browser) self->stop();
}

void AvahiBrowser::browsed(::AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                           AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                           AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<AvahiBrowser*>(userdata);
    if (event == AVAHI_BROWSER_FAILURE) {
        self->stop();
        return;
    }
    // Events such as AVAHI_BROWSER_ALL_FOR_NOW carry no name.
    if (!name || !type || !domain || !self->listener()) return;
    if (event == AVAHI_BROWSER_NEW) {
        // Seen on two interfaces, a name counts 1, 2 and is reported at 1; its withdrawals count
        // 1, 0 and are reported at 0.
        Announced& announced = self->m_announced[name];
        if (announced.instances++ > 0) return;
        announced.service =
            std::make_shared<AvahiService>(self->m_client, interface, protocol, name, type, domain);
        self->listener()->didFindService(*self, announced.service, false);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        auto found = self->m_announced.find(name);
        if (found == self->m_announced.end() || --found->second.instances > 0) return;
        // The copy keeps the service alive past the erase, which comes first so that the listener
        // finds the map already up to date.
        auto service = found->second.service;
        self->m_announced.erase(found);
        self->listener()->didRemoveService(*self, service, false);
    }
}

}  // namespace platform
