/*
 * Keeps a scanned page's record and its picture files in step through capture, processing, moves
 * and deletion. File paths are built from the page's UUID and its store: the original photo is
 * local, while thumbnail, processed picture and character boxes follow the store. Pictures are
 * written through short-lived file wrappers, so a page's store and orientations must be set before
 * a save is started. A move within one store only renumbers and relinks; a move to the other store
 * shifts files first, saves the new record, then deletes the old one. Deletion runs through
 * prepareForDeletion(), which removes files only while the page still has a store, and the move
 * code relies on that.
 */
#include "storage/Page.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/Log.h"
#include "platform/data/ObjectContext.h"
#include "platform/data/UbiquityContainer.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CharBox.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"

namespace folivan {

using platform::AttributeType;

// The names must match the strings the accessors in Page use, since values are read and written by
// name. A new attribute also belongs in copiedPageAttributes, or a move to the other store would
// drop it without any error.
std::shared_ptr<platform::EntityDescription> Page::makeEntityDescription() {
    auto entity = platform::EntityDescription::forRecordClass<Page>(entityName);
    entity->addAttribute("pageUUID", AttributeType::String, { .indexed = true });
    entity->addToOneRelationship("document", "Document", "pages");
    entity->addAttribute("pageNumber", AttributeType::Integer64);
    entity->addAttribute("creatorDeviceId", AttributeType::String);
    entity->addAttribute("creatorDeviceName", AttributeType::String);
    entity->addAttribute("creatorDate", AttributeType::Integer64);
    entity->addAttribute("stateIsOriginalSaved", AttributeType::Boolean);
    entity->addAttribute("stateIsReady", AttributeType::Boolean);
    entity->addAttribute("stateIsInCloud", AttributeType::Boolean);
    entity->addAttribute("stateIsUploaded", AttributeType::Boolean);
    // Holds the bytes of a keyed archive around the corner string, not the string itself; read and
    // write it through initialCorners() and setInitialCorners().
    entity->addAttribute("initialCorners", AttributeType::Transformable);
    entity->addAttribute("originalPixelWidth", AttributeType::Integer32);
    entity->addAttribute("originalPixelHeight", AttributeType::Integer32);
    entity->addAttribute("originalOrientation", AttributeType::Integer16);
    entity->addAttribute("selectedOrientation", AttributeType::Integer16);
    entity->addAttribute("selectedCropMode", AttributeType::Boolean);
    entity->addAttribute("selectedColorMode", AttributeType::Boolean);
    entity->addAttribute("selectedWhitenMode", AttributeType::Integer16);
    entity->addAttribute("selectedSharpenMode", AttributeType::Boolean);
    entity->addAttribute("selectedCompression", AttributeType::Double);
    entity->addAttribute("selectedUploadMode", AttributeType::Integer16);
    entity->addAttribute("selectedSizeWidth", AttributeType::Double);
    entity->addAttribute("selectedSizeHeight", AttributeType::Double);
    entity->addAttribute("selectedSizeDPI", AttributeType::Double);
    entity->addAttribute("selectedSizeName", AttributeType::String);
    entity->addAttribute("selectedOcrLanguage", AttributeType::String);
    entity->addAttribute("simpleOcrData", AttributeType::String);
    entity->addAttribute("ocrWidth", AttributeType::Integer32);
    entity->addAttribute("ocrHeight", AttributeType::Integer32);
    entity->addAttribute("ocrOrientation", AttributeType::Integer16);
    entity->addAttribute("locationLatitude", AttributeType::Double);
    entity->addAttribute("locationLongitude", AttributeType::Double);
    entity->addAttribute("locationAltitude", AttributeType::Integer32);
    entity->addAttribute("evernoteNoteId", AttributeType::String);
    return entity;
}

std::shared_ptr<Document> Page::document() const {
    return std::dynamic_pointer_cast<Document>(relatedObject("document"));
}

bool Page::setDocument(const std::shared_ptr<Document>& document) {
    return setRelatedObject("document", document);
}

// The cache is stamped with the write count of the page's values, so a write to an unrelated
// attribute also makes the text anew. The stamp starts out empty and equals no count, which forces
// the first build. The answered reference is to a member whose content changes at the next call
// after a write, so copy the text to keep it longer.
const std::u16string& Page::searchableOcrText() const {
    if (m_searchableOcrWrites != valueWrites()) {
        const std::string* text = value("simpleOcrData").string();
        m_searchableOcrText =
            text && !text->empty() ? platform::utf16FromUtf8(platform::lowerCased(*text)) : std::u16string();
        // Stamped only after the text is complete: if the conversion threw, the old stamp would
        // stay and the next call would try again.
        m_searchableOcrWrites = valueWrites();
    }
    return m_searchableOcrText;
}

// No stored bytes, bytes that hold no archive and an archive of something other than a string give
// the same empty answer.
std::string Page::initialCorners() const {
    auto archive = dataValue("initialCorners");
    auto root = archive ? platform::KeyedUnarchiver::unarchiveValue(*archive) : std::nullopt;
    return root && root->string() ? *root->string() : std::string();
}

void Page::setInitialCorners(const std::string& corners) {
    // No corners are stored as a null value instead of an archived empty string, so the attribute
    // itself tells whether there are any.
    setValue("initialCorners",
             corners.empty()
                 ? platform::Value()
                 : platform::Value(platform::KeyedArchiver::archivedValue(platform::Value(corners))));
}

// Leaves the UUID, page number, creation date, document and store alone; those are the caller's to
// set. The zero orientations hold until recordOriginalImage() takes them from the photo.
void Page::startAsNewPicture(const std::string& corners) {
    setOriginalOrientation(0);
    setSelectedOrientation(0);
    setCreatorDeviceName("Unknown");
    setInitialCorners(corners);
    setStateIsReady(false);
    setStateIsOriginalSaved(false);
    setLocationAltitude(0);
    setLocationLatitude(0.0);
    setLocationLongitude(0.0);
    setSelectedCompression(0.5);
}

// A page without a context has nothing to be deleted from, and the answer is true all the same.
// The page must be owned by a shared pointer, as shared_from_this() needs one.
bool Page::deletePage() {
    if (auto context = this->context()) context->deleteObject(shared_from_this());
    return true;
}

bool Page::discardUnsavedPicture() {
    if (stateIsOriginalSaved()) return false;
    // Stays unlocked for a page without a store. Otherwise the store's monitor is held until the
    // commit has returned, so the readiness check, the deletion and the save are one step to
    // others who take it; being recursive, it can be taken again further down on this thread.
    std::unique_lock<std::recursive_mutex> monitor;
    if (m_store) monitor = std::unique_lock(m_store->monitor());
    KES_LOG("Removing page %@: its original could not be saved", pageUUID());
    removeUnsavedPicture();
    return commit();
}

// The document's new state is worked out while the page still leads to its document, thus before
// the deletion. With a single page the flag is not touched, because the document goes along with
// the page.
void Page::removeUnsavedPicture() {
    if (auto owner = document(); owner && owner->pages().size() > 1)
        owner->setStateIsReady(otherPagesReady());
    deletePage();
}

// A page without a document, or alone in it, has no others to wait for and gives true.
bool Page::otherPagesReady() const {
    auto owner = document();
    if (!owner) return true;
    const std::string uuid = pageUUID();
    // The page was fetched from its store; the document reached through it may not know the store.
    const auto& store = m_store ? m_store : owner->store();
    auto pages = owner->pages();
    return std::all_of(pages.begin(), pages.end(), [&](const std::shared_ptr<Page>& other) {
        // Skipped by UUID, not by pointer, so that this page's own unready state never counts
        // against the others.
        if (other->pageUUID() == uuid) return true;
        // Without a usable store there is no fresher reading, so the flag as this context knows it
        // decides.
        if (!store || !store->isReady()) return other->stateIsReady();
        auto fresh = store->pageForUUID(other->pageUUID());
        return !fresh || fresh->stateIsReady();
    });
}

void Page::prepareForDeletion() {
    // The paths are worked out now, while the record can still be read, and handed over to be
    // removed after the save. Clearing the store first is the way to delete a record and leave its
    // files in place, as moveToOtherStore() does.
    if (m_store) {
        DocumentStore::removeFilesAfterSave(
            context(), { originalFileURL(), processedFileURL(), thumbnailFileURL(), ocrDataURL() });
    }
    auto owner = document();
    if (!owner) return;
    auto pages = owner->pages();
    if (pages.size() == 1 && pages.front().get() == this) {
        KES_LOG("Deleting document with no pages");
        // Unlinked first, so the document has an empty page list when it is deleted and does not
        // lead back to this page. The local pointer keeps the document alive meanwhile.
        setDocument(nullptr);
        owner->deleteDocument();
    }
}

// The UUID names the files and can come from another installation: one that is not a plain file name
// gives the page no files instead of a path elsewhere.
std::string Page::filePath(const DocumentStore* store, const std::string& suffix) const {
    // A null store counts as local.
    return filePathFor(pageUUID(), store && store->isCloud(), suffix);
}

// UUID "AB12" with suffix "_thumbnail.jpg" gives the name "AB12_thumbnail.jpg" in the chosen
// place. When the cloud has no location to offer, the local path is answered instead, so a cloud
// page's path can change with iCloud's availability.
std::string Page::filePathFor(const std::string& uuid, bool cloud, const std::string& suffix) {
    if (!platform::isPlainFileName(uuid)) return std::string();
    std::string name = uuid + suffix;
    if (cloud) {
        if (auto url = DocumentStore::cloudURLFor(name)) return *url;
    }
    return DocumentStore::localURLFor(name);
}

// Passing no store pins the original to the local place whichever store the page is in; that is
// why a move between stores has no original to shift.
std::string Page::originalFileURL() const { return filePath(nullptr, "_original.jpg"); }
std::string Page::processedFileURL() const { return filePath(m_store.get(), "_processed.jpg"); }
std::string Page::thumbnailFileURL() const { return filePath(m_store.get(), "_thumbnail.jpg"); }
// Unlike the picture paths, this one does not fall back to the local place without a store, so
// ocrCharBoxes() and setOcrCharBoxes() then leave the disk alone.
std::string Page::ocrDataURL() const {
    return m_store ? filePath(m_store.get(), "_ocr.plist") : std::string();
}

void Page::startDownloadAll() {
    if (!m_store || !m_store->isCloud()) return;
    for (const auto& path : { thumbnailFileURL(), processedFileURL(), ocrDataURL() })
        platform::UbiquityContainer::startDownloadingUbiquitousItem(path);
}

std::shared_ptr<CloudImageFile> Page::cloudImage(const std::string& path, std::int32_t orientation) {
    return cloudImageFor(path, pageUUID(), orientation);
}

// Works from plain values and touches no record, which is what lets thumbnailCloudImageFor() be
// used without a page or its context.
std::shared_ptr<CloudImageFile> Page::cloudImageFor(const std::string& path, const std::string& uuid,
                                                    std::int32_t orientation) {
    auto file = CloudImageFile::initWithFileURL(path);
    file->setPageUUID(uuid);
    file->setPageOrientation(orientation);
    return file;
}

std::shared_ptr<CloudImageFile> Page::thumbnailCloudImageFor(const std::string& uuid,
                                                             std::int32_t orientation, bool cloud) {
    return cloudImageFor(filePathFor(uuid, cloud, "_thumbnail.jpg"), uuid, orientation);
}

std::shared_ptr<CloudImageFile> Page::originalCloudImage() {
    return cloudImage(originalFileURL(), originalOrientation());
}
// Carries the user's chosen orientation, where the original's wrapper carries the one the photo
// was taken with.
std::shared_ptr<CloudImageFile> Page::processedCloudImage() {
    return cloudImage(processedFileURL(), selectedOrientation());
}

std::shared_ptr<CloudImageFile> Page::thumbnailCloudImage() {
    return m_store ? thumbnailCloudImageFor(pageUUID(), selectedOrientation(), m_store->isCloud()) : nullptr;
}

namespace {

// Writes one picture through a new wrapper; the delegate, if any, hears the result.
void saveThroughWrapper(const std::shared_ptr<CloudImageFile>& file, float quality,
                        const std::shared_ptr<platform::Image>& image,
                        const std::shared_ptr<CloudFileChangeProtocol>& delegate,
                        platform::FileDocument::SaveOperation operation) {
    // A page without a store has no thumbnail wrapper; its thumbnail is then skipped without a
    // word to the delegate.
    if (!file) return;
    file->setQuality(quality);
    file->setImage(image);
    // Set before the save starts, so that the result cannot arrive with nobody listening.
    if (delegate) file->setDelegate(delegate);
    file->forceSave(operation);
}

}  // namespace

// No image records a size of 0 by 0 and orientation 0. The selected orientation is reset to the
// photo's, which discards a turn chosen earlier.
void Page::recordOriginalImage(const std::shared_ptr<platform::Image>& image) {
    platform::Size size = image ? image->size() : platform::Size{};
    setOriginalPixelWidth(static_cast<std::int32_t>(size.width));
    setOriginalPixelHeight(static_cast<std::int32_t>(size.height));
    auto orientation = static_cast<std::int16_t>(image ? image->imageOrientation() : 0);
    setOriginalOrientation(orientation);
    setSelectedOrientation(orientation);
}

bool Page::saveOriginalImage(const std::shared_ptr<platform::Image>& image,
                             const std::shared_ptr<CloudFileChangeProtocol>& delegate) {
    // Must come first: the wrappers made below copy the orientations this call stores.
    recordOriginalImage(image);
    using Operation = platform::FileDocument::SaveOperation;
    if (auto thumbnail = createThumbFromImage(image))
        saveThroughWrapper(thumbnailCloudImage(), 0.15f, thumbnail, nullptr, Operation::ForCreating);
    saveThroughWrapper(originalCloudImage(), 0.95f, image, delegate, Operation::ForCreating);
    return true;
}

// Overwrites, as a page can be processed again. The answer is also false for a page without a
// store, and true means only that a thumbnail save was started; its outcome goes to
// thumbnailDelegate.
bool Page::saveProcessedImage(const std::shared_ptr<platform::Image>& image,
                              const std::shared_ptr<CloudFileChangeProtocol>& delegate,
                              const std::shared_ptr<CloudFileChangeProtocol>& thumbnailDelegate) {
    using Operation = platform::FileDocument::SaveOperation;
    auto thumbnail = createThumbFromImage(image);
    auto thumbnailFile = thumbnail ? thumbnailCloudImage() : nullptr;
    if (thumbnailFile)
        saveThroughWrapper(thumbnailFile, 0.15f, thumbnail, thumbnailDelegate, Operation::ForOverwriting);
    saveThroughWrapper(processedCloudImage(), 0.5f, image, delegate, Operation::ForOverwriting);
    return thumbnailFile != nullptr;
}

std::shared_ptr<platform::Image> Page::createThumbFromImage(const std::shared_ptr<platform::Image>& image) {
    if (!image) return nullptr;
    platform::Size size = image->size();
    // Written as a negated test so that a size that is not a number is refused along with zero and
    // negative ones.
    if (!(size.width > 0 && size.height > 0)) return nullptr;
    float ratio = static_cast<float>(size.height / size.width);
    // The picture is fitted into 240 by 320. One 4000 wide and 2000 high has ratio 0.5 and becomes
    // 240 by 120; one 1000 wide and 2000 high has ratio 2 and becomes 160 by 320.
    int width = 240, height = 320;
    if (ratio < 1.3333334f) {
        height = static_cast<int>(ratio * 240);
    } else {
        width = static_cast<int>(320 / ratio);
    }
    // Very long strips would round down to nothing: 10000 by 10 gives a height of 0.24, cut to 0
    // and raised to 1 here.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Drawn as shown, so a photo stored on its side gives an upright thumbnail, not a squeezed one.
    return platform::BitmapContext::render(width, height, [&](platform::BitmapContext& context) {
        context.drawImage(*image, platform::Rect(0, 0, width, height));
    });
}

// A missing file is not remembered, so a later call finds it once it has arrived, for example from
// iCloud. Boxes once read are answered from memory without another look at the file.
std::optional<std::vector<std::shared_ptr<CharBox>>> Page::ocrCharBoxes() {
    if (m_charBoxCache) return m_charBoxCache;
    std::string path = ocrDataURL();
    auto bytes = path.empty() ? std::nullopt : platform::readFile(path);
    if (!bytes) return std::nullopt;
    m_charBoxCache = platform::KeyedUnarchiver::unarchiveArray<CharBox>(*bytes, path);
    return m_charBoxCache;
}

void Page::setOcrCharBoxes(const std::vector<std::shared_ptr<CharBox>>& boxes) {
    // Kept in memory first, so a page without a store still answers these boxes from this object
    // though no file is written.
    m_charBoxCache = boxes;
    std::string path = ocrDataURL();
    if (!path.empty()) platform::writeFileAtomically(path, platform::KeyedArchiver::archivedData(boxes));
}

// The record is read under its context's lock, but decoding and turning happen after it is
// released, so this slow work does not hold up others using the context.
std::shared_ptr<platform::Image> Page::rotatedProcessedUIImage(std::int16_t* turned) {
    std::int16_t orientation;
    std::string path;
    {
        auto context = this->context();
        std::unique_lock<platform::ObjectContext> lock;
        if (context) lock = std::unique_lock(*context);
        orientation = selectedOrientation();
        path = processedFileURL();
    }
    // Orientation 1 turns by -90 degrees, 2 by 180 and 3 by 90; other values leave the picture as
    // it is.
    float angle = orientation == 1 ? -90.0f : orientation == 2 ? 180.0f : orientation == 3 ? 90.0f : 0.0f;
    KES_LOG("%d %f", orientation, angle);
    // The caller gets the very value the angle came from; reading the record again could give a
    // newer one that does not fit the picture.
    if (turned) *turned = orientation;
    return CloudImageFile::rotateUIImage(platform::JpegCodec::decodeFile(path), angle);
}

std::shared_ptr<Page> Page::moveToDocument(const std::shared_ptr<Document>& target) {
    auto context = this->context();
    auto targetContext = target ? target->context() : nullptr;
    if (!context || !targetContext) return nullptr;
    // Contexts over the same coordinator share a store, so files can stay where they are;
    // different coordinators mean the other store.
    if (targetContext->persistentStoreCoordinator() != context->persistentStoreCoordinator()) {
        // Both contexts together, in whichever order they come free: moves go both ways.
        std::scoped_lock lock(*context, *targetContext);
        return moveToOtherStore(target);
    }
    std::lock_guard lock(*context);
    KES_LOG("moveToDocument: The source document is in the same store.");
    // Closes gaps while making room at the end: target pages numbered 0, 3 and -1 become 0, 1 and
    // 2, and this page gets 3. A page already in the target is skipped in the count and so moves
    // to the end.
    std::int64_t number = 0;
    for (const auto& page : target->sortedPages()) {
        if (page.get() != this) page->setPageNumber(number++);
    }
    setPageNumber(number);
    setDocument(target);
    return std::static_pointer_cast<Page>(shared_from_this());
}

namespace {

// The stored attributes a page carries into the other store, in the order they are copied; stateIsInCloud
// is set by the target store instead.
const char* const copiedPageAttributes[] = {
    "creatorDeviceId",
    "creatorDeviceName",
    "creatorDate",
    "initialCorners",
    "stateIsReady",
    "stateIsUploaded",
    "stateIsOriginalSaved",
    "locationLatitude",
    "locationLongitude",
    "locationAltitude",
    "originalOrientation",
    "originalPixelHeight",
    "originalPixelWidth",
    "pageNumber",
    "pageUUID",
    "selectedCompression",
    "selectedColorMode",
    "selectedCropMode",
    "selectedOrientation",
    "selectedOcrLanguage",
    "simpleOcrData",
    "ocrWidth",
    "ocrHeight",
    "ocrOrientation",
    "selectedSharpenMode",
    "selectedWhitenMode",
    "selectedUploadMode",
    "selectedSizeWidth",
    "selectedSizeHeight",
    "selectedSizeDPI",
    "selectedSizeName",
    "evernoteNoteId",
};

// With an error code instead of exceptions, a path that is empty or cannot be examined simply
// counts as no file; so does a folder.
bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Moves files one after the other, each only as far as it has not gone yet; a failure puts back what was
// moved, or found moved, before it.
class FileMoves {
public:
    // True moves into iCloud, false out of it; the way back uses the opposite.
    explicit FileMoves(bool ubiquitous) : m_ubiquitous(ubiquitous) {}
    // Runs on every early return of the function that owns the moves, which is how a failed step
    // undoes the earlier ones. The last move is undone first, and a file goes back only if it is
    // still at its destination and its old place is free, so nothing there is overwritten.
    ~FileMoves() {
        if (m_kept) return;
        for (auto it = m_moved.rbegin(); it != m_moved.rend(); ++it) {
            if (isFile(it->second) && !platform::fileExists(it->first))
                platform::UbiquityContainer::setUbiquitous(!m_ubiquitous, it->second, it->first);
        }
    }
    // False when the file is in neither place or cannot be moved.
    bool move(const std::string& from, const std::string& to) {
        // Two copies are first reduced to one. If that one is at the source it is moved; if only
        // the destination has the file, the moving is skipped and the step still counts, and is
        // recorded for undoing, as done.
        if (isFile(from) && isFile(to)) keepOne(from, to);
        if (isFile(from) && !platform::UbiquityContainer::setUbiquitous(m_ubiquitous, from, to)) return false;
        if (!isFile(to)) return false;
        m_moved.emplace_back(from, to);
        Document::afterMoveStep();
        return true;
    }
    void keep() { m_kept = true; }

private:
    // A file in both places is whole in both (a copy takes its name only once complete): the same bytes
    // are moved already, and of two versions the one written last is the page's.
    static void keepOne(const std::string& from, const std::string& to) {
        std::error_code error;
        auto fromTime = std::filesystem::last_write_time(from, error);
        auto toTime = std::filesystem::last_write_time(to, error);
        // Equal times do not count as newer. Then the contents decide: identical bytes drop the
        // source and save a move, while differing bytes drop the destination so that the source
        // can take its place.
        bool destinationIsNewer = !error && toTime > fromTime;
        if (destinationIsNewer || platform::readFile(from) == platform::readFile(to)) {
            ::unlink(from.c_str());
        } else {
            ::unlink(to.c_str());
        }
    }

