#pragma once
// Leafs through the pages of one document, one page viewer at a time, with a page curl. The title says
// which page is shown ("2 of 3"), the bar carries the shown viewer's export and Details buttons, and the
// page list follows every announced save, so added, removed and moved pages fall into place. Its own
// data source and delegate. Main thread only; owned by the navigation stack it is pushed onto.

#include <memory>
#include <string>
#include <vector>

#include "library/SearchControlProtocol.h"
#include "platform/ui/PageViewController.h"

namespace folivan {

class DisplayPageController;
class Page;

class PageFlipBook : public platform::PageViewController,
                     public platform::PageViewControllerDataSource,
                     public platform::PageViewControllerDelegate {
public:
    // A book opened on page (a record of the main thread's context). Creators then set the search
    // parent, push the book and call updateSearch.
    static std::shared_ptr<PageFlipBook> initWithPage(const std::shared_ptr<Page>& page);
    PageFlipBook();
    ~PageFlipBook() override;

    const std::shared_ptr<SearchControlProtocol>& searchParent() const { return m_searchParent; }
    void setSearchParent(std::shared_ptr<SearchControlProtocol> parent) {
        m_searchParent = std::move(parent);
    }
    const std::vector<std::string>& documentPageUUIDS() const { return m_documentPageUUIDS; }
    void setDocumentPageUUIDS(std::vector<std::string> uuids) { m_documentPageUUIDS = std::move(uuids); }

    // Gives the shown viewer the search parent's current text.
    void updateSearch();
    // Reads the document's pages anew (runs on every announced save).
    void updateData();
    // The title and the bar's buttons, from the shown viewer.
    void updateTitle();

    // The viewer shown now, if any.
    std::shared_ptr<DisplayPageController> visibleViewer() const;

    std::shared_ptr<platform::ViewController> viewControllerBefore(platform::PageViewController&,
                                                                   platform::ViewController& shown) override;
    std::shared_ptr<platform::ViewController> viewControllerAfter(platform::PageViewController&,
                                                                  platform::ViewController& shown) override;
    void didFinishAnimating(platform::PageViewController&, bool finished,
                            const std::vector<std::shared_ptr<platform::ViewController>>& previous,
                            bool completed) override;

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    std::shared_ptr<DisplayPageController> makeViewer(const std::string& uuid) const;
    // The shown viewer's page looked up again, or nothing when it is gone.
    std::shared_ptr<Page> visiblePage() const;
    // The neighbour step places from the shown viewer's page, or nothing.
    std::shared_ptr<platform::ViewController> neighbour(platform::ViewController& shown, int step) const;
    std::optional<std::string> currentSearchText() const;

    std::vector<std::string> m_documentPageUUIDS;
    std::shared_ptr<SearchControlProtocol> m_searchParent;
};

}  // namespace folivan
