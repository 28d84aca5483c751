#include "storage/PageTakeBack.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/data/ObjectContext.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"

namespace folivan {
namespace {

// The take-backs that could not be committed, by page UUID.
struct Pending {
    std::mutex mutex;
    std::set<std::string> pages;
    bool retryQueued{ false };
    bool listening{ false };
};

Pending& pending() {
    static auto* state = new Pending;
    return *state;
}

// Whether the store took the page back (or found it saved); nothing when it does not hold the page.
std::optional<bool> takeBackIn(const std::shared_ptr<DocumentStore>& store, const std::string& pageUUID) {
    if (!store || !store->isReady()) return std::nullopt;
    std::optional<bool> gone;
    // A context of its own: a take-back that cannot be saved leaves no deletion behind in the thread's
    // context for whatever it saves next.
    store->withOwnContext([&] {
        auto page = store->pageForUUID(pageUUID);
        if (page) gone = page->stateIsOriginalSaved() || page->discardUnsavedPicture();
    });
    return gone;
}

bool takeBackNow(const std::string& pageUUID) {
    if (auto gone = takeBackIn(DocumentStore::localInstance(), pageUUID)) return *gone;
    // The iCloud store is asked for only when the local one does not hold the page.
    return takeBackIn(DocumentStore::cloudInstance(), pageUUID).value_or(true);
}

void retry() {
    auto& state = pending();
    std::set<std::string> pages;
    {
        std::lock_guard lock(state.mutex);
        state.retryQueued = false;
        pages = state.pages;
    }
    for (const auto& pageUUID : pages) {
        KES_LOG("Taking back page %@ again", pageUUID);
        if (!takeBackNow(pageUUID)) continue;
        std::lock_guard lock(state.mutex);
        state.pages.erase(pageUUID);
    }
}

// A commit that went through is the sign that the store can commit again. A take-back that fails makes no
// commit, so it is not tried again until something else commits.
void retryAfterCommit() {
    auto& state = pending();
    {
        std::lock_guard lock(state.mutex);
        if (state.pages.empty() || state.retryQueued) return;
        state.retryQueued = true;
    }
    platform::DispatchQueue::main().async(retry);
}

void keepForRetry(const std::string& pageUUID) {
    KES_LOG("Page %@ could not be taken back; it is tried again after the next commit", pageUUID);
    auto& state = pending();
    std::lock_guard lock(state.mutex);
    state.pages.insert(pageUUID);
    if (state.listening) return;
    state.listening = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        &state, platform::ObjectContextDidSaveNotification, nullptr,
        [](const platform::Notification&) { retryAfterCommit(); });
}

// Only a missing file counts: a file that cannot be looked at may still be there.
bool originalMissing(const Page& page) {
    const std::string path = page.originalFileURL();
    struct stat info;
    return !path.empty() && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

bool PageTakeBack::takeBack(const std::string& pageUUID) {
    if (takeBackNow(pageUUID)) return true;
    keepForRetry(pageUUID);
    return false;
}

PageTakeBack::Removal PageTakeBack::removeLeftovers(DocumentStore& store) {
    using platform::Predicate;
    using platform::Value;
    auto context = store.threadManagedObjectContext();
    const std::uint64_t failures = context->fetchFailureCount();
    auto pages = context->fetchObjects<Page>(
        { Page::entityName,
          Predicate::equals("stateIsReady", Value(false)) &&
              Predicate::equals("stateIsOriginalSaved", Value(false)) &&
              Predicate::equals("creatorDeviceId", Value(Settings::uniqueAppIdentifier())),
          {} });
    Removal removal;
    if (context->fetchFailureCount() != failures) return removal;
    std::erase_if(pages, [](const std::shared_ptr<Page>& page) { return !originalMissing(*page); });
    // A document goes with its pages when they were all it held.
    std::map<std::shared_ptr<Document>, size_t> removedOf;
    for (const auto& page : pages) {
        if (auto document = page->document()) ++removedOf[document];
    }
    for (const auto& [document, count] : removedOf) {
        if (document->pages().size() == count) ++removal.documents;
    }
    for (const auto& page : pages) {
        page->setStore(store.shared_from_this());
        KES_LOG("Removing page %@: its original was never saved", page->pageUUID());
        page->removeUnsavedPicture();
        ++removal.pages;
    }
    return removal;
}

}  // namespace folivan
