#pragma once
// The tile of one document or page in the thumbnail grid (and the picture in the details header): a fanned
// stack of up to five page pictures, a page-count circle, upload badges, a cloud badge, a title strip
// under the tile and a spinner until the pictures are set; in edit mode the stack shakes, a delete button
// shows and a pan drags the tile. Setters may be called from any thread: views change only on the main
// thread, through hops. A grid's tile is a record until the grid shows it: it keeps what it is given,
// with no view and no hop, and makes its views and shows that when it enters the grid's window of rows.
// Its section (or the details screen) owns it; its delegate is held weakly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/CloudImageView.h"
#include "library/ThumbnailButtonProtocol.h"
#include "library/ThumbnailLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "storage/UploadTarget.h"

namespace folivan {

class Page;

class ThumbnailButton : public platform::Control, public CloudFileChangeProtocol {
public:
    // The view tag of the page-count circle's two subviews.
    static constexpr int pageCountCircleTag = 1337;

    // A new tile for the document or page UUID, shown: its views are made on the main thread.
    static std::shared_ptr<ThumbnailButton> buttonWithTag(const std::string& tag);
    // A new grid tile for the UUID, not shown and hidden: nothing is made on the main thread. Any thread.
    static std::shared_ptr<ThumbnailButton> recordWithTag(const std::string& tag);
    // The turn of the stack's picture at the index (0 the top one), in radians.
    static double stackRotation(size_t index);
    ~ThumbnailButton() override;

    // The grid's window of rows: entering it, the tile makes its views (once) and its picture views and
    // shows what it holds, answering the files to open; leaving it, the tile lets its picture views go.
    // Main thread.
    std::vector<std::shared_ptr<CloudImageFile>> enterWindow();
    void leaveWindow();
    bool isShown() const { return m_shown; }
    // Whether the tile made its views, which go with it on the main thread.
    bool hasViews() const { return m_viewsMade; }

    // The pictures, top first: views are reused by page UUID; same files in the same order change nothing.
    void setCloudImages(const std::vector<std::shared_ptr<CloudImageFile>>& files);
    // A page picture named without its file: a tile off screen holds these, and makes its files of them
    // when it enters the window, so the documents off screen cost no file object each.
    struct PictureSource {
        std::string pageUUID;
        std::int32_t orientation{ 0 };
        bool cloud{ false };
    };
    // The pictures by their sources, top first. A tile off screen lets go of its files, to make them anew
    // as it enters the window; a shown one makes and shows them now, answering those to open.
    std::vector<std::shared_ptr<CloudImageFile>> setPictureSources(std::vector<PictureSource> sources);
    // The same with the sources of the first pages that have a place, at most the number given. A tile off
    // screen whose sources are those already (as a rebuild finds most) only lets go of its files.
    std::vector<std::shared_ptr<CloudImageFile>> setPicturePages(
        const std::vector<std::shared_ptr<Page>>& pages, size_t most);
    // The files of the pictures, the shown tile's those its picture views hold; and those of them not read
    // yet, which are the ones to open.
    std::vector<std::shared_ptr<CloudImageFile>> cloudImageFiles() const;
    std::vector<std::shared_ptr<CloudImageFile>> unopenedFiles() const;
    std::vector<std::shared_ptr<CloudImageView>> images() const;
    void setStaticImage(std::shared_ptr<const platform::Image> image);
    void setPageCountCircleValue(std::int32_t value);
    std::int32_t pageCountCircleValue() const;
    // One icon per upload type, in target order.
    void setServicesFromUploadTargets(const std::vector<std::shared_ptr<UploadTarget>>& targets);
    void addServiceIcon(const std::string& name);
    void setCloudBadge(bool on);
    bool cloudBadge() const;
    // Places the delete button, the cloud badge and the service icons by the top picture. Main thread.
    void layoutBadges();
    void setTitle(const std::string& title);
    std::string title() const;
    void setSearchState(std::int32_t state);
    std::int32_t searchState() const { return m_searchState; }
    // Present: edit mode (shake, delete button, pan); none: leaves it.
    void setEditAnim(std::shared_ptr<const platform::BasicAnimation> animation);
    bool inEditMode() const { return m_inEditMode; }
    void setScale(float scale, bool animated);
    float scale() const { return m_scale; }
    void removeFromSuperviewAnimated(bool animated, bool hideWhenDone);
    // Shows the "PROGRESS" fraction of the notification.
    void updateProgress(const platform::Notification& notification);

