#pragma once
// Shows one page: its processed picture in a zooming scroll view turned by the page's saved orientation,
// orange bars under the words matching the search text (subviews of the picture, so they zoom and turn
// with it), a row of icons for the document's upload destinations and iCloud storage, and the export and
// Details buttons the flip book shows in its bar. A tap in the middle hides or shows the bars; a two-finger
// turn snaps the page to a quarter turn and saves it. A main-thread object: the picture file's callbacks
// may come on any thread, decode there and queue their view work on the main queue, holding the screen
// weakly. Made and owned by the page flip book.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/RotationGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "storage/CloudFileChangeProtocol.h"

namespace folivan {

class CharBox;
class CloudImageFile;
class Page;

class DisplayPageController : public platform::ViewController,
                              public CloudFileChangeProtocol,
                              public platform::ScrollViewDelegate,
                              public platform::GestureRecognizerDelegate,
                              public platform::PopoverControllerDelegate {
public:
    static constexpr const char* layoutName = "DisplayPageController";
    // The export menu of a page, shown from the export button; installed by the application target.
    // Without one the export button does nothing.
    using SendMenuMaker = std::function<std::shared_ptr<platform::ViewController>(
        const std::string& pageUUID, const std::shared_ptr<platform::BarButtonItem>& parentButton)>;
    static void setSendMenuMaker(SendMenuMaker maker);

    DisplayPageController();
    ~DisplayPageController() override;

    const std::string& pageUUID() const { return m_pageUUID; }
    // A new page refreshes at once when the view is loaded.
    void setPageUUID(const std::string& uuid);
    const std::optional<std::string>& searchText() const { return m_searchText; }
    // "" is no search; the bars follow at once.
    void setSearchText(const std::optional<std::string>& text);

    // Looks the page up again and opens its picture; pops the stack when the page is gone.
    void updatePageData();
    void updateSearchBoxes();
    // Fits the picture into the view and makes that the least zoom.
    void calculateZoomSizeAnimated(bool animated);
    void refreshServices();
    void addServiceIcon(const std::string& icon, const std::optional<std::string>& subIcon);
    void hideServices();
    void showServices();
    void pageTapped();

    // The two-finger turn: follows past 15 degrees, snaps and saves when the fingers lift.
    void rotated(platform::RotationGestureRecognizer& recognizer);
    // Snaps the page turned by degrees from reference to a quarter turn and saves the new orientation;
    // turns of 60 degrees or less (and exactly 120 or 240) leave it as it was.
    void rotation(float degrees, const platform::AffineTransform& reference);

    void openInTouched(platform::BarButtonItem& button);
    void detailsTouched();

    // The bar hit boxes of the page's matches, in the unturned picture's coordinates: boxes recognised on
    // the picture turned by orientation (ocrSize) are converted back; none when ocrSize is not the
    // picture so turned. The image view turns with the page, so the bars stay under their words whatever
    // turns came after the recognition.
    static std::vector<platform::Rect> hitBars(const std::vector<std::shared_ptr<CharBox>>& boxes,
                                               platform::Size picture, int orientation,
                                               platform::Size ocrSize);
    // The thumbnail of a picture turned clockwise by degrees, as a turned page's thumbnail is made.
    static std::shared_ptr<platform::Image> rotatedThumbnail(const std::shared_ptr<platform::Image>& picture,
                                                             int degrees);
    // The clockwise turn in degrees an orientation code stands for.
    static double turnForOrientation(int orientation);
    // The serial queue on which the turns' thumbnails are written, one after the other in the turns' order:
    // a block put on it runs once every turn so far has its thumbnail on disk.
    static platform::DispatchQueue& rotatedThumbnailQueue();

    // CloudFileChangeProtocol (any thread).
    void cloudFileChanged(CloudImageFile& file) override;
    void cloudFileDeleted(CloudImageFile& file) override;
    void cloudFileOpenFailed(CloudImageFile& file) override;

    // ScrollViewDelegate.
    std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override;
    void scrollViewDidZoom(platform::ScrollView& scroll) override;
    void scrollViewDidScroll(platform::ScrollView& scroll) override;
    void scrollViewDidEndZooming(platform::ScrollView&, platform::View*, double) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool) override;
    void scrollViewDidEndDecelerating(platform::ScrollView&) override;

