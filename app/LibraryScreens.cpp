/*
 * Supplies the camera and library with functions that build their screens on demand, so that those
 * screens need not know each other's neighbours. withLibraryScreen() first installs the makers for
 * search words and recognition, then fills the neighbour structures from the inside out, because
 * each lambda copies what it captures. The screens made later share one Drive client and one
 * scanner lookup through those copies.
 */
#include "app/LibraryScreens.h"

#include "app/AppDelegate.h"
#include "app/DetailsRecognitionAdapters.h"
#include "app/GoogleDriveAccount.h"
#include "applist/VelmoraAppsiOSLib.h"
#include "export/SendMenu.h"
#include "library/DisplayPageController.h"
#include "library/DocumentLibraryViewController.h"
#include "library/PageFlipBook.h"
#include "library/PageLibraryViewController.h"
#include "library/SearchWord.h"
#include "library/SettingsViewController.h"
#include "ocr/ApproxWord.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/EvernoteSession.h"

namespace folivan {
namespace {

// Lets the library search through ApproxWord while knowing only the SearchWord interface; each
// call is handed on to the one word built from the text.
class RecognisedTextWord : public SearchWord {
public:
    explicit RecognisedTextWord(const std::string& text) : m_word(ApproxWord::wordWithString(text)) {}
    bool isContainedInTitleOrTags(Document& document) override {
        return m_word->isContainedInTitleOrTags(document);
    }
    // The word returns its matches, but this interface asks only whether there are any.
    bool searchDocument(Document& document) override { return !m_word->searchDocument(document).empty(); }
    bool searchPage(Page& page) override { return m_word->searchPage(page); }
    std::optional<std::vector<std::shared_ptr<CharBox>>> boxesForPage(Page& page) override {
        return m_word->boxesForPage(page);
    }

private:
    std::shared_ptr<ApproxWord> m_word;
};

// The settings screen's Evernote row, over the shared session.
class EvernoteSessionSignIn : public EvernoteSignIn {
public:
    bool isSignedIn() override { return platform::EvernoteSession::shared().isAuthenticated(); }
    void signOut() override { platform::EvernoteSession::shared().logout(); }
    void signIn(platform::ViewController&, std::function<void(const std::string& error)> done) override {
        // The callback captures done and not this object, so it does not depend on the settings
        // screen's row still being alive when the session answers. An empty error means success
        // and is passed on as well.
        platform::EvernoteSession::shared().authenticate([done](const std::string& error) {
            if (!error.empty()) platform::Console::write("Evernote sign-in failed: " + error);
            if (done) done(error);
        });
    }
};

// The running application's delegate ends the process at its next move to the background.
void exitOnBackgrounding() {
    // The cast gives null when there is no delegate or it is of another type, and the request is
    // then dropped.
    auto delegate = std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
    if (delegate) delegate->setExitOnBackgrounding(true);
}

void showAppList(platform::ViewController& from) {
    auto list = std::make_shared<VelmoraAppsiOSLib>();
    list->setNavigationBarStyle(platform::BarStyle::Black);
    list->setBackgroundImageIphonePortrait("background-iphone5");
    list->setBackgroundImageIphoneLandscape("background-iphone5");
    list->setBackgroundImageIpadPortrait("ipad-bg-portrait@2x");
    list->setBackgroundImageIpadLandscape("ipad-bg-landscape@2x");
    list->present(from);
}

}  // namespace

std::shared_ptr<platform::ViewController> makePageFlipBook(
    const std::shared_ptr<Page>& page, const std::shared_ptr<SearchControlProtocol>& searchParent) {
    auto book = PageFlipBook::initWithPage(page);
    book->setSearchParent(searchParent);
    std::weak_ptr<PageFlipBook> weak = book;
    // Queued instead of called directly, so that the caller can push the book before the search
    // reaches it. The weak pointer keeps the waiting block from holding a book that has been
    // dropped meanwhile.
    platform::DispatchQueue::main().async([weak] {
        if (auto shown = weak.lock()) shown->updateSearch();
    });
    return book;
}

CameraNeighbours withLibraryScreen(CameraNeighbours neighbours, std::shared_ptr<ScanLookup> scanners) {
    SearchWord::setMaker([](const std::string& text) { return std::make_shared<RecognisedTextWord>(text); });
    installDetailsRecognition();
    // One Drive client for every settings screen, so a sign-in outlives the screen that started it.
    auto drive = std::make_shared<GoogleDriveAccount>();
    neighbours.makeSettings = [drive] {
        SettingsNeighbours services;
        services.drive = drive;
        services.linkDropbox = [](platform::ViewController&, std::function<void(const std::string&)> failed) {
            platform::DropboxSession::shared().link(std::move(failed));
        };
        services.exitOnBackgrounding = exitOnBackgrounding;
        services.evernote = std::make_shared<EvernoteSessionSignIn>();
        return std::make_shared<SettingsViewController>(std::move(services));
    };
    LibraryNeighbours library;
    // The copied function shares the captured Drive client, so settings opened from the camera and
    // from the library see the same sign-in. It must follow the assignment above, or the library
    // would get whatever the caller had passed in.
    library.makeSettings = neighbours.makeSettings;
    library.scanLookup = std::move(scanners);
    library.showAppList = showAppList;
    DisplayPageController::setSendMenuMaker(
        [](const std::string& pageUUID, const std::shared_ptr<platform::BarButtonItem>& button) {
            // Each call makes a new menu, so the page and button of one export do not carry over
            // to the next.
            auto menu = std::make_shared<SendMenu>();
            menu->setPageUUID(pageUUID);
            menu->setParentButton(button);
            return menu;
        });
    // The camera has no search text to follow, hence the null parent.
    neighbours.makePageFlipBook = [](const std::shared_ptr<Page>& page) {
        return makePageFlipBook(page, nullptr);
    };
    // The library owns the search that the page screens follow.
    library.makePageFlipBook = [](const std::shared_ptr<Page>& page,
                                  const std::shared_ptr<DocumentLibraryViewController>& from) {
        return makePageFlipBook(page, from);
    };
    PageLibraryNeighbours pages;
    // The pointer is read from library because scanners was moved into it above and is empty by
    // now.
    pages.scanLookup = library.scanLookup;
    pages.makePageFlipBook = makePageFlipBook;
    // pages is copied at this point, so its fields have to be set before this line. The library
    // screen that opens the page screen serves as both its delegate and its search parent.
    library.makePageLibrary = [pages](const std::string& documentUUID,
                                      const std::shared_ptr<DocumentLibraryViewController>& from,
                                      const std::shared_ptr<StillCameraPicker>& camera) {
        auto screen = std::make_shared<PageLibraryViewController>(pages);
        screen->setDocumentUUID(documentUUID);
        screen->setDelegate(from);
        screen->setSearchParent(from);
        screen->setCameraPicker(camera);
        return screen;
    };
    // This copy of library comes last on purpose: a function assigned to it afterwards would be
    // missing from the screens made here.
    neighbours.makeDocumentLibrary = [library] {
        return std::make_shared<DocumentLibraryViewController>(library);
    };
    return neighbours;
}

}  // namespace folivan
