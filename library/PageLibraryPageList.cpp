// The page library's content: the list of the document's pages built on the document thread, and what
// taps, deletes, moves and drops do to the pages on the main thread.

#include <ctime>
#include <mutex>
#include <set>

#include "core/Device.h"
#include "core/Log.h"
#include "core/ThreadManager.h"
#include "library/MainQueueHop.h"
#include "library/PageLibraryViewController.h"
#include "library/SearchWord.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "library/ThumbnailScrollSection.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/NavigationController.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"

namespace folivan {

namespace {

// Processor time of the whole process, not wall time: waiting adds nothing to it, while other
// threads' work does.
double cpuSecondsSince(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

}  // namespace

// ---- The list ----

void PageLibraryViewController::updateView(bool animated) {
    // A change announced before the screen's view exists has nothing to fill yet.
    if (!m_thumbScroll) return;
    // The grid is emptied here at once and filled again by the job queued below. When two saves
    // queue two jobs, the second can find the first one's tiles and then corrects them instead of
    // starting empty.
    m_thumbScroll->removeSections();
    auto thread = ThreadManager::documentThread();
    if (!thread) return;
    // Text and document identifier are copied here, on the calling thread, so the job reads
    // neither the search parent nor a member that may change before it runs.
    auto parent = searchParent();
    std::optional<std::string> text = parent ? parent->searchText() : std::nullopt;
    // Raised before the job is handed over, as the job may end before perform returns. It is
    // lowered by the job, or below when perform does not accept it; a new way out of the job would
    // have to lower it too.
    ++m_pendingBuilds;
    std::weak_ptr<PageLibraryViewController> weak = self();
    if (!thread->perform([weak, animated, uuid = m_documentUUID, text] {
            auto screen = weak.lock();
            if (!screen) return;
            screen->updateViewIfNeeded(animated, uuid, text);
            --screen->m_pendingBuilds;
            // The screen's views go on the main thread, should this have been its last holder.
            hopAsync([keep = std::move(screen)] {});
        }))
        --m_pendingBuilds;
}

// Works through the list on the document thread: drops tiles whose page is gone, puts the others
// in page order, then sets search state, pictures and badges tile by tile. An unknown document
// gives no pages, so tiles still in the section are taken away.
void PageLibraryViewController::updateViewIfNeeded(bool animated, const std::string& documentUUID,
                                                   const std::optional<std::string>& searchText) {
    KES_LOG("************ UPDATE THUMBNAIL PAGE LIST");
    std::clock_t start = std::clock();
    auto document = DocumentStore::documentForUUIDInAnyStore(documentUUID);
    std::vector<std::shared_ptr<Page>> pages;
    if (document) pages = document->sortedPages();
    KES_LOG("   page list loaded: %d pages", static_cast<int>(pages.size()));
    auto section = m_thumbScroll->sectionForKey(sectionKey, true);

    std::set<std::string> listed;
    for (const auto& page : pages) listed.insert(page->pageUUID());
    // With tiles A, B, C and pages A, C the loop removes B. The block captures by reference, so
    // hopSync has to finish before the loop moves on.
    for (const auto& key : section->allKeys()) {
        if (!listed.count(key)) hopSync([&] { section->removeButtonForUUID(key, animated); });
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        auto button = section->buttonForKey(pages[i]->pageUUID(), true);
        section->moveButton(button, static_cast<std::int32_t>(i));
    }
    m_thumbScroll->updateLocations(animated);

    // Empty text counts as no search. The states set below are 0 without a search, 1 for a page
    // that does not match and 2 for one that does.
    auto word = searchText && !searchText->empty() ? SearchWord::wordWithString(*searchText) : nullptr;
    // Opens queued for the earlier list are dropped before the loop queues new ones; after the
    // loop this call would take the new ones along.
    m_thumbScroll->cancelAllOpens();
    // One document: its destinations and its store are the same for every page.
    auto targets = document
                       ? document->getUploadTargets().value_or(std::vector<std::shared_ptr<UploadTarget>>{})
                       : std::vector<std::shared_ptr<UploadTarget>>{};
    bool cloud = document && document->store() && document->store()->isCloud();
    for (const auto& page : pages) {
        auto button = section->buttonForKey(page->pageUUID(), false);
        if (!button) continue;
        if (!word) {
            button->setSearchState(0);
        } else {
            KES_LOG("Searching for %@", *searchText);
            button->setSearchState(word->searchPage(*page) ? 2 : 1);
        }
        if (auto file = page->thumbnailCloudImage()) {
            button->setCloudImages({ file });
            // A tile out of the grid's window opens its picture when it comes into it.
            if (button->isShown())
                for (const auto& unopened : button->unopenedFiles()) m_thumbScroll->queueOpen(unopened);
        }
        button->setServicesFromUploadTargets(targets);
        button->setCloudBadge(cloud);
    }
    KES_LOG("Sorting page list took %f sec", cpuSecondsSince(start));
    ++m_buildsDone;
}

// ---- Operations ----

void PageLibraryViewController::thumbnailImageClicked(const std::string& uuid) {
    if (m_editing) return;
    KES_LOG("Button click for uuid %@", uuid);
    auto page = DocumentStore::pageForUUIDInAnyStore(uuid);
    if (!page) {
        platform::Console::write("page " + uuid + " not found");
        return;
    }
    if (!m_neighbours.makePageFlipBook) return;
    auto book = m_neighbours.makePageFlipBook(page, searchParent());
    auto navigation = navigationController();
    if (book && navigation) navigation->pushViewController(book, true);
}

void PageLibraryViewController::thumbnailDeleteClicked(const std::string& uuid) {
    if (!m_editing) return;
    std::optional<platform::Point> anchor;
    // On an iPad the sheet points at the tile. An anchor left empty, for a tile that is not found
    // or not in a view, shows the sheet in the whole view instead.
    if (Device::isIPad()) {
        for (const auto& section : m_thumbScroll->sections()) {
            auto button = section->buttonForKey(uuid, false);
            if (!button) continue;
            if (button->superview()) {
                auto point = button->superview()->convertPoint(button->frame().centre(), view().get());
                KES_LOG("BPT.Y = %f", point.y);
                // A tile centre below 560 lifts the anchor by 100 points: 700 becomes 600, while
                // 560 stays.
                anchor = platform::Point{ point.x, point.y > 560 ? point.y - 100 : point.y };
            }
            break;
        }
    }
    m_deleteSheet = std::make_shared<platform::ActionSheet>(
        std::nullopt, std::weak_ptr<platform::ActionSheetDelegate>(self()), platform::localized("Cancel"),
        platform::localized("Delete Page"));
    m_deleteSheet->setActionSheetStyle(platform::ActionSheet::Style::BlackTranslucent);
    if (anchor)
        m_deleteSheet->showFromRect({ anchor->x, anchor->y, 1, 1 }, *view(), true);
    else
        m_deleteSheet->showInView(*view());
    m_tagForDeletion = uuid;
}

void PageLibraryViewController::markDeleted(const std::string& uuid, bool pending) {
    for (const auto& section : m_thumbScroll->sections())
        if (auto button = section->buttonForKey(uuid, false)) button->setDelete(pending);
}

void PageLibraryViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index) {
    // Button 0 is the one that deletes; any other answer, or one without a remembered page, leaves
    // the pages alone.
    if (index != 0 || !m_tagForDeletion) return;
    auto uuid = *m_tagForDeletion;
    markDeleted(uuid, true);
    auto page = DocumentStore::pageForUUIDInAnyStore(uuid);
    m_tagForDeletion.reset();
    if (!page) return;
    page->deletePage();
    page->commit();
}

void PageLibraryViewController::thumbnailReordered(const std::string& uuid,
                                                   const std::shared_ptr<ThumbnailScrollSection>&, int,
                                                   const std::shared_ptr<ThumbnailScrollSection>&,
                                                   int toPos) {
    KES_LOG("Moving page %@ to index %d", uuid, toPos);
    auto sections = m_thumbScroll->sections();
    if (sections.empty()) return;
    const auto& section = sections.front();
    // The tile moves first, because the numbers below are read from the grid's order.
    section->moveButtonWithTag(uuid, toPos);
    auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
    if (!document) return;
    KES_LOG("doc moc is %p", static_cast<const void*>(document->context().get()));
    // The grid's order, then the pages it does not show yet in their old order: numbers stay 0 to n - 1
    // whatever the grid holds.
    std::vector<std::pair<std::int64_t, std::shared_ptr<Page>>> order;
    // Counts up from notFound in 64 bits, so it cannot wrap at the end of the 32-bit range. Tiles
    // B, A with unlisted pages C, D give 0, 1, notFound, notFound + 1, and the pages become 0, 1,
    // 2, 3. This relies on notFound being larger than a real index.
    std::int64_t unknown = ThumbnailScrollSection::notFound;
    for (const auto& page : document->sortedPages()) {
        page->setStore(document->store());
        std::int32_t position = section->indexOfTag(page->pageUUID());
        order.emplace_back(position == ThumbnailScrollSection::notFound ? unknown++ : position, page);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Numbering by the sorted place closes gaps, and a single commit then saves the new numbers
    // together.
    for (size_t i = 0; i < order.size(); ++i) order[i].second->setPageNumber(static_cast<std::int64_t>(i));
    document->commit();
}

void PageLibraryViewController::thumbnailDroppedOnParent(const std::string& uuid) {
    KES_LOG("Moving page %@ to parent level", uuid);
    markDeleted(uuid, true);
    auto page = DocumentStore::pageForUUIDInAnyStore(uuid);
    auto document = page ? page->document() : nullptr;
    auto store = page ? page->store() : nullptr;
    bool split = false;
    if (document && store) {
        // The store's monitor is held from the page count to the commit, so that the count still
        // holds when the page is split off. It is released before updateView or dismiss runs.
        std::lock_guard monitor(store->monitor());
        document->setStore(store);
        if (document->pages().size() > 1) {
            split = page->splitToNewDocument();
            // The pages left behind close the gap: with 0, 1, 2 and page 1 moved out, the old 2
            // becomes 1.
            std::int64_t number = 0;
            for (const auto& other : document->sortedPages())
                if (other->pageUUID() != uuid) other->setPageNumber(number++);
            page->commit();
        } else {
            KES_LOG("WON'T DROP LAST DOCUMENT!");
        }
    }
    if (!split) {
        // The tile was hidden for a move that is not coming: it shows again.
        markDeleted(uuid, false);
        updateView(true);
        return;
    }
    // Looked up again to count what the split left. With a single page remaining the screen
    // closes, though dismiss does nothing while the curtain is not yet open.
    auto remaining = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
    if (remaining && remaining->pages().size() == 1) dismiss();
}

// Both identifiers are ignored: dropping a page on another one changes nothing.
void PageLibraryViewController::thumbnailDropped(const std::string&, const std::string&) {
    KES_LOG("page dropped on top of another");
}

}  // namespace folivan
