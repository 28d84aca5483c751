/*
 * Polls a list of pages until none is left to wait for, or until one is given up. start makes the
 * wait and checks once; if that does not end it, observe has both a database notice and a
 * repeating timer call check again. check remembers the pages already seen ready and measures the
 * time since the last progress, and end passes the result to the callback exactly once.
 */
#include "export/ReadyPagesWait.h"

#include <algorithm>

#include "core/Log.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"

namespace folivan {
namespace {

// Often enough that the work goes on soon after its last page, rarely enough to cost nothing.
constexpr double kCheckInterval = 0.5;

ReadyPagesWait::ProcessingQuery& installedQuery() {
    // Allocated and never freed, so it can still be used while other statics are destroyed at
    // exit.
    static auto* query = new ReadyPagesWait::ProcessingQuery;
    return *query;
}

}  // namespace

void ReadyPagesWait::setProcessingQuery(ProcessingQuery query) { installedQuery() = std::move(query); }

void ReadyPagesWait::start(std::vector<std::string> pageUUIDs, Done done) {
    std::shared_ptr<ReadyPagesWait> wait(new ReadyPagesWait(std::move(pageUUIDs), std::move(done)));
    // When the first check ends the wait, nothing else holds it and it is gone as start returns.
    if (!wait->check()) wait->observe();
}

int ReadyPagesWait::pageNumber(const Page& page) {
    auto document = page.document();
    if (!document) return 1;
    auto pages = document->sortedPages();
    auto found = std::find_if(pages.begin(), pages.end(),
                              [&](const auto& other) { return other->pageUUID() == page.pageUUID(); });
    // The place is counted from 1, so the third sorted page gives 3; a page without a document, or
    // not found in it, counts as 1.
    return found == pages.end() ? 1 : int(found - pages.begin()) + 1;
}

ReadyPagesWait::ReadyPagesWait(std::vector<std::string> pageUUIDs, Done done)
    : m_pageUUIDs(std::move(pageUUIDs)),
      m_ready(m_pageUUIDs.size(), false),
      m_done(std::move(done)),
      m_lastProgress(platform::Clock::now()) {}

ReadyPagesWait::~ReadyPagesWait() {
    if (m_observing) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void ReadyPagesWait::observe() {
    // Weak, because the timer alone is to keep the wait alive.
    std::weak_ptr<ReadyPagesWait> weakSelf = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(this, ThreadDatabaseChangeNotification, nullptr,
                                                              [weakSelf](const platform::Notification&) {
                                                                  if (auto self = weakSelf.lock())
                                                                      self->check();
                                                              });
    m_observing = true;
    // The timer keeps the wait until it ends; it also sees the processor's news, which no notice brings.
    m_timer = platform::RunLoop::main().schedule(kCheckInterval, true,
                                                 [self = shared_from_this()] { self->check(); });
}

bool ReadyPagesWait::check() {
    // A notice can still arrive while done runs; the callback has been taken out by then, and this
    // stops a second ending.
    if (!m_done) return true;
    const double now = platform::Clock::now();
    const auto& query = installedQuery();
    std::optional<size_t> waiting;
    for (size_t index = 0; index < m_pageUUIDs.size(); ++index) {
        if (m_ready[index]) continue;
        const std::string& uuid = m_pageUUIDs[index];
        auto page = DocumentStore::pageForUUIDInAnyStore(uuid);
        if (!page || page->stateIsReady()) {
            // Kept for good: a page once ready, or gone from the stores, is not looked up again.
            m_ready[index] = true;
            m_lastProgress = now;
            continue;
        }
        const Processing processing = query ? query(uuid) : Processing::Unknown;
        if (processing == Processing::Failed) {
            KES_LOG("Processing page %@ failed", uuid);
            // A failure ends the wait even if an earlier page is still pending: with page 0
            // underway and page 1 failed, the result is 1.
            return end(index);
        }
        if (processing == Processing::Underway) m_lastProgress = now;
        if (!waiting) waiting = index;
    }
    if (!waiting) return end(std::nullopt);
    // Progress of one page renews the time for all. If page 1 gets ready at 20 s and page 2 stays
    // unknown, the wait ends at about 50 s, not 30.
    if (now - m_lastProgress < kIdleBound) {
        if (!m_observing) KES_LOG("Waiting for page %@ to be processed", m_pageUUIDs[*waiting]);
        return false;
    }
    KES_LOG("Page %@ has not been processed for %.0f s", m_pageUUIDs[*waiting], kIdleBound);
    return end(waiting);
}

bool ReadyPagesWait::end(std::optional<size_t> unprocessed) {
    // The callback is moved out and run last, after notice and timer are gone, so it may start a
    // new wait.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (m_observing) platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
    // Its block holds this wait; whoever called check() holds it too until done has run.
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    done(unprocessed);
    return true;
}

}  // namespace folivan
