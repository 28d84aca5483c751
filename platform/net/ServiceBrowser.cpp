/*
 * Chooses the backend for a new browser under one lock, and keeps one process-wide flag for
 * whether the latest search could start.
 */
#include "platform/net/ServiceBrowser.h"

#include <atomic>
#include <mutex>

#include "platform/net/AvahiBrowser.h"
#include "platform/net/ListedServiceBrowser.h"

namespace platform {
namespace {

std::mutex factoryMutex;
std::atomic<bool> searchStarts{ true };
ServiceBrowser::Factory& installedFactory() {
    static auto* factory = new ServiceBrowser::Factory;
    return *factory;
}

}  // namespace

std::unique_ptr<ServiceBrowser> ServiceBrowser::make() {
    std::lock_guard guard(factoryMutex);
    // An empty std::function tests false and falls through to the other backends. The factory runs
    // with the mutex held, so it must not call make() or setFactory().
    if (installedFactory()) return installedFactory()();
    if (auto listed = ListedServiceBrowser::listed(); !listed.empty())
        return std::make_unique<ListedServiceBrowser>(std::move(listed));
    return std::make_unique<AvahiBrowser>();
}

void ServiceBrowser::setFactory(Factory factory) {
    std::lock_guard guard(factoryMutex);
    installedFactory() = std::move(factory);
}

bool ServiceBrowser::canSearch() { return searchStarts; }

void ServiceBrowser::noteSearchStarted(bool started) { searchStarts = started; }

}  // namespace platform
