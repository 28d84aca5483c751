#include "app/LibraryScreens.h"

#include "app/AppDelegate.h"
#include "app/DetailsRecognitionAdapters.h"
#include "export/SendMenu.h"
#include "library/DisplayPageController.h"
#include "library/DocumentLibraryViewController.h"
#include "library/PageFlipBook.h"
#include "library/SearchWord.h"
#include "library/SettingsViewController.h"
#include "ocr/ApproxWord.h"
#include "platform/foundation/DispatchQueue.h"

namespace folivan {
namespace {

class RecognisedTextWord : public SearchWord {
public:
    explicit RecognisedTextWord(const std::string& text) : m_word(ApproxWord::wordWithString(text)) {}
    bool isContainedInTitleOrTags(Document& document) override {
        return m_word->isContainedInTitleOrTags(document);
    }
    bool searchDocument(Document& document) override { return !m_word->searchDocument(document).empty(); }
    std::optional<std::vector<std::shared_ptr<CharBox>>> boxesForPage(Page& page) override {
        return m_word->boxesForPage(page);
    }

private:
    std::shared_ptr<ApproxWord> m_word;
};

// The library screen as the owner of the search the page viewers mark.
class LibrarySearchParent : public SearchControlProtocol {
public:
    explicit LibrarySearchParent(std::weak_ptr<DocumentLibraryViewController> library)
        : m_library(std::move(library)) {}
    std::optional<std::string> searchText() const override {
        auto library = m_library.lock();
        return library ? library->searchText() : std::nullopt;
    }
    void setSearchText(const std::optional<std::string>& text) override {
        if (auto library = m_library.lock()) library->searchTextChanged(text.value_or(""));
    }

private:
    std::weak_ptr<DocumentLibraryViewController> m_library;
};

// The running application's delegate ends the process at its next move to the background.
void exitOnBackgrounding() {
    auto delegate = std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
    if (delegate) delegate->setExitOnBackgrounding(true);
}

}  // namespace

std::shared_ptr<platform::ViewController> makePageFlipBook(
    const std::shared_ptr<Page>& page, const std::shared_ptr<SearchControlProtocol>& searchParent) {
    auto book = PageFlipBook::initWithPage(page);
    book->setSearchParent(searchParent);
    std::weak_ptr<PageFlipBook> weak = book;
    platform::DispatchQueue::main().async([weak] {
        if (auto shown = weak.lock()) shown->updateSearch();
    });
    return book;
}

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours, std::shared_ptr<ScanLookup> scanners) {
    SearchWord::setMaker([](const std::string& text) { return std::make_shared<RecognisedTextWord>(text); });
    installDetailsRecognition();
    // Evernote, Google Drive and the Dropbox link screen come with their clients.
    neighbours.makeSettings = [] {
        SettingsNeighbours services;
        services.exitOnBackgrounding = exitOnBackgrounding;
        return std::make_shared<SettingsViewController>(std::move(services));
    };
    LibraryNeighbours library;
    library.makeSettings = neighbours.makeSettings;
    library.scanLookup = std::move(scanners);
    DisplayPageController::setSendMenuMaker(
        [](const std::string& pageUUID, const std::shared_ptr<platform::BarButtonItem>& button) {
            auto menu = std::make_shared<SendMenu>();
            menu->setPageUUID(pageUUID);
            menu->setParentButton(button);
            return menu;
        });
    neighbours.makePageFlipBook = [](const std::shared_ptr<Page>& page) {
        return makePageFlipBook(page, nullptr);
    };
    library.makePageFlipBook = [](const std::shared_ptr<Page>& page,
                                  const std::shared_ptr<DocumentLibraryViewController>& from) {
        return makePageFlipBook(page, std::make_shared<LibrarySearchParent>(from));
    };
    neighbours.makeDocumentLibrary = [library] {
        return std::make_shared<DocumentLibraryViewController>(library);
    };
    return neighbours;
}

}  // namespace folivan
