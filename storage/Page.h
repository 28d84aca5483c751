#pragma once
// A stored page of a document: its identity, position, creator, state flags, the processing choices and
// paper size it was shot with, its original photo's size and orientation, the corners found at the shot
// and its recognised text. Belongs to the context of the thread that fetched or inserted it and is used
// there, or under that context's lock; identity between threads is pageUUID, resolved through DocumentStore.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/ManagedObject.h"
#include "platform/graphics/Image.h"

namespace folivan {

class CharBox;
class CloudFileChangeProtocol;
class CloudImageFile;
class Document;
class DocumentStore;

class Page : public platform::ManagedObject {
public:
    static constexpr const char* entityName = "Page";
    // The entity as the model declares it: every stored attribute and the to-one "document".
    static std::shared_ptr<platform::EntityDescription> makeEntityDescription();

    using ManagedObject::ManagedObject;

    std::string pageUUID() const { return stringValue("pageUUID"); }
    void setPageUUID(const std::string& uuid) { setValue("pageUUID", platform::Value(uuid)); }
    std::shared_ptr<Document> document() const;
    // The document's page list follows at once. False for a document of another context.
    bool setDocument(const std::shared_ptr<Document>& document);
    // Pages sort by it ascending, -1 after all others.
    std::int64_t pageNumber() const { return integerValue("pageNumber"); }
    void setPageNumber(std::int64_t number) { setValue("pageNumber", int64(number)); }
    std::string creatorDeviceId() const { return stringValue("creatorDeviceId"); }
    void setCreatorDeviceId(const std::string& id) { setValue("creatorDeviceId", platform::Value(id)); }
    std::string creatorDeviceName() const { return stringValue("creatorDeviceName"); }
    void setCreatorDeviceName(const std::string& name) {
        setValue("creatorDeviceName", platform::Value(name));
    }
    // Whole seconds since 1970: when the page was made.
    std::int64_t creatorDate() const { return integerValue("creatorDate"); }
    void setCreatorDate(std::int64_t seconds) { setValue("creatorDate", int64(seconds)); }

    bool stateIsOriginalSaved() const { return boolValue("stateIsOriginalSaved"); }
    void setStateIsOriginalSaved(bool saved) { setValue("stateIsOriginalSaved", platform::Value(saved)); }
    bool stateIsReady() const { return boolValue("stateIsReady"); }
    void setStateIsReady(bool ready) { setValue("stateIsReady", platform::Value(ready)); }
    bool stateIsInCloud() const { return boolValue("stateIsInCloud"); }
    void setStateIsInCloud(bool inCloud) { setValue("stateIsInCloud", platform::Value(inCloud)); }
    bool stateIsUploaded() const { return boolValue("stateIsUploaded"); }
    void setStateIsUploaded(bool uploaded) { setValue("stateIsUploaded", platform::Value(uploaded)); }

    // The corner string "{x, y}|{x, y}|{x, y}|{x, y}"; empty when there is none (or it cannot be read).
    std::string initialCorners() const;
    // An empty string stores no corners.
    void setInitialCorners(const std::string& corners);
    // What every new picture's page starts with, camera or import: upright, waiting for its original and
    // for processing, no place, half JPEG quality, the given corners.
    void startAsNewPicture(const std::string& corners);

    std::int32_t originalPixelWidth() const {
        return static_cast<std::int32_t>(integerValue("originalPixelWidth"));
    }
    void setOriginalPixelWidth(std::int32_t width) { setValue("originalPixelWidth", platform::Value(width)); }
    std::int32_t originalPixelHeight() const {
        return static_cast<std::int32_t>(integerValue("originalPixelHeight"));
    }
    void setOriginalPixelHeight(std::int32_t height) {
        setValue("originalPixelHeight", platform::Value(height));
    }
    std::int16_t originalOrientation() const {
        return static_cast<std::int16_t>(integerValue("originalOrientation"));
    }
    void setOriginalOrientation(std::int16_t orientation) {
        setValue("originalOrientation", platform::Value(orientation));
    }
    std::int16_t selectedOrientation() const {
        return static_cast<std::int16_t>(integerValue("selectedOrientation"));
    }
    void setSelectedOrientation(std::int16_t orientation) {
        setValue("selectedOrientation", platform::Value(orientation));
    }

    bool selectedCropMode() const { return boolValue("selectedCropMode"); }
    void setSelectedCropMode(bool crop) { setValue("selectedCropMode", platform::Value(crop)); }
    bool selectedColorMode() const { return boolValue("selectedColorMode"); }
    void setSelectedColorMode(bool color) { setValue("selectedColorMode", platform::Value(color)); }
    // 0 off, 1 light, 2 adaptive.
    std::int16_t selectedWhitenMode() const {
        return static_cast<std::int16_t>(integerValue("selectedWhitenMode"));
    }
    void setSelectedWhitenMode(std::int16_t mode) { setValue("selectedWhitenMode", platform::Value(mode)); }
    bool selectedSharpenMode() const { return boolValue("selectedSharpenMode"); }
    void setSelectedSharpenMode(bool sharpen) { setValue("selectedSharpenMode", platform::Value(sharpen)); }
    double selectedCompression() const { return doubleValue("selectedCompression"); }
    void setSelectedCompression(double compression) {
        setValue("selectedCompression", platform::Value(compression));
    }
    std::int16_t selectedUploadMode() const {
        return static_cast<std::int16_t>(integerValue("selectedUploadMode"));
    }
    void setSelectedUploadMode(std::int16_t mode) { setValue("selectedUploadMode", platform::Value(mode)); }

