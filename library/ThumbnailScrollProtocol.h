#pragma once
// What the thumbnail grid tells the screen standing on it: taps and delete taps by tile UUID, the four
// outcomes of a drag, and every change of the grid's layout or pictures. Taps and drops arrive on the
// main thread; thumbnailScrollUpdate also on the thread that reported a picture.

#include <memory>
#include <string>

namespace folivan {

class ThumbnailScrollSection;

class ThumbnailScrollProtocol {
public:
    virtual ~ThumbnailScrollProtocol() = default;
    virtual void thumbnailImageClicked(const std::string& uuid) = 0;
    virtual void thumbnailDeleteClicked(const std::string& uuid) = 0;
    // fromSection is null and fromPos -1 when no section held the tile.
    virtual void thumbnailReordered(const std::string& uuid,
                                    const std::shared_ptr<ThumbnailScrollSection>& fromSection, int fromPos,
                                    const std::shared_ptr<ThumbnailScrollSection>& toSection, int toPos) = 0;
    virtual void thumbnailDroppedOnParent(const std::string& uuid) = 0;
    virtual void thumbnailDropped(const std::string& uuid, const std::string& onUUID) = 0;
    virtual void thumbnailScrollUpdate() = 0;
};

}  // namespace folivan
