#include "app/LegacyFolderMigration.h"

#include <ctime>
#include <filesystem>

#include "core/Log.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/FileUtilities.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"

namespace folivan {
namespace {

namespace fs = std::filesystem;

// Seconds since 1970 of the moment that many seconds after 2000-01-01 00:00 local time.
std::int64_t secondsSince1970FromLegacyDate(std::int64_t secondsSince2000) {
    std::tm start{};
    start.tm_year = 100;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&start)) + secondsSince2000;
}

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

enum class Move { Moved, Absent, Failed };

// Moves a legacy file to its new place. Absent: the list names no usable file, or it is not there.
Move moveLegacyFile(const std::string& folder, const std::optional<std::string>& name,
                    const std::string& destination) {
    auto source = LegacyPagesList::fileInFolder(folder, name);
    if (!source || !exists(*source)) return Move::Absent;
    if (destination.empty()) return Move::Failed;
    KES_LOG("   Moving %@ to %@", *source, destination);
    std::error_code error;
    fs::rename(*source, destination, error);
    return error ? Move::Failed : Move::Moved;
}

void removeLegacyFile(const std::string& folder, const std::optional<std::string>& name) {
    if (auto path = LegacyPagesList::fileInFolder(folder, name)) {
        std::error_code error;
        fs::remove(*path, error);
    }
}

}  // namespace

void LegacyFolderMigration::run() {
    std::error_code error;
    if (auto marker = platform::readFile(markerPath(), 256)) {
        resume(std::string(marker->begin(), marker->end()));
    } else if (fs::is_directory(m_folder, error) && fs::is_empty(m_folder, error)) {
        // All that a removal interrupted after its marker went has left.
        fs::remove(m_folder, error);
    } else {
        migrate();
    }
}

void LegacyFolderMigration::resume(const std::string& documentUUID) {
    auto store = DocumentStore::localInstance();
    auto context = store->threadManagedObjectContext();
    std::uint64_t failures = context->fetchFailureCount();
    auto document = store->documentForUUID(documentUUID);
    if (context->fetchFailureCount() != failures) {
        KES_LOG("Migration of %@ waits: the database could not be read", m_folder);
        return;
    }
    if (!document) {
        // Its commit never happened, so no file has moved: the folder is as it was before.
        KES_LOG("Migration of %@ starts again", m_folder);
        std::error_code error;
        if (fs::remove(markerPath(), error)) migrate();
        return;
    }
    KES_LOG("Resuming migration of %@ into document %@", m_folder, documentUUID);
    if (!commitsInStoreFile()) return;
    // Without its list the folder was already being removed, every file having been placed.
    auto list = LegacyPagesList::read(m_folder);
    finish(list ? placeFiles(*list, *document) : Placement::Done, *document);
}

void LegacyFolderMigration::migrate() {
    auto list = LegacyPagesList::read(m_folder);
    if (!list) {
        KES_LOG("Unable to read pages.plist at %@", m_folder + "/pages.plist");
        return;
    }
    if (list->declaredPageCount <= 0 || list->pages.empty()) {
        KES_LOG("Document has no pages");
        return;
    }
    auto context = DocumentStore::localInstance()->threadManagedObjectContext();
    auto document = makeRecords(*list);
    if (!document) {
        DocumentStore::rollbackMOC(context);
        return;
    }
    std::string uuid = document->documentUUID();
    if (!platform::writeFileAtomically(markerPath(), platform::Data(uuid.begin(), uuid.end()))) {
        KES_LOG("Migration of %@ waits: the folder cannot be written", m_folder);
        DocumentStore::rollbackMOC(context);
        return;
    }
    if (!document->commitSilent()) {
        DocumentStore::rollbackMOC(context);
        std::error_code error;
        fs::remove(markerPath(), error);
        KES_LOG("Migration of %@ was not saved; the folder stays for the next launch", m_folder);
        return;
    }
    if (!commitsInStoreFile()) return;
    finish(placeFiles(*list, *document), *document);
}

