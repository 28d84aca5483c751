#pragma once
// One keyed group of tiles in the thumbnail grid: the tile of each document or page UUID (made on first
// request, the same object afterwards) and their display order. Shared by the main thread, the screens'
// document thread and the grid's layout passes: both collections are guarded by buttonLock, which is
// never held while waiting for the main thread. The grid owns its sections.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/LockTracker.h"
#include "platform/ui/View.h"

namespace folivan {

class ThumbnailButton;
class ThumbnailScroll;

class ThumbnailScrollSection {
public:
    static constexpr std::int32_t notFound = std::numeric_limits<std::int32_t>::max();

    ThumbnailScrollSection() = default;
    ~ThumbnailScrollSection();
    ThumbnailScrollSection(const ThumbnailScrollSection&) = delete;
    ThumbnailScrollSection& operator=(const ThumbnailScrollSection&) = delete;

    // The key's tile; with create a missing one is made (outside the lock) and appended. When two threads
    // make one for the same key, the first stored wins and both get it.
    std::shared_ptr<ThumbnailButton> buttonForKey(const std::string& key, bool createIfNotFound);
    // The tile of a document the caller has read, made when missing; its date and title become those
    // given, so no store is asked.
    std::shared_ptr<ThumbnailButton> buttonForDocument(const std::string& key, std::int64_t lastModified,
                                                       const std::string& title);
    std::int32_t indexOfTag(const std::string& key) const;
    void moveButtonWithTag(const std::string& key, std::int32_t index);
    // Moves the tile when the section holds it; -1 and indices past the end append.
    void moveButton(const std::shared_ptr<ThumbnailButton>& button, std::int32_t index);
    // Puts the section's tiles among these first, in this order, and its others after them as they were:
    // one pass over the section, where a move per tile shifts the tiles behind it each time.
    void orderButtons(const std::vector<std::shared_ptr<ThumbnailButton>>& first);
    // Forgets the key's tile and takes it out of the grid (on the main thread).
    void removeButtonForUUID(const std::string& key, bool animated);
    // The same for many keys at once: one pass over the section and the grid, and one hop to the main
    // thread, however many there are (a category of thousands left for an empty one).
    void removeButtonsForUUIDs(const std::vector<std::string>& keys, bool animated);

    // Snapshots.
    std::vector<std::string> allKeys() const;
    std::vector<std::shared_ptr<ThumbnailButton>> buttonPositions() const;
    std::unordered_map<std::string, std::shared_ptr<ThumbnailButton>> buttonUUIDS() const;
    size_t buttonCount() const;

    std::shared_ptr<ThumbnailScroll> scroll() const { return m_scroll.lock(); }
    void setScroll(std::weak_ptr<ThumbnailScroll> scroll) { m_scroll = std::move(scroll); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    std::shared_ptr<platform::View> header() const;
    void setHeader(std::shared_ptr<platform::View> header);
    double sectionOffset() const { return m_sectionOffset; }
    void setSectionOffset(double offset) { m_sectionOffset = offset; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

private:
    std::shared_ptr<ThumbnailButton> heldButton(const std::string& key) const;
    // Makes a record for the key and appends it, unless another thread stored one first.
    std::shared_ptr<ThumbnailButton> storeButton(const std::string& key, std::int64_t lastModified,
                                                 const std::string& title);

    mutable platform::LockTracker::Mutex m_buttonLock{ "buttonLock" };
    std::vector<std::shared_ptr<ThumbnailButton>> m_buttonPositions;
    // Hashed: a rebuild of a large list looks up every document's tile.
    std::unordered_map<std::string, std::shared_ptr<ThumbnailButton>> m_buttonUUIDs;
    std::weak_ptr<ThumbnailScroll> m_scroll;
    std::string m_tag;
    mutable std::mutex m_headerMutex;
    std::shared_ptr<platform::View> m_header;
    std::atomic<double> m_sectionOffset{ 0 };
    std::atomic<bool> m_hidden{ false };
};

}  // namespace folivan