    // The document or page UUID (the view's integer tag is another thing).
    std::string tag() const;
    void setTag(const std::string& tag);
    using Control::setTag;
    bool skip() const { return m_skip; }
    void setSkip(bool skip) { m_skip = skip; }
    bool isDelete() const { return m_delete; }
    void setDelete(bool pending) { m_delete = pending; }
    std::uint64_t lastModified() const { return m_lastModified; }
    void setLastModified(std::uint64_t seconds) { m_lastModified = seconds; }

    std::shared_ptr<ThumbnailButtonProtocol> delegate() const;
    void setDelegate(std::weak_ptr<ThumbnailButtonProtocol> delegate);

    // The parts, for the grid, the screens and tests; a record makes its views on first use. Main thread.
    const std::shared_ptr<platform::View>& imageParent() const { return madeViews().m_imageParent; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return madeViews().m_deleteButton; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return madeViews().m_spinner; }
    const std::shared_ptr<ThumbnailLabel>& titleLabel() const { return madeViews().m_titleLabel; }
    const std::shared_ptr<platform::ProgressView>& progressBar() const { return madeViews().m_progressBar; }
    const std::shared_ptr<platform::ImageView>& cloudBadgeView() const { return m_cloudBadge; }
    const std::shared_ptr<platform::ImageView>& staticImageView() const { return m_staticImageView; }
    std::vector<std::shared_ptr<platform::ImageView>> serviceIcons() const;
    const std::shared_ptr<platform::PanGestureRecognizer>& recognizer() const { return m_recognizer; }

    void layoutSubviews() override;
    std::string typeName() const override { return "ThumbnailButton"; }

    void cloudFileChanged(CloudImageFile& file) override;
    void cloudFileDeleted(CloudImageFile& file) override;
    void cloudFileOpenFailed(CloudImageFile& file) override;

private:
    void doInitBody();
    void deallocBody();
    const ThumbnailButton& madeViews() const;
    // What the setters show, on the main thread.
    void showCloudImages(const std::vector<std::shared_ptr<CloudImageFile>>& files);
    // The files become those the picture views hold, which may be earlier objects of the same pages.
    void keepFilesOf(const std::vector<std::shared_ptr<CloudImageView>>& views);
    void showPageCount(std::int32_t value);
    void showServices(const std::vector<std::shared_ptr<UploadTarget>>& targets);
    void showCloudBadge(bool on);
    void showTitle(const std::string& title);
    void showEditAnim(const std::shared_ptr<const platform::BasicAnimation>& animation);
    void dragged(platform::GestureRecognizer& recognizer);
    void reportPictureChange();
    std::shared_ptr<ThumbnailButton> self();

    // guards the picture lists, the icon list, what the tile holds, the tag, the delegate
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CloudImageView>> m_cloudImageViews;
    // What the tile holds, shown while it is shown.
    std::vector<std::shared_ptr<CloudImageFile>> m_files;
    // Where the files come from when there are none, as they were set by sources.
    std::vector<PictureSource> m_sources;
    std::vector<std::shared_ptr<UploadTarget>> m_targets;
    std::shared_ptr<const platform::BasicAnimation> m_editAnim;
    std::atomic<std::int32_t> m_pageCount{ 0 };
    std::atomic<bool> m_cloud{ false };
    // Shown: setters show what they are given at once. Set on the main thread before the tile shows what
    // it holds, so that a setter racing with it either sees it set or has stored its value in time.
    std::atomic<bool> m_shown{ true };
    std::atomic<bool> m_viewsMade{ false };  // set once, on the main thread
    std::vector<std::shared_ptr<platform::ImageView>> m_serviceIcons;
    bool m_serviceIconsMade{ false };
    std::atomic<std::int32_t> m_searchState{ 0 };
    std::string m_title;
    std::string m_tag;
    std::weak_ptr<ThumbnailButtonProtocol> m_delegate;
    std::atomic<bool> m_inEditMode{ false };
    std::atomic<float> m_scale{ 1.0f };
    std::atomic<bool> m_skip{ false };
    std::atomic<bool> m_delete{ false };
    std::atomic<std::uint64_t> m_lastModified{ 0 };

    // Views: made in doInitBody and touched on the main thread only.
    std::shared_ptr<ThumbnailLabel> m_titleLabel;
    std::shared_ptr<platform::ImageView> m_cloudBadge;
    std::shared_ptr<platform::Button> m_deleteButton;
    std::shared_ptr<platform::ActivityIndicatorView> m_spinner;
    std::shared_ptr<platform::View> m_imageParent;
    std::shared_ptr<platform::ImageView> m_staticImageView;
    std::shared_ptr<platform::ProgressView> m_progressBar;
    std::shared_ptr<platform::PanGestureRecognizer> m_recognizer;
};

}  // namespace folivan
