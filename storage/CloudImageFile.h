#pragma once
// One image file of a page, read and written through the document class so that a file in the iCloud
// container is reloaded when changed elsewhere and reported when deleted elsewhere; the same code serves
// local files. Short-lived: a page makes one each time a file is needed, and releasing it closes its
// document. Reports to a weakly held delegate, on the file-access thread. Also the image rotation helper.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/foundation/FileDocument.h"
#include "platform/graphics/Image.h"
#include "storage/CloudFileChangeProtocol.h"

namespace folivan {

class ThumbOpenOperation;
class CloudImageFileInternal;

class CloudImageFile : public CloudFileChangeProtocol, public std::enable_shared_from_this<CloudImageFile> {
public:
    static std::shared_ptr<CloudImageFile> initWithFileURL(const std::string& path);
    ~CloudImageFile() override;

    // Starts reading the file, once per wrapper; the result comes through the delegate.
    void beginOpen();
    // The held bytes decoded anew; nothing (reported as an open failure when undecodable) otherwise.
    std::shared_ptr<platform::Image> image();
    // Encodes the image as JPEG at quality and holds the bytes; nothing is written yet. No image empties
    // them.
    void setImage(const std::shared_ptr<platform::Image>& image);
    // Writes the held bytes to the wrapper's file; the result comes through the delegate.
    void forceSave(platform::FileDocument::SaveOperation operation);
    // Why the last save reported a failure, in the system's words; empty after a success.
    std::string saveError() const;
    // Removes the file at once; a missing file is no error.
    void deleteFile();
    // The pending open operation, made on first request.
    std::shared_ptr<ThumbOpenOperation> openOperation();

    float quality() const { return m_quality; }
    void setQuality(float quality) { m_quality = quality; }
    std::shared_ptr<CloudFileChangeProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<CloudFileChangeProtocol>& delegate);
    const std::string& pageUUID() const { return m_pageUUID; }
    void setPageUUID(std::string uuid) { m_pageUUID = std::move(uuid); }
    std::int32_t pageOrientation() const { return m_pageOrientation; }
    void setPageOrientation(std::int32_t orientation) { m_pageOrientation = orientation; }
    const std::shared_ptr<CloudImageFileInternal>& internal() const { return m_internal; }
    bool isOpening() const { return m_isOpening; }
    // The file's bytes as last read or set.
    std::shared_ptr<const platform::Data> data() const;

    // Reports of the document object, passed on to the delegate.
    void cloudFileChanged(CloudImageFile& file) override;
    void cloudFileDeleted(CloudImageFile& file) override;

    // A new image of the picture turned clockwise by degrees, in the rotated bounding box; what the turned
    // picture does not cover is transparent. The orientation flag is not applied.
    static std::shared_ptr<platform::Image> rotateUIImage(const std::shared_ptr<platform::Image>& image,
                                                          float degrees);
    // Where rotateUIImage puts the points of a picture of that size: the map from its points to the turned
    // picture's, and the turned picture's size.
    static std::pair<platform::AffineTransform, platform::Size> rotationOf(platform::Size size,
                                                                           float degrees);

private:
    CloudImageFile() = default;
    std::string fileName() const;
    // Lets go of the pending open operation, finishing it so it never holds a queue slot.
    void finishOpenOperation();

    std::atomic<bool> m_isClosing{ false };
    std::atomic<bool> m_isOpening{ false };
    std::shared_ptr<CloudImageFileInternal> m_internal;
    std::atomic<float> m_quality{ 0 };
    mutable std::mutex m_mutex;
    std::weak_ptr<CloudFileChangeProtocol> m_delegate;
    std::string m_pageUUID;
    std::int32_t m_pageOrientation{ 0 };
    std::weak_ptr<ThumbOpenOperation> m_openOperation;
};

// The document object behind a CloudImageFile: holds the file's bytes.
class CloudImageFileInternal : public platform::FileDocument {
public:
    explicit CloudImageFileInternal(std::string path) : FileDocument(std::move(path)) {}

    std::shared_ptr<const platform::Data> data() const;
    void setData(std::shared_ptr<const platform::Data> data);
    void setMaster(const std::weak_ptr<CloudImageFile>& master) { m_master = master; }

protected:
    bool readFromURL(const std::string& path, std::string& error) override;
    std::optional<platform::Data> contentsForType(std::string& error) override;
    void presentedItemDidMoveToURL(const std::string& path) override;

private:
    std::weak_ptr<CloudImageFile> m_master;
    mutable std::mutex m_mutex;
    std::shared_ptr<const platform::Data> m_data;
};

}  // namespace folivan
