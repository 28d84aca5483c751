#pragma once
// The screen on which the user browses the documents of one category: the thumbnail grid of both stores,
// the category and sort selectors, search, and the toolbar to the app list, settings and import. Its
// list is rebuilt on the document thread, one rebuild queued per change; the rebuild reads the shared
// flags and the category, which are atomics. Everything else runs on the main thread. The navigation
// stack owns the screen.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/CameraNeighbours.h"
#include "library/LibraryNeighbours.h"
#include "library/PageLibraryProtocol.h"
#include "library/SearchControlProtocol.h"
#include "library/ThumbnailScrollProtocol.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"
#include "scanner/ScanLookupProtocol.h"

namespace platform {
class BarButtonItem;
class Image;
class Button;
class ImageView;
class SegmentedControl;
class Toolbar;
}  // namespace platform

namespace folivan {

class Document;
class Page;
class ImportMenu;
class PresetBase;
class SearchWord;
class ThumbnailButton;
class ThumbnailScroll;
class ThumbnailScrollSection;

class DocumentLibraryViewController : public platform::ViewController,
                                      public ThumbnailScrollProtocol,
                                      public PageLibraryProtocol,
                                      public SearchControlProtocol,
                                      public CameraLibraryScreen,
                                      public platform::AlertViewDelegate,
                                      public platform::SearchBarDelegate,
                                      public platform::ActionSheetDelegate,
                                      public ScanLookupProtocol {
public:
    static constexpr const char* sectionKey = "localdocuments";
    static constexpr int emptyPictureTag = 44455;

    explicit DocumentLibraryViewController(LibraryNeighbours neighbours = {});
    ~DocumentLibraryViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // CameraLibraryScreen.
    std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
    void setCameraPicker(const std::weak_ptr<StillCameraPicker>& picker) override { m_cameraPicker = picker; }
    // From any thread; a category of the shown one's kind changes nothing.
    void setPreset(const std::shared_ptr<PresetBase>& preset) override;
    void setPresentDocumentUUID(const std::optional<std::string>& uuid) override {
        m_presentDocumentUUID = uuid;
    }
    std::shared_ptr<PresetBase> preset() const { return m_preset.load(); }

    // Selectors and swipes.
    void presetSegmentChanged();
    void sortSegmentChanged();
    // direction 2 is left (next category), anything else right (previous).
    void modeSwipe(unsigned direction);
    int sortMethod() const { return m_sortMethod; }

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);

    // Asks for a rebuild on the document thread; callers set the reload flag first.
    void updateView(bool animated);
    void setNeedsReload() { m_needsReload = true; }
    // The rebuild itself, on the document thread.
    void updateViewIfNeccessaryAndVisible(bool animated);

    // Search: "" is no search. A new text filters the list the last rebuild made, in a search pass on the
    // document thread that matches and lays out without fetching, sorting or filling thumbnails again.
    void searchTextChanged(const std::string& text);
    void searchCancelled() { searchTextChanged(""); }
    // The search pass itself, on the document thread.
    void updateSearch(bool animated);
    // Counts the search of that generation done once, when it is still the latest.
    void searchAnswered(int generation);
    std::optional<std::string> searchText() const override;
    void setSearchText(const std::optional<std::string>& text) override {
        searchTextChanged(text.value_or(""));
    }
    // The toolbar's search button: the search bar comes (made on the first tap) and takes the keyboard.
    void searchButtonTouched();
    // The keyboard's "Cancel" row: the search ends and the bar goes.
    void resignSB();
    void searchBarTextDidChange(platform::SearchBar&, const std::string& text) override {
        searchTextChanged(text);
    }
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
    void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return m_sb; }

    // ThumbnailScrollProtocol.
    void thumbnailImageClicked(const std::string& uuid) override;
    void thumbnailDeleteClicked(const std::string& uuid) override;
    void thumbnailReordered(const std::string&, const std::shared_ptr<ThumbnailScrollSection>&, int,
                            const std::shared_ptr<ThumbnailScrollSection>&, int) override {}
    void thumbnailDroppedOnParent(const std::string& uuid) override;
    void thumbnailDropped(const std::string& uuid, const std::string& onUUID) override;
    void thumbnailScrollUpdate() override {}
    // The delete question's answer: 0 deletes, anything else keeps.
    void actionSheetClickedButtonAtIndex(int index);
    void actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index) override {
        actionSheetClickedButtonAtIndex(index);
    }
    const std::shared_ptr<platform::ActionSheet>& deleteSheet() const { return m_deleteSheet; }
    // Where the delete question points (tablet), or nothing in the screen's view (phone).
    const std::optional<platform::Point>& deleteSheetPoint() const { return m_deleteSheetPoint; }
    const std::optional<std::string>& tagForDeletion() const { return m_tagForDeletion; }

    // A picture of the library as it looks now, drawn from the tiles' loaded pictures without the live
    // views; nothing when the bitmap cannot be had.
    std::shared_ptr<const platform::Image> backdropImage(platform::InterfaceOrientation orientation) override;
    // The y of the document's tile centre in the screen's view, or -1.0.
    double curtainBoundary(const std::string& uuid) override;

    void cameraButtonTouched();
    void settingsButtonTouched();
    void importButtonTouched();
    void moreAppsTapped();
    // The scanner list changed: the import menu offers its devices, and the dot on the import button says
    // whether there are any.
    void updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) override;
    const std::shared_ptr<platform::ImageView>& importIndicator() const { return m_importIndicator; }
    const std::shared_ptr<platform::Toolbar>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<ImportMenu>& importMenu() const { return m_importMenu; }

    // The prompts at the end of an appearance: rating first, then (tablet) the first-use one.
    void showPrompts();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int index) override;
    const std::shared_ptr<platform::AlertView>& rateAlert() const { return m_rateAlert; }
    const std::shared_ptr<platform::AlertView>& newUserAlert() const { return m_newUserAlert; }
    // The store's review page of the application, from the configuration; "" when it names none.
    static std::string reviewAddress();

    const std::shared_ptr<ThumbnailScroll>& thumbScroll() const { return m_thumbScroll; }
    const std::shared_ptr<platform::SegmentedControl>& categorySegments() const { return m_categorySegments; }
    const std::shared_ptr<platform::SegmentedControl>& sortSegments() const { return m_sortSegments; }
    const std::shared_ptr<platform::ImageView>& emptyPicture() const { return m_noSavingsImageView; }
    // Rebuilds started and completed and search passes completed, for those who wait on them; pending
    // counts both kinds of pass.
    int rebuildsStarted() const { return m_rebuildsStarted; }
    int rebuildsDone() const { return m_rebuildsDone; }
    int searchesDone() const { return m_searchesDone; }
    int pendingRebuilds() const { return m_pendingRebuilds; }

