#pragma once
// A ServiceBrowser backend that finds the services the environment lists in FOLIVAN_SERVICES instead of
// asking the network, for machines without a discovery daemon (the journey tests' sandboxes). Entries are
// separated by ";", each "<type> <name>@<numeric IPv4 address>" ("_scanner._tcp Office@127.0.0.1"); a
// search of a type finds its entries, and each resolves to its address. Outcomes come from the run loop
// of the searching thread. Owned by its user.

#include <memory>
#include <string>
#include <vector>

#include "platform/net/ServiceBrowser.h"

namespace platform {

class ListedServiceBrowser : public ServiceBrowser {
public:
    struct Entry {
        std::string type;
        std::string name;
        std::string address;
    };
    // The well-formed entries of the list; unreadable ones are left out.
    static std::vector<Entry> parse(const std::string& list);
    // The environment's entries; empty when FOLIVAN_SERVICES is unset or lists none.
    static std::vector<Entry> listed();

    explicit ListedServiceBrowser(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    ~ListedServiceBrowser() override { *m_alive = false; }

    void search(const std::string& type, const std::string& domain) override;
    void stop() override;

private:
    std::vector<Entry> m_entries;
    bool m_searching{ false };
    std::shared_ptr<bool> m_alive{ std::make_shared<bool>(true) };
};

}  // namespace platform
