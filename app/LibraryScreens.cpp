#include "app/LibraryScreens.h"

#include "app/AppDelegate.h"
#include "app/DetailsRecognitionAdapters.h"
#include "library/DocumentLibraryViewController.h"
#include "library/SearchWord.h"
#include "library/SettingsViewController.h"
#include "ocr/ApproxWord.h"

namespace folivan {
namespace {

class RecognisedTextWord : public SearchWord {
public:
    explicit RecognisedTextWord(const std::string& text) : m_word(ApproxWord::wordWithString(text)) {}
    bool isContainedInTitleOrTags(Document& document) override {
        return m_word->isContainedInTitleOrTags(document);
    }
    bool searchDocument(Document& document) override { return !m_word->searchDocument(document).empty(); }

private:
    std::shared_ptr<ApproxWord> m_word;
};

// The running application's delegate ends the process at its next move to the background.
void exitOnBackgrounding() {
    auto delegate = std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
    if (delegate) delegate->setExitOnBackgrounding(true);
}

}  // namespace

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
    if (auto flipBook = neighbours.makePageFlipBook)
        library.makePageFlipBook = [flipBook](const std::shared_ptr<Page>& page, const auto&) {
            return flipBook(page);
        };
    neighbours.makeDocumentLibrary = [library] {
        return std::make_shared<DocumentLibraryViewController>(library);
    };
    return neighbours;
}

}  // namespace folivan