    // The output page's paper size in millimetres and its resolution in dots per inch.
    double selectedSizeWidth() const { return doubleValue("selectedSizeWidth"); }
    void setSelectedSizeWidth(double width) { setValue("selectedSizeWidth", platform::Value(width)); }
    double selectedSizeHeight() const { return doubleValue("selectedSizeHeight"); }
    void setSelectedSizeHeight(double height) { setValue("selectedSizeHeight", platform::Value(height)); }
    double selectedSizeDPI() const { return doubleValue("selectedSizeDPI"); }
    void setSelectedSizeDPI(double dpi) { setValue("selectedSizeDPI", platform::Value(dpi)); }
    // The uuid of the category that was current when the page was made.
    std::string selectedSizeName() const { return stringValue("selectedSizeName"); }
    void setSelectedSizeName(const std::string& name) { setValue("selectedSizeName", platform::Value(name)); }

    std::string selectedOcrLanguage() const { return stringValue("selectedOcrLanguage"); }
    void setSelectedOcrLanguage(const std::string& language) {
        setValue("selectedOcrLanguage", platform::Value(language));
    }
    std::string simpleOcrData() const { return stringValue("simpleOcrData"); }
    void setSimpleOcrData(const std::string& text) { setValue("simpleOcrData", platform::Value(text)); }
    // The recognised text lower-cased, in UTF-16 units, as a search matches it; kept until the page's values
    // change, so that each keystroke of a search only matches.
    const std::u16string& searchableOcrText() const;
    std::int32_t ocrWidth() const { return static_cast<std::int32_t>(integerValue("ocrWidth")); }
    void setOcrWidth(std::int32_t width) { setValue("ocrWidth", platform::Value(width)); }
    std::int32_t ocrHeight() const { return static_cast<std::int32_t>(integerValue("ocrHeight")); }
    void setOcrHeight(std::int32_t height) { setValue("ocrHeight", platform::Value(height)); }
    // The orientation the page had when it was recognised: its boxes lie in the picture turned so, and
    // stay there when the page is turned later. None for a page recognised before it was kept.
    std::optional<std::int16_t> ocrOrientation() const {
        if (value("ocrOrientation").isNull()) return std::nullopt;
        return static_cast<std::int16_t>(integerValue("ocrOrientation"));
    }
    void setOcrOrientation(std::int16_t orientation) {
        setValue("ocrOrientation", platform::Value(orientation));
    }

    double locationLatitude() const { return doubleValue("locationLatitude"); }
    void setLocationLatitude(double latitude) { setValue("locationLatitude", platform::Value(latitude)); }
    double locationLongitude() const { return doubleValue("locationLongitude"); }
    void setLocationLongitude(double longitude) { setValue("locationLongitude", platform::Value(longitude)); }
    std::int32_t locationAltitude() const {
        return static_cast<std::int32_t>(integerValue("locationAltitude"));
    }
    void setLocationAltitude(std::int32_t altitude) {
        setValue("locationAltitude", platform::Value(altitude));
    }
    std::string evernoteNoteId() const { return stringValue("evernoteNoteId"); }
    void setEvernoteNoteId(const std::string& id) { setValue("evernoteNoteId", platform::Value(id)); }

    const std::shared_ptr<DocumentStore>& store() const { return m_store; }
    void setStore(std::shared_ptr<DocumentStore> store) { m_store = std::move(store); }

    // Deletes the page from its context; when it was its document's last page the document goes too. The
    // caller saves; the page's files are removed once that save has succeeded. Answers true.
    bool deletePage();
    // Takes back a new picture's page whose original could not be written, so that no document shows a page
    // without a picture: the page goes with its files, its document too when it held no other page, and a
    // document that keeps pages is ready again when they all are. A page whose original is saved is left
    // as it is (false). Commits with an announcement; answers whether that succeeded.
    bool discardUnsavedPicture();
    // What discardUnsavedPicture() changes, without the check or the commit.
    void removeUnsavedPicture();
    // Whether every other page of its document is ready, each read afresh from the store (another thread
    // may have made it ready since this context read it); a page gone from the store counts as ready.
    bool otherPagesReady() const;

