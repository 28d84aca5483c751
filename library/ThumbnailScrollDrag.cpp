// The drag and drop of ThumbnailScroll: floating the tile, auto-scroll, the free slot, the hover that arms
// a drop on another tile and the four outcomes. Main thread; timers on the main run loop.

#include <algorithm>

#include "core/Log.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "platform/ui/Window.h"

namespace folivan {

using platform::Point;

namespace {

// Distance in points from the top or bottom edge of the visible area within which a dragged tile
// starts the auto-scroll.
constexpr double scrollBand = 20;
// Points moved per timer tick; at a tick every 0.01 s this comes to at most about 500 points a
// second.
constexpr double scrollStep = 5;
constexpr double scrollInterval = 0.01;
constexpr double hoverDelay = 1.0;
constexpr float dropScale = 0.75f;

}  // namespace

// The copy is made under the lock, so a pass on another thread never sees a new hole section
// beside an old hole location.
ThumbnailScroll::DragState ThumbnailScroll::dragState() const {
    std::lock_guard guard(m_fieldsMutex);
    return m_drag;
}

void ThumbnailScroll::setDragState(DragState state) {
    std::lock_guard guard(m_fieldsMutex);
    m_drag = std::move(state);
}

std::shared_ptr<ThumbnailButton> ThumbnailScroll::draggedButton() const { return dragState().draggedButton; }

int ThumbnailScroll::holeSection() const { return dragState().holeSection; }

int ThumbnailScroll::holeLocation() const { return dragState().holeLocation; }

// Relies on section offsets rising in order. With offsets 0, 300 and 700, a y of 450 stops at the
// third section and answers 1; a y of exactly 300 also answers 1. A y above the first offset gives
// -1, and so does an empty order.
int ThumbnailScroll::targetSection(double y,
                                   const std::vector<std::shared_ptr<ThumbnailScrollSection>>& order) const {
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i]->sectionOffset() > y) return static_cast<int>(i) - 1;
    return static_cast<int>(order.size()) - 1;
}

int ThumbnailScroll::totalTiles(const std::vector<std::shared_ptr<ThumbnailScrollSection>>& order) const {
    size_t total = 0;
    for (const auto& section : order) total += section->buttonCount();
    return static_cast<int>(total);
}

// Compares tile objects rather than tags, so another tile with the same tag does not count as
// held. The index is optional and becomes -1 when no section holds the tile.
std::shared_ptr<ThumbnailScrollSection> ThumbnailScroll::sectionHolding(
    const ThumbnailButton& button, const std::vector<std::shared_ptr<ThumbnailScrollSection>>& order,
    int* index) const {
    for (const auto& section : order) {
        auto tiles = section->buttonPositions();
        auto at =
            std::find_if(tiles.begin(), tiles.end(), [&](const auto& tile) { return tile.get() == &button; });
        if (at == tiles.end()) continue;
        if (index) *index = static_cast<int>(at - tiles.begin());
        return section;
    }
    if (index) *index = -1;
    return nullptr;
}

// The timer is invalidated before it is dropped, so a hover that has ended cannot arm a drop
// later.
void ThumbnailScroll::clearHover() {
    m_hoverOnTopOfUUID.reset();
    if (m_hoverOnTopTimer) m_hoverOnTopTimer->invalidate();
    m_hoverOnTopTimer.reset();
    m_hoverDelayElapsed = false;
}

// Climbs until the parent is the window and answers that topmost view. If the climb runs out of
// parents first, the grid is not in a window and floats the tile itself.
platform::View& ThumbnailScroll::dragLayer() {
    platform::View* layer = this;
    while (layer->superview() && layer->superview() != window()) layer = layer->superview();
    return layer->superview() ? *layer : *this;
}

void ThumbnailScroll::thumbnailDragBegin(ThumbnailButton& button) {
    auto tile = std::static_pointer_cast<ThumbnailButton>(button.shared_from_this());
    if (tile->superview() == m_scroll.get()) {
        platform::View& layer = dragLayer();
        // The centre has to be converted while the tile still stands in the scroll view; once it
        // changes parent, the same numbers mean a different place.
        Point centre = m_scroll->convertPoint(tile->centre(), &layer);
        layer.addSubview(tile);
        tile->setCentre(centre);
    }
    DragState drag;
    const auto order = sections();
    for (size_t i = 0; i < order.size(); ++i) {
        std::int32_t index = order[i]->indexOfTag(tile->tag());
        if (index == ThumbnailScrollSection::notFound) continue;
        // The hole starts at the tile's own slot, so the first pass leaves its neighbours where
        // they are. Both values stay -1 when no section knows the tag.
        drag.holeSection = static_cast<int>(i);
        drag.holeLocation = index;
        break;
    }
    drag.draggedButton = tile;
    setDragState(drag);
    if (m_manualSort) update(true);
}