std::shared_ptr<Document> LegacyFolderMigration::makeRecords(const LegacyPagesList& list) {
    auto store = DocumentStore::localInstance();
    auto firstPage =
        store->createNewOrphanPageForCategory(LegacyPagesList::categoryUUIDForCode(list.typeuid));
    auto document = firstPage ? firstPage->document() : nullptr;
    if (!document) return nullptr;
    document->setDocumentName(list.title);
    document->setLastModified(secondsSince1970FromLegacyDate(list.date));
    document->setDocumentNumber(2147483647);
    document->setStateIsReady(true);
    document->setUploadTargets(std::nullopt);
    for (size_t i = 0; i < list.pages.size(); ++i) {
        const auto& legacy = list.pages[i];
        auto page = firstPage;
        if (i > 0) {
            KES_LOG("Creating additional page %d", static_cast<int>(i));
            page = store->createNewPageForDocumentUUID(document->documentUUID());
            if (!page) return nullptr;
        }
        page->setStateIsReady(true);
        page->setStateIsInCloud(false);
        page->setSelectedOcrLanguage("");
        page->setSelectedUploadMode(0);
        page->setPageNumber(static_cast<std::int64_t>(i));
        page->setSelectedSizeWidth(legacy.width / 25.4);
        page->setSelectedSizeHeight(legacy.height / 25.4);
        page->setLocationAltitude(static_cast<std::int32_t>(list.altitude));
        page->setLocationLatitude(list.latitude);
        page->setLocationLongitude(list.longitude);
        page->setSimpleOcrData(legacy.ocrText);
        page->setOcrWidth(legacy.ocrWidth);
        page->setOcrHeight(legacy.ocrHeight);
        page->setStore(document->store());
    }
    return document;
}

LegacyFolderMigration::Placement LegacyFolderMigration::placeFiles(const LegacyPagesList& list,
                                                                   const Document& document) {
    Placement placement = Placement::Done;
    auto pages = document.sortedPages();
    for (size_t i = 0; i < list.pages.size(); ++i) {
        const auto& legacy = list.pages[i];
        auto page = i < pages.size() ? pages[i] : nullptr;
        if (!page) return Placement::Retry;
        bool failed = moveLegacyFile(m_folder, legacy.thumbPath, page->thumbnailFileURL()) == Move::Failed;
        Move image = moveLegacyFile(m_folder, legacy.imagePath, page->processedFileURL());
        // An image moved by an interrupted run is there already.
        bool placed = image == Move::Moved || (image == Move::Absent && exists(page->processedFileURL()));
        failed = failed || image == Move::Failed;
        if (legacy.ocrPath)
            failed = moveLegacyFile(m_folder, legacy.ocrPath, page->ocrDataURL()) == Move::Failed || failed;
        if (placed) {
            removeLegacyFile(m_folder, legacy.hqScannedImage);
        } else {
            Move scanned = moveLegacyFile(m_folder, legacy.hqScannedImage, page->processedFileURL());
            failed = failed || scanned == Move::Failed;
            if (scanned == Move::Absent && placement == Placement::Done) placement = Placement::ImagesMissing;
        }
        removeLegacyFile(m_folder, legacy.originalImage);
        if (failed) placement = Placement::Retry;
    }
    return placement;
}

void LegacyFolderMigration::finish(Placement placement, Document& document) {
    switch (placement) {
        case Placement::Done:
            removeFolder();
            break;
        case Placement::Retry:
            KES_LOG("Migration of %@ could not move every file; it is finished at the next launch", m_folder);
            return;
        case Placement::ImagesMissing: {
            // What is left may be the only copy of a page: keep it, under a name no launch takes up again.
            fs::path folder(m_folder);
            fs::path kept = folder.parent_path() / ("migration-failed-" + folder.filename().string());
            std::error_code error;
            fs::rename(folder, kept, error);
            KES_LOG("Migration could not place every page image; keeping %@", kept.string());
            break;
        }
    }
    document.commit();
}

bool LegacyFolderMigration::commitsInStoreFile() {
    platform::StoreError error;
    if (DocumentStore::localInstance()->persistentStoreCoordinator()->checkpointStore(&error)) return true;
    KES_LOG("Migration of %@ waits: its records are not yet in the database file itself (%@)", m_folder,
            error.reason);
    return false;
}

void LegacyFolderMigration::removeFolder() {
    std::error_code error;
    // The list goes first and the marker last, so an interrupted removal is still known as a migrated
    // folder at the next launch.
    fs::remove(m_folder + "/pages.plist", error);
    for (const auto& entry : fs::directory_iterator(m_folder, error)) {
        if (entry.path().filename() != markerName) fs::remove_all(entry.path(), error);
    }
    fs::remove(markerPath(), error);
    fs::remove(m_folder, error);
}

}  // namespace folivan
