/*
 * Lays document or page tiles out in a scrolling grid, in sections with headers and month labels.
 * A layout pass runs on a thread of its own: it takes a snapshot of the sections, works out a
 * frame for each tile that has a place, then applies the result in one hop to the main thread.
 * That hop stores the placements, and showWindow() turns those near the visible rows into live
 * views, both then and on each scroll. Pictures of tiles entering the window are opened through a
 * queue that can be swapped out whole. Taps and picture changes are passed on to a weakly held
 * delegate.
 */
#include "library/ThumbnailScroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Device.h"
#include "core/Log.h"
#include "library/MainQueueHop.h"
#include "library/ThumbnailButton.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DateFormatter.h"
#include "platform/ui/Screen.h"
#include "storage/ThumbOpenOperation.h"

namespace folivan {

using platform::AffineTransform;
using platform::Rect;

namespace {

std::string capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

// Takes 40 points off either side and 10 between columns, then rounds down: 768 points in 3
// columns give (768 - 80 - 20) / 3 = 222. Zero or fewer columns give 0 instead of a division by
// zero.
int ThumbnailScroll::thumbSize(double width, int columns) {
    if (columns <= 0) return 0;
    return static_cast<int>((width - 80 - (10.0 * columns - 10)) / columns);
}

// The set-up is a step apart from construction because commonInit() calls self(), which works only
// once a shared_ptr owns the grid.
std::shared_ptr<ThumbnailScroll> ThumbnailScroll::make(const Rect& frame) {
    auto grid = std::make_shared<ThumbnailScroll>();
    grid->setFrame(frame);
    grid->commonInit();
    return grid;
}

std::shared_ptr<ThumbnailScroll> ThumbnailScroll::self() {
    return std::static_pointer_cast<ThumbnailScroll>(shared_from_this());
}

void ThumbnailScroll::commonInit() {
    double scale = platform::Screen::main() ? platform::Screen::main()->scale() : 1.0;
    setContentScaleFactor(scale);
    layer().setContentsScale(scale);
    m_scroll = std::make_shared<platform::ScrollView>(bounds());
    m_scroll->setClipsToBounds(true);
    // A layout pass sets the scroll view to the grid's bounds when it runs; between passes (the device
    // turned and back while one ran) it follows the grid, and so do its month labels.
    m_scroll->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    addSubview(m_scroll);
    m_scroll->setScrollDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(self()));
    // Nothing is open yet; this call is what makes the first queue.
    cancelAllOpens();
    setNumberOfColumns(Device::isIPad() ? 3 : 2);
}

ThumbnailScroll::~ThumbnailScroll() {
    KES_LOG("dealloc ThumbnailScroll");
    if (auto queue = openQueue()) queue->cancelAllOperations();
    if (m_hoverOnTopTimer) m_hoverOnTopTimer->invalidate();
    if (m_scrollTimer) m_scrollTimer->invalidate();
    // A raw this is captured because self() would throw here, the last owner being gone. The hop
    // waits, so the grid's members outlive the call.
    hopSync([this] { m_scroll->removeFromSuperview(); });
}

// Finds or creates under one lock, so two threads asking for the same key get the same section.
// The map serves the lookup; m_sectionOrder keeps the order of creation, which is the order the
// sections are laid out in.
std::shared_ptr<ThumbnailScrollSection> ThumbnailScroll::sectionForKey(const std::string& key,
                                                                       bool createIfNotFound) {
    std::lock_guard guard(m_sectionsMutex);
    auto found = m_sections.find(key);
    if (found != m_sections.end()) return found->second;
    if (!createIfNotFound) return nullptr;
    auto section = std::make_shared<ThumbnailScrollSection>();
    section->setScroll(self());
    section->setTag(key);
    m_sections[key] = section;
    m_sectionOrder.push_back(section);
    return section;
}

std::vector<std::shared_ptr<ThumbnailScrollSection>> ThumbnailScroll::sections() const {
    std::lock_guard guard(m_sectionsMutex);
    return m_sectionOrder;
}

std::vector<std::shared_ptr<ThumbnailScrollSectionLabel>> ThumbnailScroll::monthLabels() const {
    std::lock_guard guard(m_labelsMutex);
    return m_monthLabels;
}

void ThumbnailScroll::update(bool animated) {
    // Counted before the thread starts, so a caller sees the pass pending as soon as update()
    // returns. The thread shares ownership of the counter and can count down even when the grid is
    // gone.
    ++*m_pendingPasses;
    // The pass lets go of the grid before it counts itself done, so the grid is never released on it
    // after its owner saw no pass pending.
    auto thread = platform::Thread::make(
        [weak = std::weak_ptr<ThumbnailScroll>(self()), pending = m_pendingPasses, animated] {
            if (auto grid = weak.lock()) grid->updateLocations(animated);
            --*pending;
        });
    thread->setName("ThumbnailScroll layout");
    thread->start();
}

void ThumbnailScroll::updateLocations(bool animated) {
    // The pass waits for the main thread while it holds m_passMutex. Run on the main thread, it
    // could wait for a mutex whose holder is itself waiting for the main thread.
    if (platform::Thread::isMainThread()) {
        KES_LOG("CALLED FROM MAIN THREAD [thumbnailScroll updateLocations]");
        return;
    }
    // One pass at a time: passes started close together run one after the other, each with its own
    // snapshot of the sections, the drag and the settings.
    std::lock_guard pass(m_passMutex);
    const auto order = sections();
    const DragState drag = dragState();
    const int columns = std::max(1, m_numberOfColumns.load());
    const bool monthLabelsShown = !m_hideSectionLabels && !m_manualSort && !m_isPagesView;
    const bool manualSort = m_manualSort;
    const auto edit = editAnim();

    // The pass works with the scroll view's size the last pass found, so that it waits for the main thread
    // once, at its end; where the grid's size changed since, the pass runs again with the new one.
    platform::Size scrollSize = m_passScrollSize;
    if (scrollSize.width <= 0)
        hopSync([&] {
            m_scroll->setFrame(bounds());
            scrollSize = { m_scroll->frame().width(), m_scroll->bounds().height() };
        });
    // Each round starts with empty lists and computes everything for one scroll view size. It
    // repeats until the hop finds that size still in force.
    for (bool applied = false; !applied;) {
        const double scrollWidth = scrollSize.width, scrollHeight = scrollSize.height;
        const int s = thumbSize(scrollWidth, columns);
        m_thumbWidth = s;
        m_thumbHeight = s;

        // The pass works out every place here and changes the views in one hop at its end, so its cost on
        // the main thread is that of the tiles in the window of rows, not of the whole list.
        struct Header {
            std::shared_ptr<platform::View> view;
            // The y where the section's content starts; the header sits directly above it.
            double bottom;
        };
        struct MonthLabel {
            std::string text;
            double y;
        };
        std::vector<std::shared_ptr<platform::View>> removedHeaders;
        std::vector<Header> headers;
        std::vector<MonthLabel> labels;
        std::vector<std::shared_ptr<ThumbnailButton>> leaving;
        std::vector<Placement> placed;

        double y = m_marginTop + 10;
        double lastRowY = y;
        for (size_t k = 0; k < order.size(); ++k) {
            const auto& section = order[k];
            section->setSectionOffset(y);
            const auto tiles = section->buttonPositions();
            const auto header = section->header();
            // A hidden section, or an empty one outside edit mode, takes no room: y stays as it
            // is, so the next section starts at the same offset.
            if (section->hidden() || (tiles.empty() && !edit)) {
                KES_LOG("hiding section %d", static_cast<int>(k));
                if (header) removedHeaders.push_back(header);
                leaving.insert(leaving.end(), tiles.begin(), tiles.end());
                continue;
            }
            if ((header && !tiles.empty()) || edit) {
                // Pretends that a row of tiles ended exactly at y, so that the first month label
                // is measured from the section's start and not from a row above it.
                lastRowY = y - s;
                if (header) headers.push_back({ header, y });
            }
            // i is the next free cell, counted from the last month label or the section's start.
            // Month and year start at 0, which no date matches, so the first tile that counts for
            // labels gets one.
            int i = 0, lastMonth = 0, lastYear = 0;
            for (const auto& tile : tiles) {
                const bool left = tile->skip() || tile->isDelete();
                if (monthLabelsShown && !manualSort && !left) {
                    auto date = platform::Calendar::components(
                        platform::Date::fromTimeIntervalSince1970(static_cast<double>(tile->lastModified())));
                    // Compares with the previous label only, so tiles must come sorted by date for
                    // a month to get a single label.
                    if (date.month != lastMonth || date.year != lastYear) {
                        double extra = lastMonth != 0 && lastYear != 0 ? 20 : 0;
                        // With s = 222 and a section starting at 100, lastRowY is -122, so the
                        // first month's tiles start at -122 + 222 + 50 = 150 and its label at 100.
                        // After one row at 150, the next month starts at 150 + 222 + 20 + 78 = 470
                        // with its label at 420, 48 points below that row.
                        y = lastRowY + s + extra + (i == 0 ? 50 : 78);
                        KES_LOG("Added new month label");
                        labels.push_back({ capitalised(platform::DateFormatter::string(
                                               platform::Date::fromTimeIntervalSince1970(
                                                   static_cast<double>(tile->lastModified())),
                                               "MMMM yyyy")),
                                           y - 10 - 40 });
                        i = 0;
                        lastMonth = date.month;
                        lastYear = date.year;
                    }
                }
                // The dragged tile gets no cell, and since this comes before the test below it is
                // not sent away either, even if marked as skipped or deleted.
                if (tile == drag.draggedButton) continue;
                if (left) {
                    leaving.push_back(tile);
                    continue;
                }
                // Leaves the cell under the drag empty: with the hole at 1, the section's tiles
                // take cells 0, 2, 3 and so on.
                if (static_cast<int>(k) == drag.holeSection && i == drag.holeLocation) ++i;
                // With 3 columns, s = 222 and y = 100, cell 4 is row 1, column 1: its frame starts
                // at x = 40 + 232 = 272 and y = 100 + 270 = 370.
                lastRowY = y + (i / columns) * (s + 48);
                placed.push_back({ tile,
                                   { 40.0 + (i % columns) * (s + 10), lastRowY, static_cast<double>(s),
                                     static_cast<double>(s) } });
                ++i;
            }
            // Moves on below the last row. A section that placed nothing since its last label
            // leaves y alone.
            if (i != 0) y = lastRowY + s + 48;
        }

        hopSync([&] {
            m_scroll->setFrame(bounds());
            const platform::Size found{ m_scroll->frame().width(), m_scroll->bounds().height() };
            // The places were computed for another size. Leaving here with applied still false
            // changes no tile, header or label, and the loop computes them again with the size
            // just found.
            if (found != scrollSize) {
                scrollSize = found;
                return;
            }
            applied = true;
            for (const auto& header : removedHeaders) header->removeFromSuperview();
            for (const auto& tile : leaving) {
                tile->leaveWindow();
                // Hidden when done, so that place() treats the tile as new if it comes back. A
                // tile without a superview has nothing to animate.
                if (tile->superview()) tile->removeFromSuperviewAnimated(animated, true);
            }
            for (const auto& [header, bottom] : headers) {
                // The transform is reset first, since a frame read or set under another transform
                // would not give the header's real height and place.
                header->setTransform(AffineTransform::identity());
                double height = header->frame().height();
                header->setFrame({ 0, bottom - height, m_scroll->frame().width(), height });
            }
            std::vector<std::shared_ptr<ThumbnailScrollSectionLabel>> made;
            for (const auto& [text, labelY] : labels) {
                auto label = std::make_shared<ThumbnailScrollSectionLabel>();
                label->setTextColor(platform::Color::white());
                label->setBackgroundColor(platform::Color::clear());
                label->setText(text);
                label->setShadowColor(platform::Color::black());
                label->setShadowOffset({ 0, 0 });
                label->layer().setShadowRadius(4.0);
                label->setHidden(false);
                label->setFrame({ 0, labelY, m_scroll->frame().width(), 40 });
                label->setAutoresizingMask(View::FlexibleWidth);
                made.push_back(label);
            }
            // Must run before m_monthLabels is replaced, because it finds the old labels through
            // that list. It also takes m_labelsMutex, so it stays outside the lock below.
            removeSections();
            for (const auto& label : made) m_scroll->addSubview(label);
            {
                std::lock_guard guard(m_labelsMutex);
                m_monthLabels = std::move(made);
            }
            double height = y;
            // The content is at least a screen plus m_startTop high, so that the offset m_startTop
            // can be reached: a 900 point view with a start of 60 needs 960.
            if (height < scrollHeight + m_startTop) {
                height = scrollHeight + m_startTop;
                KES_LOG("Growing contentsize.");
            }
            KES_LOG("Setting contentSize to %d (1)", static_cast<int>(height));
            m_scroll->setContentSize({ columns * (s + 10.0) + 40, height });
            // Stored before showWindow(), which reads only this list; the scrolls that follow use
            // it too, until the next pass.
            m_placed = std::move(placed);
            showWindow(animated);
        });
        // Kept for the next pass, and read and written only under m_passMutex.
        m_passScrollSize = scrollSize;
    }
}

void ThumbnailScroll::showWindow(bool animated) {
    // The rows on screen and a screenful either side.
    Rect visible = m_scroll->bounds();
    // At offset 1000 with a 900 point view, the window runs from 100 to 2800.
    double top = visible.y() - visible.height(), bottom = visible.maxY() + visible.height();
    // A binary search, which relies on m_placed running from top to bottom as the pass filled it.
    // A scroll therefore doesn't walk the rows above the window.
    auto first = std::partition_point(m_placed.begin(), m_placed.end(),
                                      [top](const Placement& p) { return p.frame.maxY() < top; });
    // The dragged tile floats under the finger: a pass worked out before the drag began still places it.
    const auto dragged = dragState().draggedButton;
    std::vector<std::shared_ptr<ThumbnailButton>> window;
    for (auto it = first; it != m_placed.end() && it->frame.y() <= bottom; ++it) {
        const auto& tile = it->tile;
        // The dragged tile is listed as well, so that it still counts as in the window after the
        // drag, when a later call may have to let it go.
        window.push_back(tile);
        if (tile == dragged) continue;
        // Inserted at the back, so tiles stay beneath the month labels and other views in the
        // scroll view.
        if (tile->superview() != m_scroll.get()) m_scroll->insertSubview(tile, 0);
        for (const auto& file : tile->enterWindow()) queueOpen(file);
        place(tile, it->frame, animated);
    }
    // Tiles of the previous window that are not in the new one give up their picture views and
    // leave the scroll view; their placements stay in m_placed for when they scroll back.
    for (const auto& tile : m_window) {
        if (tile == dragged || std::find(window.begin(), window.end(), tile) != window.end()) continue;
        tile->leaveWindow();
        if (tile->superview() == m_scroll.get()) tile->removeFromSuperview();
    }
    m_window = std::move(window);
}

// Scrolling needs no new pass: the places are known, and only the set of live tiles changes.
void ThumbnailScroll::scrollViewDidScroll(platform::ScrollView&) { showWindow(false); }

// Looks in the placements and not at the views, so it also answers for tiles outside the window. A
// tile the last pass gave no place, such as one being dragged, yields nullopt.
std::optional<platform::Point> ThumbnailScroll::placedCentre(const ThumbnailButton& tile,
                                                             const platform::View& view) const {
    for (const auto& placement : m_placed)
        if (placement.tile.get() == &tile) return m_scroll->convertPoint(placement.frame.centre(), &view);
    return std::nullopt;
}

// Both lists own their tiles. One left in m_placed would be put back into the scroll view by the
// next scroll, before any pass had noticed its removal.
void ThumbnailScroll::forgetTiles(const std::unordered_set<const ThumbnailButton*>& tiles) {
    std::erase_if(m_placed, [&tiles](const Placement& p) { return tiles.count(p.tile.get()) > 0; });
    std::erase_if(m_window, [&tiles](const auto& tile) { return tiles.count(tile.get()) > 0; });
}

// The position is in cells, column then row, not in points: cell (1, 2) with s = 222 and an offset
// of 100 lands at x = 272, y = 100 + 2 * 270 = 640. Returns that y, or 0 when refused on the main
// thread.
double ThumbnailScroll::setPosition(platform::Point position, const std::shared_ptr<ThumbnailButton>& button,
                                    bool animated, double yOffset) {
    if (platform::Thread::isMainThread()) {
        KES_LOG("CALLED FROM MAIN THREAD [thumbnailScroll setPosition]");
        return 0;
    }
    const int s = m_thumbWidth;
    const double x = 40 + position.x * (s + 10), y = yOffset + position.y * (s + 48);
    hopSync([&] { place(button, { x, y, static_cast<double>(s), static_cast<double>(s) }, animated); });
    return y;
}

void ThumbnailScroll::place(const std::shared_ptr<ThumbnailButton>& button, const Rect& frame,
                            bool animated) {
    const double duration = animated ? 0.25 : 0;
    std::weak_ptr<ThumbnailScroll> weak = self();
    // Held weakly, so a running animation doesn't keep the grid alive; if the grid has gone, the
    // completion does nothing.
    auto completion = [weak](bool) {
        auto grid = weak.lock();
        if (auto delegate = grid ? grid->delegate() : nullptr) delegate->thumbnailScrollUpdate();
    };
    if (button->isHidden()) {
        // A tile new to the grid, or back after leaving it, grows from its centre.
        button->layer().setTransform(AffineTransform::identity());
        button->setFrame(frame);
        // The frame is set at full size before shrinking, since setting it under the small
        // transform would blow up the bounds. A thousandth, unlike zero, keeps the transform
        // invertible.
        button->layer().setTransform(AffineTransform::scale(1.0 / 1000, 1.0 / 1000));
        button->setHidden(false);
        platform::Animation::animate(
            duration, [&] { button->layer().setTransform(AffineTransform::identity()); }, completion);
    } else {
        platform::Animation::animate(
            duration, [&] { button->setFrame(frame); }, completion);
    }
}

// Measures afresh from the grid's present bounds and waits for it, so the answer doesn't depend on
// a pass having run since the size changed.
double ThumbnailScroll::thumbHeight() {
    hopSync([this] {
        m_scroll->setFrame(bounds());
        int s = thumbSize(m_scroll->frame().width(), std::max(1, m_numberOfColumns.load()));
        m_thumbWidth = s;
        m_thumbHeight = s;
    });
    return m_thumbHeight;
}

void ThumbnailScroll::setNumberOfColumns(int columns) {
    // The exchange stores the new count and returns the old one in a single step; an unchanged
    // count starts no pass.
    if (m_numberOfColumns.exchange(columns) == columns) return;
    update(true);
}

void ThumbnailScroll::setEditing(bool editing, bool) {
    std::shared_ptr<const platform::BasicAnimation> shake;
    if (editing) {
        // Swings about 2.8 degrees to either side (180 / 64).
        shake = std::make_shared<const platform::BasicAnimation>(
            platform::BasicAnimation{ "transform.rotation", M_PI / 64, -M_PI / 64, 0.2, 4294967296.0, true });
    }
    {
        std::lock_guard guard(m_fieldsMutex);
        m_editAnim = shake;
    }
    // The field is set before the tiles and the pass: a null animation means not editing, and the
    // pass reads it to decide whether empty sections keep their place.
    for (const auto& section : sections())
        for (const auto& tile : section->buttonPositions()) tile->setEditAnim(shake);
    update(true);
}

std::shared_ptr<const platform::BasicAnimation> ThumbnailScroll::editAnim() const {
    std::lock_guard guard(m_fieldsMutex);
    return m_editAnim;
}

// Swaps in a new queue before cancelling the old one, so files queued from then on are not caught
// by the cancellation. The cancelling is done outside the lock, which other threads need to reach
// the queue.
void ThumbnailScroll::cancelAllOpens() {
    KES_LOG("Resetting thumbnail open queue");
    auto fresh = std::make_shared<platform::OperationQueue>("thumbnail opens");
    fresh->setMaxConcurrentOperationCount(4);
    std::shared_ptr<platform::OperationQueue> old;
    {
        std::lock_guard guard(m_fieldsMutex);
        old = std::exchange(m_openQueue, fresh);
    }
    if (old) old->cancelAllOperations();
}

void ThumbnailScroll::queueOpen(const std::shared_ptr<CloudImageFile>& file) {
    if (!file) return;
    if (auto queue = openQueue()) queue->addOperation(file->openOperation());
}

std::shared_ptr<platform::OperationQueue> ThumbnailScroll::openQueue() const {
    std::lock_guard guard(m_fieldsMutex);
    return m_openQueue;
}

void ThumbnailScroll::addSubviewInsideScroll(const std::shared_ptr<platform::View>& view) {
    hopSync([&] { m_scroll->addSubview(view); });
}

void ThumbnailScroll::removeSections() {
    for (const auto& label : monthLabels()) label->removeFromSuperview();
}

void ThumbnailScroll::setBackgroundImage(std::shared_ptr<const platform::Image> image) {
    if (image) {
        if (!m_backgroundImageView) {
            m_backgroundImageView = std::make_shared<platform::ImageView>(bounds());
            m_backgroundImageView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
            insertSubview(m_backgroundImageView, 0);
        }
        m_backgroundImageView->setImage(std::move(image));
        // The picture lies behind the scroll view, which has to be clear for it to show through.
        m_scroll->setBackgroundColor(platform::Color::clear());
        return;
    }
    if (m_backgroundImageView) m_backgroundImageView->removeFromSuperview();
    m_backgroundImageView.reset();
    // Goes back to the grid's own colour, which setBackgroundColor() keeps up to date even while a
    // picture covers it.
    m_scroll->setBackgroundColor(View::backgroundColor());
}

std::shared_ptr<const platform::Image> ThumbnailScroll::backgroundImage() const {
    return m_backgroundImageView ? m_backgroundImageView->image() : nullptr;
}

void ThumbnailScroll::setBackgroundColor(const platform::Color& color) {
    View::setBackgroundColor(color);
    if (!m_backgroundImageView) m_scroll->setBackgroundColor(color);
}

void ThumbnailScroll::setShadow() {
    layer().setShadowColor(platform::Color::black());
    layer().setShadowOffset({ 2, 2 });
    layer().setShadowOpacity(1.0);
    layer().setShadowRadius(4.0);
    layer().setShadowPath(bounds());
}

// Applies the same least height as the pass, for times when the bounds or the start change between
// passes. Returns whether it had to grow the content, which layoutSubviews() uses to decide on
// resetting the offset.
bool ThumbnailScroll::growShortContent(const char* logTag) {
    platform::Size content = m_scroll->contentSize();
    double least = m_scroll->bounds().height() + m_startTop;
    if (content.height >= least) return false;
    KES_LOG("Setting contentSize to %d (%@)", static_cast<int>(least), std::string(logTag));
    m_scroll->setContentSize({ content.width, least });
    return true;
}

void ThumbnailScroll::setStartTop(double startTop) {
    m_startTop = startTop;
    hopSync([this] { scrollToStart(); });
}

void ThumbnailScroll::scrollToStart() {
    // Grown first, because an offset of m_startTop would lie past the end of shorter content.
    growShortContent("3");
    m_scroll->setContentOffset({ m_scroll->contentOffset().x, m_startTop });
}

void ThumbnailScroll::layoutSubviews() {
    m_scroll->setFrame(bounds());
    // The offset is reset only if the content was too short; otherwise the user's scroll position
    // survives the layout.
    if (growShortContent("2")) m_scroll->setContentOffset({ m_scroll->contentOffset().x, m_startTop });
    Rect b = bounds();
    if (!b.isNull() && !b.isEmpty() && !b.isInfinite()) layer().setShadowPath(b);
    setShadow();
    m_scroll->layoutIfNeeded();
    if (auto delegate = this->delegate()) delegate->thumbnailScrollUpdate();
    View::layoutSubviews();
}

// Returns a strong reference, so the delegate stays alive through the caller's use of it, or null
// once it has gone.
std::shared_ptr<ThumbnailScrollProtocol> ThumbnailScroll::delegate() const {
    std::lock_guard guard(m_fieldsMutex);
    return m_delegate.lock();
}

void ThumbnailScroll::setDelegate(std::weak_ptr<ThumbnailScrollProtocol> delegate) {
    std::lock_guard guard(m_fieldsMutex);
    m_delegate = std::move(delegate);
}

void ThumbnailScroll::thumbnailButtonClicked(ThumbnailButton& button) {
    if (auto delegate = this->delegate()) delegate->thumbnailImageClicked(button.tag());
}

void ThumbnailScroll::thumbnailDeleteClicked(ThumbnailButton& button) {
    if (auto delegate = this->delegate()) delegate->thumbnailDeleteClicked(button.tag());
}

// Runs on whichever thread reported the picture, so the delegate can get this update off the main
// thread.
void ThumbnailScroll::imageChanged() {
    if (auto delegate = this->delegate()) delegate->thumbnailScrollUpdate();
}

}  // namespace folivan