// Works from the tile's centre instead of the position passed in, since the tile may float in
// another layer. Each move decides in turn on leaving the grid, auto-scroll, hovering over a tile,
// and the free slot.
void ThumbnailScroll::thumbnailDragged(ThumbnailButton& button, Point) {
    const auto order = sections();
    Point p = button.superview() && button.superview() != m_scroll.get()
                  ? button.superview()->convertPoint(button.centre(), m_scroll.get())
                  : button.centre();
    const int t = targetSection(p.y, order);
    const int total = totalTiles(order);
    // p is in content coordinates; d is the same height measured from the top of the visible area.
    const double d = p.y - m_scroll->contentOffset().y;

    // Only the pages view lets a tile be dragged out, and not when it is the only one left.
    const bool outOfView = m_isPagesView && total > 1 && (d < 0 || d > bounds().height());
    if (outOfView) {
        button.setScale(dropScale, true);
    } else {
        double f = m_scroll->frame().height();
        // With a visible height of 600, d = 12 scrolls up, d = 590 scrolls down, and d = 300 stops
        // the timer. The edges themselves, 0 and 600, belong to neither band.
        if (d > 0 && d < scrollBand) {
            m_scrollSpeed = -scrollStep;
        } else if (d > f - scrollBand && d < f) {
            m_scrollSpeed = scrollStep;
        } else {
            m_scrollSpeed = 0;
            if (m_scrollTimer) m_scrollTimer->invalidate();
            m_scrollTimer.reset();
        }
    }
    // One repeating timer serves both directions, because each tick reads the current speed. The
    // weak pointer keeps the timer from holding the grid alive.
    if (m_scrollSpeed != 0 && !m_scrollTimer) {
        std::weak_ptr<ThumbnailScroll> weak = self();
        m_scrollTimer = platform::RunLoop::main().schedule(scrollInterval, true, [weak] {
            if (auto grid = weak.lock()) grid->scrollTimerFired();
        });
    }
    // While the content is scrolling, neither the hover target nor the hole changes; they are
    // worked out again on a move after the timer has stopped.
    if (m_scrollTimer) return;

    // A tile held above the first section, where targetSection gives -1, counts as being over the
    // first one.
    const int e = std::max(t, 0);
    std::shared_ptr<ThumbnailScrollSection> target = e < static_cast<int>(order.size()) ? order[e] : nullptr;
    std::shared_ptr<ThumbnailButton> candidate;
    // A drop on another tile is offered only within the dragged tile's own section. Tiles outside
    // the scroll view are passed over, as they are not on show to be hit.
    if (!m_isPagesView && target) {
        auto tiles = target->buttonPositions();
        bool ownSection =
            std::any_of(tiles.begin(), tiles.end(), [&](const auto& tile) { return tile.get() == &button; });
        if (ownSection) {
            for (const auto& tile : tiles)
                if (tile.get() != &button && tile->superview() == m_scroll.get() && tile->frame().contains(p))
                    candidate = tile;
        }
    }
    if (!m_manualSort || candidate) {
        std::optional<std::string> uuid;
        if (candidate) uuid = candidate->tag();
        // An unchanged target leaves the running delay alone; restarting it on every small move
        // would keep it from elapsing. Leaving here also keeps the reduced scale of an armed drop.
        if (uuid == m_hoverOnTopOfUUID) return;
        m_hoverOnTopOfUUID = uuid;
        m_hoverDelayElapsed = false;
        if (m_hoverOnTopTimer) m_hoverOnTopTimer->invalidate();
        std::weak_ptr<ThumbnailScroll> weak = self();
        m_hoverOnTopTimer = platform::RunLoop::main().schedule(hoverDelay, false, [weak, uuid] {
            if (auto grid = weak.lock()) grid->hoverTimerFired(uuid);
        });
    } else if (target) {
        clearHover();
        const int s = m_thumbWidth, c = std::max(1, m_numberOfColumns.load());
        // The grid has a left margin of 40, a column pitch of s + 10 and a row pitch of s + 48.
        // With s = 100 and three columns, x = 270 gives column 2, and 200 below the section offset
        // gives row 1, so the slot is 3 * 1 + 2 = 5. The slot may lie past the last tile;
        // thumbnailDragEnded limits it.
        int column = std::clamp(static_cast<int>((p.x - 40) / (s + 10)), 0, c - 1);
        int row = static_cast<int>((p.y - target->sectionOffset()) / (s + 48));
        int slot = c * row + column;
        DragState drag = dragState();
        // A pass is started only when the hole moves to another slot or section, not on every
        // touch move.
        if (slot != drag.holeLocation || e != drag.holeSection) {
            drag.holeLocation = slot;
            drag.holeSection = e;
            setDragState(drag);
            update(true);
        }
    }
    if (!outOfView) button.setScale(1.0f, true);
}

