#pragma once
// The scrolling grid of tiles both list screens stand on: keyed sections of tiles laid out in rows and
// columns with section headers and, in date order, a label at each change of month; picture opens
// through a queue of four; edit mode; drag and drop of tiles. Layout passes run off the main thread,
// one at a time per grid: a pass works out every tile's place and makes the view changes in one
// synchronous hop to the main queue, so the main thread never waits for a pass. Only the tiles in the
// window of rows (those on screen and a screenful either side) stand in the scroll view with their
// pictures; the window follows the scrolling, and the other tiles are records. Made on the main thread
// with make(); the screen owns it.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/ThumbnailButtonProtocol.h"
#include "library/ThumbnailScrollProtocol.h"
#include "library/ThumbnailScrollSection.h"
#include "library/ThumbnailScrollSectionLabel.h"
#include "platform/foundation/LockTracker.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "storage/CloudImageFile.h"

namespace folivan {

class ThumbnailButton;

class ThumbnailScroll : public platform::View,
                        public ThumbnailButtonProtocol,
                        public platform::ScrollViewDelegate {
public:
    // The tile side for the scroll view's width and the column count.
    static int thumbSize(double width, int columns);

    static std::shared_ptr<ThumbnailScroll> make(const platform::Rect& frame);
    ~ThumbnailScroll() override;

    std::shared_ptr<ThumbnailScrollSection> sectionForKey(const std::string& key, bool createIfNotFound);
    // A snapshot of the sections in creation order.
    std::vector<std::shared_ptr<ThumbnailScrollSection>> sections() const;
    std::vector<std::shared_ptr<ThumbnailScrollSectionLabel>> monthLabels() const;

    // A layout pass on a new background thread.
    void update(bool animated);
    // One layout pass; refused on the main thread.
    void updateLocations(bool animated);
    // Places one tile at (column, row) of a group starting at yOffset; answers the row's y. Refused (0)
    // on the main thread.
    double setPosition(platform::Point position, const std::shared_ptr<ThumbnailButton>& button,
                       bool animated, double yOffset);
    // Fits the scroll view to the bounds and answers the tile side.
    double thumbHeight();
    int numberOfColumns() const { return m_numberOfColumns; }
    void setNumberOfColumns(int columns);
    void setEditing(bool editing, bool animated);
    std::shared_ptr<const platform::BasicAnimation> editAnim() const;

    void cancelAllOpens();
    void queueOpen(const std::shared_ptr<CloudImageFile>& file);
    std::shared_ptr<platform::OperationQueue> openQueue() const;

    void addSubviewInsideScroll(const std::shared_ptr<platform::View>& view);
    // Takes the month labels out of the grid. Main thread.
    void removeSections();
    void setBackgroundImage(std::shared_ptr<const platform::Image> image);
    std::shared_ptr<const platform::Image> backgroundImage() const;
    void setBackgroundColor(const platform::Color& color);
    void setShadow();

    double startTop() const { return m_startTop; }
    void setStartTop(double startTop);
    // Back at the top of the list, where it rests at startTop. Main thread.
    void scrollToStart();
    double marginTop() const { return m_marginTop; }
    void setMarginTop(double marginTop) { m_marginTop = marginTop; }
    bool manualSort() const { return m_manualSort; }
    void setManualSort(bool manual) { m_manualSort = manual; }
    bool isPagesView() const { return m_isPagesView; }
    void setIsPagesView(bool pages) { m_isPagesView = pages; }
    bool hideSectionLabels() const { return m_hideSectionLabels; }
    void setHideSectionLabels(bool hide) { m_hideSectionLabels = hide; }
    std::shared_ptr<ThumbnailScrollProtocol> delegate() const;
    void setDelegate(std::weak_ptr<ThumbnailScrollProtocol> delegate);

    const std::shared_ptr<platform::ScrollView>& scroll() const { return m_scroll; }
    int thumbWidth() const { return m_thumbWidth; }
    // Passes started by update() that have not finished yet.
    int pendingPasses() const { return *m_pendingPasses; }

    // Drag state, main thread.
    std::shared_ptr<ThumbnailButton> draggedButton() const;
    int holeSection() const;
    int holeLocation() const;
    double scrollSpeed() const { return m_scrollSpeed; }
    bool hoverDelayElapsed() const { return m_hoverDelayElapsed; }
    const std::optional<std::string>& hoverOnTopOfUUID() const { return m_hoverOnTopOfUUID; }
    void scrollTimerFired();
    void hoverTimerFired(const std::optional<std::string>& uuid);

    void layoutSubviews() override;
    std::string typeName() const override { return "ThumbnailScroll"; }

    // The tiles in the window of rows after the last pass or scroll, top first. Main thread.
    const std::vector<std::shared_ptr<ThumbnailButton>>& windowTiles() const { return m_window; }
    // Where the last pass put the tile's centre, in view's coordinates, in the window of rows or out of it;
    // nothing for a tile left out of the layout. Main thread.
    std::optional<platform::Point> placedCentre(const ThumbnailButton& tile,
                                                const platform::View& view) const;

    // Tiles their section let go of leave the window for good. Main thread.
    void forgetTiles(const std::unordered_set<const ThumbnailButton*>& tiles);

    void scrollViewDidScroll(platform::ScrollView& scroll) override;

    // ThumbnailButtonProtocol.
    void thumbnailButtonClicked(ThumbnailButton& button) override;
    void thumbnailDeleteClicked(ThumbnailButton& button) override;
    void imageChanged() override;
    void thumbnailDragBegin(ThumbnailButton& button) override;
    void thumbnailDragged(ThumbnailButton& button, platform::Point position) override;
    void thumbnailDragEnded(ThumbnailButton& button, platform::Point position) override;

private:
    // What a drag leaves for the passes: written whole on the main thread, read whole by a pass.
    struct DragState {
        std::shared_ptr<ThumbnailButton> draggedButton;
        int holeSection{ -1 };
        int holeLocation{ -1 };
    };

    // Where the last pass put a tile, in the scroll view's content.
    struct Placement {
        std::shared_ptr<ThumbnailButton> tile;
        platform::Rect frame;
    };

    void commonInit();
    // Puts the tiles of the window of rows in the scroll view at their places and takes out those that
    // left it. Main thread.
    void showWindow(bool animated);
    // Moves one tile to its place; a hidden one grows there. Main thread.
    void place(const std::shared_ptr<ThumbnailButton>& button, const platform::Rect& frame, bool animated);
    std::shared_ptr<ThumbnailScroll> self();
    DragState dragState() const;
    void setDragState(DragState state);
    // The section index of a content y: the first section whose offset lies below it, minus one.
    int targetSection(double y, const std::vector<std::shared_ptr<ThumbnailScrollSection>>& order) const;
    int totalTiles(const std::vector<std::shared_ptr<ThumbnailScrollSection>>& order) const;
    std::shared_ptr<ThumbnailScrollSection> sectionHolding(
        const ThumbnailButton& button, const std::vector<std::shared_ptr<ThumbnailScrollSection>>& order,
        int* index) const;
    void clearHover();
    // Where a dragged tile floats: the screen under the window that holds the grid, so that the tile is
    // drawn over the screen's bars as it leaves the grid; the grid itself outside a window.
    platform::View& dragLayer();
    // Content at least startTop taller than the visible area, resting at startTop. Main thread.
    bool growShortContent(const char* logTag);

    std::shared_ptr<platform::ImageView> m_backgroundImageView;
    std::shared_ptr<platform::ScrollView> m_scroll;
    mutable platform::LockTracker::Mutex m_sectionsMutex{ "sections" };
    std::vector<std::shared_ptr<ThumbnailScrollSection>> m_sectionOrder;
    std::map<std::string, std::shared_ptr<ThumbnailScrollSection>> m_sections;
    mutable std::mutex m_labelsMutex;
    std::vector<std::shared_ptr<ThumbnailScrollSectionLabel>> m_monthLabels;
    std::atomic<double> m_startTop{ 0 };
    std::atomic<int> m_numberOfColumns{ 0 };
    std::atomic<int> m_thumbWidth{ 0 };
    std::atomic<int> m_thumbHeight{ 0 };
    mutable std::mutex m_fieldsMutex;  // guards the delegate, the drag state, editAnim and the open queue
    std::weak_ptr<ThumbnailScrollProtocol> m_delegate;
    DragState m_drag;
    std::shared_ptr<const platform::BasicAnimation> m_editAnim;
    std::shared_ptr<platform::OperationQueue> m_openQueue;
    std::atomic<bool> m_manualSort{ false };
    std::atomic<bool> m_isPagesView{ false };
    std::atomic<bool> m_hideSectionLabels{ false };
    std::atomic<double> m_marginTop{ 0 };
    // One pass at a time; taken only off the main thread.
    std::mutex m_passMutex;
    // The scroll view's size the last pass found; guarded by the pass lock.
    platform::Size m_passScrollSize;
    std::shared_ptr<std::atomic<int>> m_pendingPasses{ std::make_shared<std::atomic<int>>(0) };

    // Main thread only.
    std::vector<Placement> m_placed;
    std::vector<std::shared_ptr<ThumbnailButton>> m_window;
    double m_scrollSpeed{ 0 };
    std::shared_ptr<platform::Timer> m_scrollTimer;
    bool m_hoverDelayElapsed{ false };
    std::optional<std::string> m_hoverOnTopOfUUID;
    std::shared_ptr<platform::Timer> m_hoverOnTopTimer;
};

}  // namespace folivan