    // GestureRecognizerDelegate.
    bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                                        platform::GestureRecognizer&) override {
        return true;
    }

    void popoverControllerDidDismissPopover(platform::PopoverController&) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation, double) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation) override;

    // The layout's outlets.
    void setScroll(std::shared_ptr<platform::ScrollView> scroll) { m_scroll = std::move(scroll); }
    void setImageView(std::shared_ptr<platform::ImageView> view) { m_imageView = std::move(view); }
    void setActivityIndicator(std::shared_ptr<platform::ActivityIndicatorView> view) {
        m_activityIndicator = std::move(view);
    }
    void setToolBar(std::shared_ptr<platform::Toolbar> bar) { m_toolBar = std::move(bar); }

    const std::shared_ptr<platform::ScrollView>& scroll() const { return m_scroll; }
    const std::shared_ptr<platform::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator() const {
        return m_activityIndicator;
    }
    const std::shared_ptr<platform::Toolbar>& toolBar() const { return m_toolBar; }
    const std::vector<std::shared_ptr<platform::ImageView>>& serviceIcons() const { return m_serviceIcons; }
    const std::shared_ptr<platform::RotationGestureRecognizer>& rotator() const { return m_rotator; }
    const std::shared_ptr<platform::TapGestureRecognizer>& tapper() const { return m_tapper; }
    const std::shared_ptr<platform::BarButtonItem>& openInButton() const { return m_openInButton; }
    const std::shared_ptr<platform::BarButtonItem>& detailsButton() const { return m_detailsButton; }
    const std::shared_ptr<Page>& page() const { return m_page; }
    const std::shared_ptr<platform::PopoverController>& popover() const { return m_popover; }
    bool isRotating() const { return m_isRotating; }

private:
    std::shared_ptr<DisplayPageController> self();
    // Runs block on the main thread with the screen, when the screen still exists; queued from elsewhere.
    void onMain(std::function<void(DisplayPageController&)> block);
    // Whether file is the picture file of the current refresh.
    bool holds(const CloudImageFile& file) const;
    void showPicture(const std::shared_ptr<platform::Image>& picture);
    void showSpinner();
    void showMissingPicture();
    void detachImage();
    // Leaves the stack down to the screen below the one that holds this viewer.
    void leaveStack();
    void saveRotatedThumbnail(int thumbnailTurn);

    std::string m_pageUUID;
    std::optional<std::string> m_searchText;
    std::shared_ptr<Page> m_page;
    std::shared_ptr<CloudImageFile> m_image;
    // The picture decoded from the current file, kept for fitting.
    std::shared_ptr<platform::Image> m_picture;
    std::shared_ptr<platform::ScrollView> m_scroll;
    std::shared_ptr<platform::ImageView> m_imageView;
    std::shared_ptr<platform::ActivityIndicatorView> m_activityIndicator;
    std::shared_ptr<platform::Toolbar> m_toolBar;
    std::vector<std::shared_ptr<platform::ImageView>> m_serviceIcons;
    std::shared_ptr<platform::BarButtonItem> m_openInButton;
    std::shared_ptr<platform::BarButtonItem> m_detailsButton;
    std::shared_ptr<platform::PopoverController> m_popover;
    std::shared_ptr<platform::TapGestureRecognizer> m_tapper;
    std::shared_ptr<platform::RotationGestureRecognizer> m_rotator;
    bool m_isZooming{ false };
    bool m_isScrolling{ false };
    bool m_isRotating{ false };
    bool m_scrollStart{ false };
    double m_sDeltaX{ 0 };
    double m_sDeltaY{ 0 };
};

}  // namespace folivan
