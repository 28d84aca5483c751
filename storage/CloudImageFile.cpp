/*
 * Moves a page image between a JPEG file and memory, and turns pictures. The wrapper owns a
 * document object that holds the bytes and points back weakly, so the two do not keep each other
 * alive. A read stores the bytes, then tells the wrapper, which tells its delegate and finishes
 * the pending open operation. For writing, setImage encodes into the held bytes and
 * contentsForType hands them out, so bytes must have been set or read before forceSave. One mutex
 * guards the bytes, another the delegate and the operation.
 */
#include "storage/CloudImageFile.h"

#include <unistd.h>

#include <cmath>

#include "core/Log.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/ThumbOpenOperation.h"

namespace folivan {
namespace {

// "a/b.jpg" gives "b.jpg"; a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string lastPathComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::shared_ptr<CloudImageFile> CloudImageFile::initWithFileURL(const std::string& path) {
    std::shared_ptr<CloudImageFile> file(new CloudImageFile);
    file->m_internal = std::make_shared<CloudImageFileInternal>(path);
    // The back pointer can be set only once a shared pointer to the wrapper exists, hence a
    // factory and a private constructor.
    file->m_internal->setMaster(file);
    return file;
}

CloudImageFile::~CloudImageFile() {
    setDelegate({});
    // An open still under way can no longer report to this wrapper, so its operation ends here.
    finishOpenOperation();
    // The state is tested as a flag, so a document that is closed is not closed again.
    if (m_internal->documentState() & platform::FileDocument::StateClosed || m_isClosing) return;
    m_isClosing = true;
    // The handler captures nothing, because this wrapper may be gone when it runs.
    m_internal->closeWithCompletionHandler([](bool) {});
}

std::string CloudImageFile::fileName() const { return lastPathComponent(m_internal->fileURL()); }

std::shared_ptr<const platform::Data> CloudImageFile::data() const { return m_internal->data(); }

// Returns a strong pointer, so the delegate outlives the call made on it, and that call runs
// outside the lock.
std::shared_ptr<CloudFileChangeProtocol> CloudImageFile::delegate() const {
    std::lock_guard guard(m_mutex);
    return m_delegate.lock();
}

void CloudImageFile::setDelegate(const std::weak_ptr<CloudFileChangeProtocol>& delegate) {
    std::lock_guard guard(m_mutex);
    m_delegate = delegate;
}

void CloudImageFile::beginOpen() {
    // The flag is not reset, so a second call does nothing, even after a failed open.
    if (m_isOpening.exchange(true)) return;
    std::string url = m_internal->fileURL();
    // The open keeps the wrapper alive until it has reported, as its maker may let go of it at once.
    m_internal->openWithCompletionHandler([self = shared_from_this(), url](bool success) {
        // Only failure is reported here; a successful read reports itself from readFromURL.
        if (!success) {
            KES_LOG("FAILED TO OPEN FILE: %@", url);
            if (auto delegate = self->delegate()) delegate->cloudFileOpenFailed(*self);
        }
        self->finishOpenOperation();
    });
}

// Both a report and the open's handler can arrive here. The pointer is taken and cleared under the
// lock, so the later one finds nothing and returns. The operation is finished outside the lock, as
// the mutex is not recursive and finishing may lead back into this class.
void CloudImageFile::finishOpenOperation() {
    std::shared_ptr<ThumbOpenOperation> operation;
    {
        std::lock_guard guard(m_mutex);
        operation = m_openOperation.lock();
        m_openOperation.reset();
    }
    if (!operation) return;
    operation->setCloudFile({});
    operation->finish();
}

void CloudImageFile::cloudFileChanged(CloudImageFile&) {
    // The delegate hears of the new bytes before the operation is finished.
    if (auto delegate = this->delegate()) delegate->cloudFileChanged(*this);
    finishOpenOperation();
}

void CloudImageFile::cloudFileDeleted(CloudImageFile&) {
    if (auto delegate = this->delegate()) delegate->cloudFileDeleted(*this);
    finishOpenOperation();
}

std::shared_ptr<platform::Image> CloudImageFile::image() {
    // This shared pointer keeps the bytes alive if another thread replaces them during decoding.
    auto bytes = data();
    if (!bytes || bytes->empty()) return nullptr;
    std::string error;
    auto decoded = platform::JpegCodec::decode(*bytes, &error);
    if (!decoded) {
        KES_LOG("Opening image failed: %@", error);
        if (auto delegate = this->delegate()) delegate->cloudFileOpenFailed(*this);
    }
    return decoded;
}

void CloudImageFile::setImage(const std::shared_ptr<platform::Image>& image) {
    // Zero means not set; the fallback of 0.8 then stays for later images too.
    if (m_quality == 0) {
        KES_LOG("Quality not set");
        m_quality = 0.8f;
    }
    std::optional<platform::Data> encoded;
    if (image) encoded = platform::JpegCodec::encode(*image, m_quality);
    // No image or a failed encoding leaves empty bytes, which contentsForType refuses to hand out.
    auto bytes = std::make_shared<const platform::Data>(encoded ? std::move(*encoded) : platform::Data());
    KES_LOG("image set: %@, %.2f: %d kB", fileName(), m_quality.load(),
            static_cast<int>(bytes->size() / 1024));
    m_internal->setData(std::move(bytes));
    // In any other state the bytes are held without the document being marked as changed.
    if (m_internal->documentState() == platform::FileDocument::StateNormal) m_internal->updateChangeCount(0);
}

void CloudImageFile::forceSave(platform::FileDocument::SaveOperation operation) {
    std::string name = fileName();
    // Like an open, a save keeps the wrapper alive until it has reported.
    m_internal->saveToURL(m_internal->fileURL(), operation, [self = shared_from_this(), name](bool success) {
        if (success) {
            KES_LOG("SAVED file: %@", name);
        } else {
            KES_LOG("FAILED TO SAVE file: %@", name);
        }
        if (auto delegate = self->delegate()) {
            if (success) {
                delegate->cloudFileSaveSuccess(*self);
            } else {
                delegate->cloudFileSaveFailed(*self);
            }
        }
    });
}

std::string CloudImageFile::saveError() const { return m_internal->saveError(); }

// Goes past the document: its held bytes remain, and the result of the removal is ignored.
void CloudImageFile::deleteFile() { ::unlink(m_internal->fileURL().c_str()); }

std::shared_ptr<ThumbOpenOperation> CloudImageFile::openOperation() {
    // Creation happens under the lock so that two threads get the same operation;
    // operationForImage must therefore not call anything here that takes this mutex. The operation
    // is held weakly, so once callers drop it the next request makes another.
    std::lock_guard guard(m_mutex);
    auto operation = m_openOperation.lock();
    if (!operation) {
        operation = ThumbOpenOperation::operationForImage(shared_from_this());
        m_openOperation = operation;
    }
    return operation;
}

std::pair<platform::AffineTransform, platform::Size> CloudImageFile::rotationOf(platform::Size size,
                                                                                float degrees) {
    const double radians = static_cast<double>(degrees * 0.017453292f);
    platform::Rect box =
        platform::AffineTransform::rotation(radians).apply(platform::Rect(0, 0, size.width, size.height));
    // Fractions are dropped to get whole pixels: 100 by 100 turned by 45 degrees spans 141.42 and
    // becomes 141.
    const platform::Size turned{ static_cast<double>(static_cast<int>(box.width())),
                                 static_cast<double>(static_cast<int>(box.height())) };
    // About the picture's centre, onto the centre of the turned one.
    const auto transform =
        platform::AffineTransform::translation(-size.width / 2, -size.height / 2)
            .concat(platform::AffineTransform::rotation(radians))
            .concat(platform::AffineTransform::translation(turned.width / 2, turned.height / 2));
    return { transform, turned };
}

std::shared_ptr<platform::Image> CloudImageFile::rotateUIImage(const std::shared_ptr<platform::Image>& image,
                                                               float degrees) {
    platform::Size size = image ? image->size() : platform::Size{};
    const auto [transform, turned] = rotationOf(size, degrees);
    return platform::BitmapContext::render(static_cast<int>(turned.width), static_cast<int>(turned.height),
                                           [&](platform::BitmapContext& context) {
                                               // A missing or empty picture has no area, so nothing
                                               // is drawn.
                                               if (!image || size.width <= 0 || size.height <= 0) return;
                                               context.concatenate(transform);
                                               // As shown: a photo stored on its side (EXIF orientation)
                                               // turns from where it is seen upright.
                                               context.drawImage(
                                                   *image, platform::Rect(0, 0, size.width, size.height));
                                           });
}

std::shared_ptr<const platform::Data> CloudImageFileInternal::data() const {
    std::lock_guard guard(m_mutex);
    return m_data;
}

// Bytes are replaced as a whole and not edited in place, so a reader keeps a consistent copy of
// what it fetched.
void CloudImageFileInternal::setData(std::shared_ptr<const platform::Data> data) {
    std::lock_guard guard(m_mutex);
    m_data = std::move(data);
}

bool CloudImageFileInternal::readFromURL(const std::string& path, std::string& error) {
    auto bytes = platform::readFile(path);
    // Stored before the report below, so a delegate that calls data() gets the new bytes. A failed
    // read empties what was held before.
    setData(std::make_shared<const platform::Data>(bytes ? std::move(*bytes) : platform::Data()));
    auto master = m_master.lock();
    if (!bytes) {
        error = "cannot read " + path;
        KES_LOG("File data read failed");
        return false;
    }
    error.clear();
    if (master) master->cloudFileChanged(*master);
    return true;
}

std::optional<platform::Data> CloudImageFileInternal::contentsForType(std::string& error) {
    auto bytes = data();
    std::string name = lastPathComponent(fileURL());
    // Empty bytes count as an error, so no empty contents are offered for saving.
    if (!bytes || bytes->empty()) {
        KES_LOG("CloudImageFile contentsForFile: %@: DATA ALREADY RELEASED", name);
        error = "no data";
        return std::nullopt;
    }
    error.clear();
    KES_LOG("CloudImageFile contentsForFile: %@", name);
    return *bytes;
}

void CloudImageFileInternal::presentedItemDidMoveToURL(const std::string& path) {
    std::string name = lastPathComponent(path);
    // A move counts as a deletion only if the new name begins with "purg-"; other moves are
    // ignored here.
    if (name.rfind("purg-", 0) != 0) return;
    KES_LOG("Item was deleted: %@", name);
    if (auto master = m_master.lock()) master->cloudFileDeleted(*master);
}

}  // namespace folivan