    // The page's files: the original always in the local Documents folder, the others at the page's store
    // place. Each wrapper is new, with pageUUID set.
    std::shared_ptr<CloudImageFile> originalCloudImage();
    std::shared_ptr<CloudImageFile> processedCloudImage();
    // Nothing while the page has no store.
    std::shared_ptr<CloudImageFile> thumbnailCloudImage();
    // The thumbnail wrapper of a page known by its UUID, selected orientation and kind of store, made
    // without its record (on any thread).
    static std::shared_ptr<CloudImageFile> thumbnailCloudImageFor(const std::string& uuid,
                                                                  std::int32_t orientation, bool cloud);
    std::string originalFileURL() const;
    std::string processedFileURL() const;
    std::string thumbnailFileURL() const;
    // Empty while the page has no store.
    std::string ocrDataURL() const;

    // Record the photo's size and orientation; the caller saves the context.
    void recordOriginalImage(const std::shared_ptr<platform::Image>& image);
    // Record the photo (recordOriginalImage) and write it (quality 0.95) and its thumbnail (0.15); the
    // delegate hears how the original's save went. The caller saves the context. Answer true.
    bool saveOriginalImage(const std::shared_ptr<platform::Image>& image,
                           const std::shared_ptr<CloudFileChangeProtocol>& delegate);
    // Write the processed picture (0.5) and its thumbnail (0.15); the delegate hears how the processed
    // picture's save went, thumbnailDelegate how the thumbnail's did. Answer whether a thumbnail is
    // written: false when none can be made of the picture.
    bool saveProcessedImage(const std::shared_ptr<platform::Image>& image,
                            const std::shared_ptr<CloudFileChangeProtocol>& delegate,
                            const std::shared_ptr<CloudFileChangeProtocol>& thumbnailDelegate = nullptr);
    // 240 wide, or 320 high for pictures taller than 4:3, at least 1 pixel a side; nothing for no picture.
    static std::shared_ptr<platform::Image> createThumbFromImage(
        const std::shared_ptr<platform::Image>& image);

    // The recognised characters, read once from the page's character-box file; nothing without one.
    std::optional<std::vector<std::shared_ptr<CharBox>>> ocrCharBoxes();
    void setOcrCharBoxes(const std::vector<std::shared_ptr<CharBox>>& boxes);

    // Asks iCloud to start fetching the page's thumbnail, processed image and OCR file, when the page
    // lives in the iCloud store; errors are ignored and local files are left alone.
    void startDownloadAll();

    // The processed page read from its file and turned by the user's rotation, the orientation it was
    // turned by in orientation when given. Safe from any thread.
    std::shared_ptr<platform::Image> rotatedProcessedUIImage(std::int16_t* orientation = nullptr);

    // Moves the page into the target document; answers the page as it now lives there, or nothing when the
    // move failed. Within a store it goes after the target's pages and nothing is saved; into the other
    // store (never from the main thread) its files and record move, the new record is saved before the old
    // one is deleted, and a failure leaves the page and its files as they were. Each step found done by a
    // move cut short is taken as done: a file already at its destination, a record already in the target.
    std::shared_ptr<Page> moveToDocument(const std::shared_ptr<Document>& target);
    // Whether the page can go to the other store: its thumbnail and processed picture are each in this
    // store's place or already in that store's.
    bool canMoveToStore(const DocumentStore& target) const;
    // Brings the page's thumbnail, processed picture and character boxes that a move cut short left in the
    // other store's place into its own store's. Answers whether none is left there.
    bool takeFilesFrom(const DocumentStore& other);
    // Moves the page into a new document of its document's category, dated when the page was made.
    bool splitToNewDocument();
    // Page order: by number, a page numbered -1 last. Answers -1, 0 or 1.
    int compare(const Page& other) const;
    static int compareNumbers(std::int64_t mine, std::int64_t theirs);
    // Save the page's context, announced or silently.
    bool commit();
    bool commitSilent();
    double ageInMinutes() const;
    bool remoteLinkActive() const { return ageInMinutes() < 2; }

protected:
    void prepareForDeletion() override;

private:
    static platform::Value int64(std::int64_t value) {
        return platform::Value(static_cast<long long>(value));
    }

    // Where the page's file with the suffix lives in the store's place; nothing ("") when the UUID is not
    // a plain file name.
    std::string filePath(const DocumentStore* store, const std::string& suffix) const;
    static std::string filePathFor(const std::string& uuid, bool cloud, const std::string& suffix);
    std::shared_ptr<Page> moveToOtherStore(const std::shared_ptr<Document>& target);
    std::shared_ptr<CloudImageFile> cloudImage(const std::string& path, std::int32_t orientation);
    static std::shared_ptr<CloudImageFile> cloudImageFor(const std::string& path, const std::string& uuid,
                                                         std::int32_t orientation);

    std::shared_ptr<DocumentStore> m_store;
    std::optional<std::vector<std::shared_ptr<CharBox>>> m_charBoxCache;
    mutable std::u16string m_searchableOcrText;
    // valueWrites() when m_searchableOcrText was made.
    mutable std::optional<std::uint64_t> m_searchableOcrWrites;
};

}  // namespace folivan