    bool m_ubiquitous;
    bool m_kept{ false };
    // Source and destination of each completed step, in the order they were done.
    std::vector<std::pair<std::string, std::string>> m_moved;
};

}  // namespace

// Character boxes are not asked for, since a page that was not recognised has none. This only
// looks; moveToOtherStore() finds out for itself whether each file is there.
bool Page::canMoveToStore(const DocumentStore& target) const {
    for (const char* suffix : { "_thumbnail.jpg", "_processed.jpg" }) {
        if (!isFile(filePath(m_store.get(), suffix)) && !isFile(filePath(&target, suffix))) return false;
    }
    return true;
}

bool Page::takeFilesFrom(const DocumentStore& other) {
    if (!m_store) return false;
    FileMoves moves(m_store->isCloud());
    // Keeping is settled before the first move, so one file that fails does not send the others
    // back to the wrong store.
    moves.keep();
    bool gathered = true;
    for (const char* suffix : { "_thumbnail.jpg", "_processed.jpg", "_ocr.plist" }) {
        std::string astray = filePath(&other, suffix);
        // The move stands before the "and" on purpose: the other way round, one failure would skip
        // the files after it.
        if (isFile(astray)) gathered = moves.move(astray, filePath(m_store.get(), suffix)) && gathered;
    }
    return gathered;
}

// Called with both contexts locked by moveToDocument(). Files go first and the record after them,
// so the new record is not saved before its pictures are in place.
std::shared_ptr<Page> Page::moveToOtherStore(const std::shared_ptr<Document>& target) {
    KES_LOG("moveToDocument: The source document is in different store.");
    auto targetStore = target->store();
    if (!targetStore || platform::Thread::isMainThread()) return nullptr;
    std::string uuid = pageUUID();
    auto to = [&](const char* suffix) { return filePath(targetStore.get(), suffix); };
    KES_LOG("  - move page %@", uuid);
    KES_LOG("    - from %@", thumbnailFileURL());
    KES_LOG("    - to %@", to("_thumbnail.jpg"));
    // From here until keep(), each return puts the files back.
    FileMoves moves(targetStore->isCloud());
    KES_LOG("    - copying thumbnail");
    if (!moves.move(thumbnailFileURL(), to("_thumbnail.jpg"))) return nullptr;
    KES_LOG("    - copying processed image");
    if (!moves.move(processedFileURL(), to("_processed.jpg"))) return nullptr;
    KES_LOG("    - copying ocr data");
    std::string ocr = ocrDataURL();
    // Boxes are optional: with none in either place the step is passed over, but boxes that exist
    // and cannot be moved fail the whole move.
    if ((isFile(ocr) || isFile(to("_ocr.plist"))) && !moves.move(ocr, to("_ocr.plist"))) return nullptr;

    KES_LOG("    - copying record");
    // A record with this UUID may be there from a move cut short. It is filled again instead of
    // doubled, and the flag remembers whether a failure may delete it: only one inserted here is
    // taken away.
    auto moved = targetStore->pageForUUID(uuid);
    bool inserted = !moved;
    if (inserted) moved = target->context()->insert<Page>(entityName);
    if (!moved) return nullptr;
    {
        std::lock_guard movedLock(*moved->context());
        moved->setStore(targetStore);
        for (const char* name : copiedPageAttributes) moved->setValue(name, value(name));
        moved->setStateIsInCloud(targetStore->isCloud());
        moved->setDocument(target);
    }
    if (!moved->commitSilent()) {
        // The page stays where it was, whole: its files go back and the half-made copy goes without
        // taking them, or its document, along.
        if (inserted) {
            moved->setStore(nullptr);
            moved->setDocument(nullptr);
            moved->context()->deleteObject(moved);
        }
        return nullptr;
    }
    // Comes after the new record's save and before the old one's deletion: from this point the
    // files belong to the new record, and no later failure may pull them back.
    moves.keep();
    Document::afterMoveStep();
    KES_LOG("    - deleting orginal page record");
    // Its files are the new record's now, the original photo (in the same place for both stores) too:
    // the old record goes without them.
    setStore(nullptr);
    deletePage();
    // The answer does not depend on this save, because the page already lives in the target.
    if (commitSilent()) Document::afterMoveStep();
    return moved;
}

bool Page::splitToNewDocument() {
    // Date and document are read before the move, while the page still belongs to its old
    // document.
    std::int64_t created = creatorDate();
    auto owner = document();
    auto newDocument =
        m_store && owner ? m_store->createNewDocumentForCategory(owner->categoryUUID()) : nullptr;
    // Nothing has been changed yet when the page has no store or document, or no new document
    // could be made.
    if (!newDocument) return false;
    setPageNumber(0);
    moveToDocument(newDocument);
    newDocument->setLastModified(created);
    // The new document holds this page alone; a document left not ready would never upload.
    newDocument->setStateIsReady(stateIsReady());
    return true;
}

int Page::compare(const Page& other) const { return compareNumbers(pageNumber(), other.pageNumber()); }

// Equality is tested first so that two pages numbered -1 compare as 0, which a sort needs for a
// consistent order. Compared with 5, -1 gives 1; 3 compared with -1 gives -1; 2 compared with 7
// gives -1.
int Page::compareNumbers(std::int64_t mine, std::int64_t theirs) {
    if (mine == theirs) return 0;
    if (mine == -1) return 1;
    if (theirs == -1) return -1;
    return mine < theirs ? -1 : 1;
}

bool Page::commit() { return DocumentStore::commitMOC(context()); }
bool Page::commitSilent() { return DocumentStore::commitMOC(context(), true); }

// Keeps fractions: a page made 90 seconds ago is 1.5 minutes old and its remoteLinkActive() is
// true, while at 120 seconds the age is 2 and it turns false. A creation date ahead of this
// device's clock gives a negative age.
double Page::ageInMinutes() const {
    return (platform::Date::now().timeIntervalSince1970() - static_cast<double>(creatorDate())) / 60.0;
}

}  // namespace folivan
