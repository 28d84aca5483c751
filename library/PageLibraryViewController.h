#pragma once
// The pages of one document of several pages as a grid of thumbnails, opened like a curtain: a picture of
// the library, cut at the document's stack, parts into two halves that slide apart over the grid and
// close over it again. From it pages are opened, deleted, moved and split off into documents of their own,
// and the document is exported, detailed, or given more pages by the camera or an import. The page list is
// built on the document thread, one build at a time in the order asked; everything else runs on the main
// thread. The navigation stack owns the screen.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/PageLibraryNeighbours.h"
#include "library/PageLibraryProtocol.h"
#include "library/SearchControlProtocol.h"
#include "library/ThumbnailScrollProtocol.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"
#include "scanner/ScanLookupProtocol.h"

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Toolbar;
}  // namespace platform

namespace folivan {

class CurtainWidget;
class ImportMenu;
class StillCameraPicker;
class ThumbnailScroll;

class PageLibraryViewController : public platform::ViewController,
                                  public ThumbnailScrollProtocol,
                                  public platform::PopoverControllerDelegate,
                                  public platform::ActionSheetDelegate,
                                  public ScanLookupProtocol {
public:
    static constexpr const char* sectionKey = "pagesection";
    static constexpr const char* layoutName = "PageLibraryViewController";
    static constexpr double curtainSeconds = 0.5;

    explicit PageLibraryViewController(PageLibraryNeighbours neighbours = {});
    ~PageLibraryViewController() override;

    // Set by the creator before the screen is pushed (without animation: the curtain is the animation).
    const std::string& documentUUID() const { return m_documentUUID; }
    void setDocumentUUID(std::string uuid) { m_documentUUID = std::move(uuid); }
    std::shared_ptr<PageLibraryProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PageLibraryProtocol> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<StillCameraPicker> cameraPicker() const { return m_cameraPicker.lock(); }
    void setCameraPicker(std::weak_ptr<StillCameraPicker> picker) { m_cameraPicker = std::move(picker); }
    // Held weakly: it is the library screen below this one on the navigation stack.
    std::shared_ptr<SearchControlProtocol> searchParent() const { return m_searchParent.lock(); }
    void setSearchParent(std::weak_ptr<SearchControlProtocol> parent) { m_searchParent = std::move(parent); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // A database change: the curtain picture anew, then the page list, animated.
    void updateViewNotice();
    // Takes the grid's month labels away and queues a build of the page list on the document thread.
    void updateView(bool animated);
    // Makes the curtain halves when missing, sizes them to the grid's width and gives them the library's
    // picture as it looks now.
    void updateBackdrop();
    // Closes the curtain, then leaves the screen. Ignored until the opening has finished and once closing
    // has begun.
    void dismiss();

    void openInTouched();
    void detailsTouched();
    void cameraButtonTouched();
    void importButtonTouched();
    void editStart();
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);

    // ScanLookupProtocol: the last import menu offers the devices, the dot says whether there are any.
    void updateDevices(const std::vector<std::shared_ptr<ScanDevice>>& devices) override;
    void popoverControllerDidDismissPopover(platform::PopoverController&) override { m_popover.reset(); }

    // ThumbnailScrollProtocol: the page operations.
    void thumbnailImageClicked(const std::string& uuid) override;
    void thumbnailDeleteClicked(const std::string& uuid) override;
    void thumbnailReordered(const std::string& uuid,
                            const std::shared_ptr<ThumbnailScrollSection>& fromSection, int fromPos,
                            const std::shared_ptr<ThumbnailScrollSection>& toSection, int toPos) override;
    void thumbnailDroppedOnParent(const std::string& uuid) override;
    void thumbnailDropped(const std::string& uuid, const std::string& onUUID) override;
    void thumbnailScrollUpdate() override {}
    // The delete question's answer: 0 ("Delete Page") deletes, anything else keeps.
    void actionSheetClickedButtonAtIndex(platform::ActionSheet&, int index) override;

    // The parts, for the creator and for tests. Main thread.
    const std::shared_ptr<ThumbnailScroll>& thumbScroll() const { return m_thumbScroll; }
    void setThumbScroll(std::shared_ptr<ThumbnailScroll> grid) { m_thumbScroll = std::move(grid); }
    const std::shared_ptr<platform::Toolbar>& toolBar() const { return m_toolBar; }
    void setToolBar(std::shared_ptr<platform::Toolbar> toolbar) { m_toolBar = std::move(toolbar); }
    const std::optional<std::string>& tagForDeletion() const { return m_tagForDeletion; }
    void setTagForDeletion(std::optional<std::string> uuid) { m_tagForDeletion = std::move(uuid); }
    const std::shared_ptr<CurtainWidget>& upperSlide() const { return m_upperSlide; }
    const std::shared_ptr<CurtainWidget>& lowerSlide() const { return m_lowerSlide; }
    const std::shared_ptr<platform::BarButtonItem>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<platform::BarButtonItem>& editButton() const { return m_editButton; }
    const std::shared_ptr<platform::BarButtonItem>& openInButton() const { return m_openInButton; }
    const std::shared_ptr<platform::BarButtonItem>& detailsButton() const { return m_detailsButton; }
    const std::shared_ptr<platform::ImageView>& importIndicator() const { return m_importIndicator; }
    const std::shared_ptr<ImportMenu>& importMenu() const { return m_importMenu; }
    const std::shared_ptr<platform::PopoverController>& popover() const { return m_popover; }
    const std::shared_ptr<platform::ActionSheet>& deleteSheet() const { return m_deleteSheet; }
    bool canClose() const { return m_canClose; }
    // Builds asked for and not yet finished, and builds finished.
    int pendingBuilds() const { return m_pendingBuilds; }
    int buildsDone() const { return m_buildsDone; }

private:
    std::shared_ptr<PageLibraryViewController> self();
    // The build itself, on the document thread.
    void updateViewIfNeeded(bool animated, const std::string& documentUUID,
                            const std::optional<std::string>& searchText);
    void applyColumns(platform::InterfaceOrientation orientation);
    // Where the curtain is cut: the delegate's answer, or the middle of the view without one.
    double curtainCut(double viewHeight) const;
    void markDeleted(const std::string& uuid, bool pending);
    void presentInBlackNavigation(const std::shared_ptr<platform::ViewController>& screen);
    void dismissPopover(bool animated);

    PageLibraryNeighbours m_neighbours;
    std::string m_documentUUID;
    std::weak_ptr<PageLibraryProtocol> m_delegate;
    std::weak_ptr<StillCameraPicker> m_cameraPicker;
    std::weak_ptr<SearchControlProtocol> m_searchParent;

    std::shared_ptr<ThumbnailScroll> m_thumbScroll;
    std::shared_ptr<platform::Toolbar> m_toolBar;
    std::optional<std::string> m_tagForDeletion;
    std::shared_ptr<CurtainWidget> m_upperSlide;
    std::shared_ptr<CurtainWidget> m_lowerSlide;
    std::shared_ptr<platform::PopoverController> m_popover;
    std::shared_ptr<platform::ActionSheet> m_deleteSheet;
    std::shared_ptr<ImportMenu> m_importMenu;
    std::shared_ptr<platform::BarButtonItem> m_closeButton;
    std::shared_ptr<platform::BarButtonItem> m_editButton;
    std::shared_ptr<platform::BarButtonItem> m_openInButton;
    std::shared_ptr<platform::BarButtonItem> m_detailsButton;
    std::shared_ptr<platform::BarButtonItem> m_importButton;
    std::shared_ptr<platform::Button> m_importButtonView;
    std::shared_ptr<platform::ImageView> m_importIndicator;
    bool m_canClose{ false };
    bool m_closing{ false };
    bool m_editing{ false };

    std::atomic<int> m_pendingBuilds{ 0 };
    std::atomic<int> m_buildsDone{ 0 };
};

}  // namespace folivan