private:
    // A document of the last rebuild's list, its tile and its pages in page order, in the list's order.
    struct Listed {
        std::shared_ptr<Document> document;
        std::shared_ptr<ThumbnailButton> button;
        std::vector<std::shared_ptr<Page>> pages;
    };

    std::shared_ptr<DocumentLibraryViewController> self();
    // The category the next appearance shows: the one set, the stored one when none is, and the one after
    // Autodetect for Autodetect.
    std::shared_ptr<PresetBase> presetToShow() const;
    // Reads that category's documents and pages on the document thread while the screen slides in, so
    // that the rebuild its appearance starts finds them in the store's context.
    void readAheadCategory();
    // Queues the pass on the document thread, counted as pending until it has run.
    void queuePass(std::function<void(DocumentLibraryViewController&)> pass);
    bool goesOn(const std::shared_ptr<PresetBase>& category) const;
    // Marks the tile found or not by the word (nullptr: no search) and leaves a miss out of the layout.
    static void applySearch(SearchWord* word, Document& document, ThumbnailButton& button);
    void updateSection(const std::shared_ptr<ThumbnailScrollSection>& section,
                       const std::optional<std::vector<std::shared_ptr<Document>>>& documents, bool animated,
                       const std::shared_ptr<PresetBase>& category);
    // Gives the listed tiles their pictures and badges.
    void fillThumbnails(const std::shared_ptr<PresetBase>& category);
    void showEmptyPicture(bool animated);
    void updateNosavings();
    void centreEmptyPicture();
    // The column count and the ground picture of the orientation.
    void applyOrientation();
    // On a tablet the chosen order's picture is light and the other's dimmed; a phone's stay light.
    void showSortImages(int mode);
    void selectCategorySegment();
    void makeHeader(const std::shared_ptr<ThumbnailScrollSection>& section);
    void openPageLibrary(const std::string& uuid, bool animated);
    void addDoneToolBarToKeyboard(platform::SearchBar& bar);
    void endSearch();

    LibraryNeighbours m_neighbours;
    std::shared_ptr<ThumbnailScroll> m_thumbScroll;
    std::shared_ptr<platform::Toolbar> m_toolBar;
    std::shared_ptr<platform::SegmentedControl> m_categorySegments;
    std::shared_ptr<platform::SegmentedControl> m_sortSegments;
    std::shared_ptr<platform::ImageView> m_noSavingsImageView;
    std::shared_ptr<platform::SearchBar> m_sb;
    std::shared_ptr<platform::ActionSheet> m_deleteSheet;
    std::shared_ptr<platform::BarButtonItem> m_importButton;
    std::shared_ptr<platform::ViewController> m_pageController;
    std::shared_ptr<ImportMenu> m_importMenu;
    std::shared_ptr<platform::Button> m_importButtonView;
    std::shared_ptr<platform::ImageView> m_importIndicator;
    std::weak_ptr<StillCameraPicker> m_cameraPicker;
    std::optional<std::string> m_presentDocumentUUID;
    std::optional<std::string> m_tagForDeletion;
    std::optional<platform::Point> m_deleteSheetPoint;

    std::atomic<std::shared_ptr<PresetBase>> m_preset;
    std::atomic<std::shared_ptr<const std::string>> m_searchText;
    std::atomic<bool> m_needsReload{ false };
    std::atomic<bool> m_isVisible{ false };
    std::atomic<bool> m_viewCanBailOut{ true };
    std::atomic<int> m_sortMethod{ 2 };
    std::atomic<int> m_rebuildsStarted{ 0 };
    std::atomic<int> m_rebuildsDone{ 0 };
    std::atomic<int> m_searchesDone{ 0 };
    std::atomic<int> m_pendingRebuilds{ 0 };
    // Grows with every change of the search text, so that an overtaken search pass stops.
    std::atomic<int> m_searchGeneration{ 0 };
    int m_answeredSearch{ 0 };  // the search generation last shown whole; the document thread's
    // Document thread only: the list of the last rebuild, complete when its section update ran to the end.
    std::vector<Listed> m_listed;
    bool m_listedComplete{ false };
    bool m_editing{ false };
    bool m_firstTimeUseShown{ false };
    std::shared_ptr<platform::AlertView> m_rateAlert;
    std::shared_ptr<platform::AlertView> m_newUserAlert;
};

}  // namespace folivan