void ThumbnailScroll::scrollTimerFired() {
    // Only the content moves: the floating tile stays under the finger.
    double y = m_scroll->contentOffset().y + m_scrollSpeed;
    // A step that would cross an end is skipped, not shortened: at offset 3 with speed -5 the
    // content stays at 3. Content shorter than the visible area does not move at all.
    if (y < 0 || y > m_scroll->contentSize().height - m_scroll->bounds().height()) return;
    m_scroll->setContentOffset({ m_scroll->contentOffset().x, y });
}

void ThumbnailScroll::hoverTimerFired(const std::optional<std::string>& uuid) {
    auto dragged = draggedButton();
    // A timer for a target left meanwhile, for no target, or firing after the drag has ended arms
    // nothing.
    if (!uuid || uuid != m_hoverOnTopOfUUID || !dragged) return;
    m_hoverDelayElapsed = true;
    m_hoverOnTopTimer.reset();
    dragged->setScale(dropScale, true);
}

// Stops the auto-scroll, returns the tile to the scroll view, then picks one outcome. The order of
// the tests matters: leaving the pages view comes first, then an armed drop, then a hover let go
// too early, and reordering last.
void ThumbnailScroll::thumbnailDragEnded(ThumbnailButton& button, Point position) {
    m_scrollSpeed = 0;
    if (m_scrollTimer) m_scrollTimer->invalidate();
    m_scrollTimer.reset();
    auto tile = std::static_pointer_cast<ThumbnailButton>(button.shared_from_this());
    double y = position.y;
    if (tile->superview() && tile->superview() != m_scroll.get()) {
        Point centre = tile->superview()->convertPoint(tile->centre(), m_scroll.get());
        m_scroll->addSubview(tile);
        tile->setCentre(centre);
        // The height passed in is replaced by the converted centre, since section offsets are in
        // content coordinates.
        y = centre.y;
    }
    DragState drag = dragState();
    if (!drag.draggedButton) {
        KES_LOG("invalid drag");
        return;
    }
    drag.draggedButton->setScale(1.0f, true);
    const auto order = sections();
    const int t = targetSection(y, order);
    const int h0 = drag.holeLocation;
    const int total = totalTiles(order);
    const std::string uuid = drag.draggedButton->tag();
    const double above = drag.draggedButton->centre().y - m_scroll->contentOffset().y;
    auto delegate = this->delegate();

    if (m_isPagesView && total > 1 && (above < 0 || above > bounds().height())) {
        // The tile leaves its section before the delegate hears of the drop, so a delegate that
        // reads the sections no longer finds it there.
        if (auto holder = sectionHolding(*drag.draggedButton, order, nullptr))
            holder->removeButtonForUUID(uuid, false);
        if (delegate) delegate->thumbnailDroppedOnParent(uuid);
    } else if (m_hoverDelayElapsed) {
        if (delegate) delegate->thumbnailDropped(uuid, m_hoverOnTopOfUUID.value_or(std::string()));
    } else if (m_hoverOnTopOfUUID) {
        // Released over a tile before the delay ran out: nothing is reported, and the closing pass
        // puts the tile back.
        KES_LOG("Cancelled drop on top");
    } else if (t >= 0 && t < static_cast<int>(order.size())) {
        int sourceIndex = -1;
        auto source = sectionHolding(*drag.draggedButton, order, &sourceIndex);
        const auto& target = order[t];
        int same = target == source ? 1 : 0;
        // A tile moved within its section is taken out first, so the last index it can have is one
        // lower. Of 6 tiles the limit is 5 in the same section, and 6, the end, when coming from
        // another.
        int last = static_cast<int>(target->buttonCount()) - same;
        // The unsigned comparison sends a hole of -1 to the end along with those past it: with
        // last = 5, both 8 and -1 give 5, while 2 stays 2.
        int index = static_cast<std::uint32_t>(h0) > static_cast<std::uint32_t>(last) ? last : h0;
        if (delegate) delegate->thumbnailReordered(uuid, source, sourceIndex, target, index);
    }

    // The hover is cleared only now because the outcomes above read it. The drag state must be
    // empty before the pass starts, or the pass would still see a dragged tile and a hole.
    clearHover();
    setDragState({});
    update(true);
}

}  // namespace folivan
