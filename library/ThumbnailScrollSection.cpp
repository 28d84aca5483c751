/*
 * Keeps the tiles of one section in two forms under one lock: a map that finds a tile by its key
 * and a list that holds the layout order. Tiles are built outside the lock and entered in both
 * forms together, unless another thread was faster. Moves and reorderings rearrange only tiles the
 * map still holds, and readers get copies they can walk without the lock. Removal takes tiles out
 * of both forms first and then, with the lock released, takes their views down in a hop to the
 * main queue. The header view has a lock of its own.
 */
#include "library/ThumbnailScrollSection.h"

#include <algorithm>
#include <unordered_set>

#include "library/MainQueueHop.h"
#include "library/ThumbnailButton.h"
#include "library/ThumbnailScroll.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"

namespace folivan {

// Tiles may outlive the section in other hands, so they lose their delegate here as well as their
// place on screen.
ThumbnailScrollSection::~ThumbnailScrollSection() {
    std::vector<std::shared_ptr<ThumbnailButton>> tiles;
    {
        std::lock_guard guard(m_buttonLock);
        tiles.swap(m_buttonPositions);
        // Tiles are gathered from the map as well as the list, so one found in only one of them is
        // still detached; one found in both is simply handled twice.
        for (auto& [key, tile] : m_buttonUUIDs) tiles.push_back(tile);
        m_buttonUUIDs.clear();
        for (const auto& tile : tiles) tile->setDelegate({});
    }
    auto header = this->header();
    // The hop comes after the lock's scope has ended: a main thread waiting for that lock could
    // not run the hop, and both threads would stand still.
    hopSync([&] {
        for (const auto& tile : tiles) tile->removeFromSuperview();
        if (header) header->removeFromSuperview();
    });
}

// A tile already held is returned as it is, without a new date or title; buttonForDocument is the
// one that refreshes them.
std::shared_ptr<ThumbnailButton> ThumbnailScrollSection::buttonForKey(const std::string& key,
                                                                      bool createIfNotFound) {
    if (auto held = heldButton(key); held || !createIfNotFound) return held;
    // A page key finds no document: no date, no title.
    std::int64_t lastModified = 0;
    std::string name;
    if (auto document = DocumentStore::documentForUUIDInAnyStore(key)) {
        if (auto context = document->context()) {
            // The document's fields are read under its context's lock, which is released before
            // the tile is built and stored.
            std::lock_guard guard(*context);
            lastModified = document->lastModified();
            name = document->documentName();
        }
    }
    return storeButton(key, lastModified, name);
}

// Takes date and title from the caller, so no document is looked up, and brings a tile already
// held up to date.
std::shared_ptr<ThumbnailButton> ThumbnailScrollSection::buttonForDocument(const std::string& key,
                                                                           std::int64_t lastModified,
                                                                           const std::string& title) {
    auto button = heldButton(key);
    if (!button) return storeButton(key, lastModified, title);
    // The tile takes an unsigned date, so negative values become 0; cast directly, -5 would turn
    // into 18446744073709551611, a date far in the future.
    button->setLastModified(static_cast<std::uint64_t>(std::max<std::int64_t>(lastModified, 0)));
    button->setTitle(title);
    return button;
}

// The lock ends with the call, so a null answer may be out of date by the time the caller acts on
// it; storeButton therefore looks again before it inserts.
std::shared_ptr<ThumbnailButton> ThumbnailScrollSection::heldButton(const std::string& key) const {
    std::lock_guard guard(m_buttonLock);
    auto found = m_buttonUUIDs.find(key);
    return found != m_buttonUUIDs.end() ? found->second : nullptr;
}

// The tile is fully set up before it enters the map, so other threads never find one without its
// date or title. Without a grid it gets neither delegate nor edit animation.
std::shared_ptr<ThumbnailButton> ThumbnailScrollSection::storeButton(const std::string& key,
                                                                     std::int64_t lastModified,
                                                                     const std::string& title) {
    // A record: the grid's pass gives it views when it comes into the window of rows.
    auto button = ThumbnailButton::recordWithTag(key);
    auto grid = scroll();
    if (grid) button->setDelegate(std::static_pointer_cast<ThumbnailButtonProtocol>(grid));
    button->setLastModified(static_cast<std::uint64_t>(std::max<std::int64_t>(lastModified, 0)));
    button->setTitle(title);
    if (grid) button->setEditAnim(grid->editAnim());

    std::shared_ptr<ThumbnailButton> stored;
    {
        std::lock_guard guard(m_buttonLock);
        // The second lookup and the insertion share one lock, so two threads asking for the same
        // new key end up with the same tile.
        auto found = m_buttonUUIDs.find(key);
        if (found != m_buttonUUIDs.end()) {
            stored = found->second;
        } else {
            m_buttonUUIDs[key] = button;
            m_buttonPositions.push_back(button);
            return button;
        }
    }
    // Another thread stored a tile for the key meanwhile: this one goes.
    button->setDelegate({});
    return stored;
}

// Answers the place in the layout order. The map rules out unknown keys before the list is walked;
// a tile missing from either gives notFound.
std::int32_t ThumbnailScrollSection::indexOfTag(const std::string& key) const {
    std::lock_guard guard(m_buttonLock);
    auto found = m_buttonUUIDs.find(key);
    if (found == m_buttonUUIDs.end()) return notFound;
    auto at = std::find(m_buttonPositions.begin(), m_buttonPositions.end(), found->second);
    return at == m_buttonPositions.end() ? notFound
                                         : static_cast<std::int32_t>(at - m_buttonPositions.begin());
}

void ThumbnailScrollSection::moveButtonWithTag(const std::string& key, std::int32_t index) {
    std::shared_ptr<ThumbnailButton> button;
    {
        std::lock_guard guard(m_buttonLock);
        auto found = m_buttonUUIDs.find(key);
        if (found == m_buttonUUIDs.end()) return;
        button = found->second;
    }
    // The tile may be removed between the lookup and this call; moveButton checks under the lock
    // that it is still held.
    moveButton(button, index);
}

// The index is the tile's place after the move, as it is counted with the tile already taken out:
// in A, B, C, D, moving A to 2 leaves B, C, D and then gives B, C, A, D.
void ThumbnailScrollSection::moveButton(const std::shared_ptr<ThumbnailButton>& button, std::int32_t index) {
    if (!button) return;
    std::lock_guard guard(m_buttonLock);
    // A list built again in the same order moves nothing.
    if (static_cast<std::uint32_t>(index) < m_buttonPositions.size() && m_buttonPositions[index] == button)
        return;
    // Guards against putting a removed tile, or another section's tile with the same tag, into the
    // list while the map does not hold it.
    auto held = m_buttonUUIDs.find(button->tag());
    if (held == m_buttonUUIDs.end() || held->second != button) return;
    std::erase(m_buttonPositions, button);
    // Negative indices, taken as unsigned, are past the end too.
    if (static_cast<std::uint32_t>(index) >= m_buttonPositions.size()) {
        m_buttonPositions.push_back(button);
    } else {
        m_buttonPositions.insert(m_buttonPositions.begin() + index, button);
    }
}

// Puts the given tiles in front and keeps the rest behind them in their present order: A, B, C, D
// with C, A given becomes C, A, B, D. An empty list changes nothing.
void ThumbnailScrollSection::orderButtons(const std::vector<std::shared_ptr<ThumbnailButton>>& first) {
    std::lock_guard guard(m_buttonLock);
    // A list built again in the same order moves nothing.
    if (first.size() <= m_buttonPositions.size() &&
        std::equal(first.begin(), first.end(), m_buttonPositions.begin()))
        return;
    std::unordered_set<const ThumbnailButton*> placed;
    std::vector<std::shared_ptr<ThumbnailButton>> order;
    order.reserve(m_buttonPositions.size());
    for (const auto& button : first) {
        auto held = button ? m_buttonUUIDs.find(button->tag()) : m_buttonUUIDs.end();
        // Null entries, tiles not held here and repeats are skipped. The insertion comes last in
        // the test, so placed records accepted tiles only and the loop below loses none of the
        // others.
        if (held == m_buttonUUIDs.end() || held->second != button || !placed.insert(button.get()).second)
            continue;
        order.push_back(button);
    }
    for (const auto& button : m_buttonPositions)
        if (!placed.count(button.get())) order.push_back(button);
    m_buttonPositions = std::move(order);
}

void ThumbnailScrollSection::removeButtonForUUID(const std::string& key, bool animated) {
    removeButtonsForUUIDs({ key }, animated);
}

// Takes all the keys in one go, so the list is swept once and the main queue is visited once
// however many tiles leave. Unknown and repeated keys are skipped.
void ThumbnailScrollSection::removeButtonsForUUIDs(const std::vector<std::string>& keys, bool) {
    std::unordered_set<const ThumbnailButton*> gone;
    std::vector<std::shared_ptr<ThumbnailButton>> buttons;
    {
        std::lock_guard guard(m_buttonLock);
        for (const auto& key : keys) {
            auto found = m_buttonUUIDs.find(key);
            if (found == m_buttonUUIDs.end()) continue;
            found->second->setDelegate({});
            gone.insert(found->second.get());
            // Keeps the tiles alive after the map lets go, which also keeps the raw pointers in
            // gone valid for the grid.
            buttons.push_back(found->second);
            m_buttonUUIDs.erase(found);
        }
        std::erase_if(m_buttonPositions,
                      [&gone](const auto& button) { return gone.count(button.get()) > 0; });
    }
    // With nothing removed, the main thread is not troubled.
    if (buttons.empty()) return;
    auto grid = scroll();
    hopSync([&] {
        // The grid forgets the tiles before their views come down, so its window does not go on
        // listing tiles the section has dropped.
        if (grid) grid->forgetTiles(gone);
        for (const auto& button : buttons) {
            button->leaveWindow();
            if (button->superview()) button->removeFromSuperviewAnimated(false, true);
        }
        // Tiles with views let go of them here, in this one hop, rather than in a hop of their own each as
        // they go; records go on the calling thread.
        std::erase_if(buttons, [](const auto& button) { return button->hasViews(); });
    });
}

// The keys come in the map's order, which is arbitrary; use buttonPositions for the layout order.
std::vector<std::string> ThumbnailScrollSection::allKeys() const {
    std::lock_guard guard(m_buttonLock);
    std::vector<std::string> keys;
    for (const auto& [key, tile] : m_buttonUUIDs) keys.push_back(key);
    return keys;
}

// A snapshot: later moves and removals do not show in it, and its tiles stay alive as long as the
// caller keeps it.
std::vector<std::shared_ptr<ThumbnailButton>> ThumbnailScrollSection::buttonPositions() const {
    std::lock_guard guard(m_buttonLock);
    return m_buttonPositions;
}

std::unordered_map<std::string, std::shared_ptr<ThumbnailButton>> ThumbnailScrollSection::buttonUUIDS()
    const {
    std::lock_guard guard(m_buttonLock);
    return m_buttonUUIDs;
}

size_t ThumbnailScrollSection::buttonCount() const {
    std::lock_guard guard(m_buttonLock);
    return m_buttonPositions.size();
}

// The caller shares ownership, so the view survives a setHeader from another thread.
std::shared_ptr<platform::View> ThumbnailScrollSection::header() const {
    std::lock_guard guard(m_headerMutex);
    return m_header;
}

// Only swaps the reference; a former header is not taken out of its parent view here.
void ThumbnailScrollSection::setHeader(std::shared_ptr<platform::View> header) {
    std::lock_guard guard(m_headerMutex);
    m_header = std::move(header);
}

}  // namespace folivan
