/*
 * Shows the pages of one document as a book with curling pages, one viewer per page, and acts as
 * its own data source and delegate. The visible viewer's page leads to the document, whose sorted
 * page UUIDs form the list that page turns and the title work from. That list is read anew at
 * creation and on each database change notification, while a completed turn only refreshes the
 * title and buttons. Books have to come from initWithPage, since the constructor alone sets
 * neither data source, delegate nor observer.
 */
#include "library/PageFlipBook.h"

#include <algorithm>

#include "core/Log.h"
#include "library/DisplayPageController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"

namespace folivan {

using namespace platform;

PageFlipBook::PageFlipBook()
    : PageViewController(TransitionStyle::PageCurl, NavigationOrientation::Horizontal, SpineLocation::Min) {}

std::shared_ptr<PageFlipBook> PageFlipBook::initWithPage(const std::shared_ptr<Page>& page) {
    auto book = std::make_shared<PageFlipBook>();
    book->setDataSource(book);
    book->setDelegate(book);
    // The observer captures a raw pointer, which keeps no book alive; the destructor has to remove
    // it.
    NotificationCenter::defaultCenter().addObserver(
        book.get(), ThreadDatabaseChangeNotification, nullptr,
        [raw = book.get()](const Notification&) { raw->updateData(); });
    // The first viewer must be in place before updateData, which finds the document through the
    // visible page. A null page gives a viewer with an empty UUID, hence an empty list and the
    // title "Untitled".
    auto first = book->makeViewer(page ? page->pageUUID() : std::string());
    book->setViewControllers({ first }, NavigationDirection::Forward, false);
    book->updateData();
    return book;
}

PageFlipBook::~PageFlipBook() { NotificationCenter::defaultCenter().removeObserver(this); }

void PageFlipBook::viewDidLoad() {
    PageViewController::viewDidLoad();
    auto screen = Screen::main();
    double scale = screen ? screen->scale() : 1.0;
    view()->setContentScaleFactor(scale);
    view()->layer().setContentsScale(scale);
    // The shown viewer has made its buttons with its view.
    updateTitle();
}

std::shared_ptr<DisplayPageController> PageFlipBook::makeViewer(const std::string& uuid) const {
    auto viewer = std::make_shared<DisplayPageController>();
    viewer->setPageUUID(uuid);
    // The search text is read when the viewer is made, so a page reached by turning starts with
    // the text current at that moment.
    viewer->setSearchText(currentSearchText());
    return viewer;
}

std::optional<std::string> PageFlipBook::currentSearchText() const {
    return m_searchParent ? m_searchParent->searchText() : std::nullopt;
}

std::shared_ptr<DisplayPageController> PageFlipBook::visibleViewer() const {
    const auto& shown = viewControllers();
    return shown.empty() ? nullptr : std::dynamic_pointer_cast<DisplayPageController>(shown.front());
}

std::shared_ptr<Page> PageFlipBook::visiblePage() const {
    auto viewer = visibleViewer();
    if (!viewer || viewer->pageUUID().empty()) return nullptr;
    // Looks in any store, because the book keeps only UUIDs and not where the page came from.
    return DocumentStore::pageForUUIDInAnyStore(viewer->pageUUID());
}

void PageFlipBook::updateSearch() {
    if (auto viewer = visibleViewer()) viewer->setSearchText(currentSearchText());
}

void PageFlipBook::updateData() {
    auto page = visiblePage();
    auto document = page ? page->document() : nullptr;
    std::vector<std::string> uuids;
    // A page deleted meanwhile leaves an empty list until its viewer has left the stack.
    if (document) {
        // The lookup may have found the page in either store, so the document is given that page's
        // store before its pages are read.
        document->setStore(page->store());
        for (const auto& each : document->sortedPages()) uuids.push_back(each->pageUUID());
    }
    m_documentPageUUIDS = std::move(uuids);
    updateTitle();
}

void PageFlipBook::updateTitle() {
    auto viewer = visibleViewer();
    std::string uuid = viewer ? viewer->pageUUID() : std::string();
    // With no page or a single one the title is the document's name. Otherwise it counts from 1:
    // index 2 of 5 pages reads "3 of 5", and a UUID not in the list counts as 0.
    if (m_documentPageUUIDS.size() < 2) {
        auto page = visiblePage();
        auto document = page ? page->document() : nullptr;
        std::string name = document ? document->documentName() : std::string();
        setTitle(name.empty() ? localized("Untitled") : name);
    } else {
        auto found = std::find(m_documentPageUUIDS.begin(), m_documentPageUUIDS.end(), uuid);
        long position = found == m_documentPageUUIDS.end() ? 0 : found - m_documentPageUUIDS.begin() + 1;
        setTitle(format(localized("%d of %d"), static_cast<int>(position),
                        static_cast<int>(m_documentPageUUIDS.size())));
    }
    // The bar shows the viewer's own buttons, so they have to be fetched again whenever another
    // viewer becomes visible.
    navigationItem().setRightBarButtonItems(viewer ? viewer->navigationItem().rightBarButtonItems()
                                                   : std::vector<std::shared_ptr<BarButtonItem>>{});
}

std::shared_ptr<ViewController> PageFlipBook::neighbour(ViewController& shown, int step) const {
    auto* viewer = dynamic_cast<DisplayPageController*>(&shown);
    if (!viewer) return nullptr;
    auto found = std::find(m_documentPageUUIDS.begin(), m_documentPageUUIDS.end(), viewer->pageUUID());
    if (found == m_documentPageUUIDS.end()) return nullptr;
    // Signed arithmetic lets a step before the first page come out as -1. In a book of 5 pages,
    // index 4 plus 1 gives 5, which is out of range too; both return nullptr, so the book ends
    // there.
    long index = (found - m_documentPageUUIDS.begin()) + step;
    if (index < 0 || index >= static_cast<long>(m_documentPageUUIDS.size())) return nullptr;
    return makeViewer(m_documentPageUUIDS[static_cast<size_t>(index)]);
}

std::shared_ptr<ViewController> PageFlipBook::viewControllerBefore(PageViewController&,
                                                                   ViewController& shown) {
    return neighbour(shown, -1);
}

std::shared_ptr<ViewController> PageFlipBook::viewControllerAfter(PageViewController&,
                                                                  ViewController& shown) {
    return neighbour(shown, 1);
}

void PageFlipBook::didFinishAnimating(PageViewController&, bool,
                                      const std::vector<std::shared_ptr<ViewController>>&, bool completed) {
    // A turn let go halfway leaves the earlier page showing, so its title and buttons still hold.
    if (completed) updateTitle();
}

}  // namespace folivan
