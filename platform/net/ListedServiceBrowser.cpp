/*
 * Plays the part of service discovery from a fixed list of entries. listed() takes the list from
 * the environment through parse(), and search() wraps the entries of the wanted type in
 * ListedService objects, which already hold their address. Search results, stops and resolved
 * addresses are all delivered by tasks on the calling thread's run loop, so the listener is not
 * called back from inside the call it made. That thread must therefore keep its run loop going.
 */
#include "platform/net/ListedServiceBrowser.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/foundation/RunLoop.h"

namespace platform {
namespace {

// Resolves at once to the one address it was listed with.
class ListedService : public DiscoveredService {
public:
    ListedService(std::string name, std::string type, std::string domain, const sockaddr_in& address)
        : DiscoveredService(std::move(name), std::move(type), std::move(domain)), m_address(address) {}

protected:
    void startResolving() override {
        // Held weakly, so a service dropped before the task runs is skipped and not kept alive by
        // it.
        std::weak_ptr<DiscoveredService> weak = weak_from_this();
        RunLoop::current().perform([weak] {
            auto self = std::static_pointer_cast<ListedService>(weak.lock());
            if (!self) return;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &self->m_address.sin_addr, text, sizeof text);
            // The raw bytes of the whole sockaddr_in are passed on beside the text form. Its port
            // is 0, as ipv4Address() fills in only the family and the address.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&self->m_address);
            self->didResolve(text, { std::vector<std::uint8_t>(bytes, bytes + sizeof self->m_address) });
        });
    }
    void stopResolving() override {}

private:
    sockaddr_in m_address;
};

std::optional<sockaddr_in> ipv4Address(const std::string& text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

}  // namespace

std::vector<ListedServiceBrowser::Entry> ListedServiceBrowser::parse(const std::string& list) {
    std::vector<Entry> entries;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ';')) {
        size_t space = item.find(' ');
        size_t at = item.rfind('@');
        if (space == std::string::npos || at == std::string::npos || at <= space + 1) continue;
        Entry entry{ item.substr(0, space), item.substr(space + 1, at - space - 1), item.substr(at + 1) };
        // A space after ";" makes the type empty, so such an entry is dropped.
        if (!entry.type.empty() && ipv4Address(entry.address)) entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<ListedServiceBrowser::Entry> ListedServiceBrowser::listed() {
    const char* list = std::getenv("FOLIVAN_SERVICES");
    return list ? parse(list) : std::vector<Entry>();
}

// Entries given to the constructor must carry a numeric IPv4 address, as those from parse() do,
// because the conversion is not checked again here.
void ListedServiceBrowser::search(const std::string& type, const std::string& domain) {
    m_searching = true;
    noteSearchStarted(true);
    std::vector<std::shared_ptr<DiscoveredService>> found;
    for (const auto& entry : m_entries)
        if (entry.type == type)
            found.push_back(
                std::make_shared<ListedService>(entry.name, entry.type, domain, *ipv4Address(entry.address)));
    RunLoop::current().perform([this, alive = m_alive, found] {
        // Checked anew for each service, since the listener may stop or destroy the browser during
        // a call. alive comes first because the other two read the object. The last argument says
        // whether more follow: true, true, false for three services.
        for (size_t i = 0; i < found.size(); ++i)
            if (*alive && m_searching && listener())
                listener()->didFindService(*this, found[i], i + 1 < found.size());
    });
}

void ListedServiceBrowser::stop() {
    // A stop without a search running, or a second one, reports nothing.
    if (!m_searching) return;
    m_searching = false;
    RunLoop::current().perform([this, alive = m_alive] {
        if (*alive && listener()) listener()->didStopSearch(*this);
    });
}

}  // namespace platform
