/*
 * Migrates folders in two halves around a commit: records are made from each folder's list and
 * saved, and only after a checkpoint are the files renamed to the paths those records give. run()
 * gathers the folders in flight, lets resume() finish those that have a document, and passes the
 * others to migrateBatch() in groups. Both routes end in complete(), which places the files,
 * syncs, and then settles what becomes of each folder. m_inFlight ties the steps together: a name
 * enters it before the commit and leaves when its folder is done with or its batch is rolled back.
 */
#include "app/LegacyFolderMigration.h"

#include <atomic>
#include <ctime>
#include <filesystem>

#include "core/Log.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"

namespace folivan {
namespace {

namespace fs = std::filesystem;

// A few hundred documents to a commit: the syncs of a commit, its checkpoint and the list in flight are
// paid once for them all, while a batch's records stay few enough to hold.
std::atomic<size_t> batchSize{ 250 };

// Seconds since 1970 of the moment that many seconds after 2000-01-01 00:00 local time.
std::int64_t secondsSince1970FromLegacyDate(std::int64_t secondsSince2000) {
    // tm_year counts from 1900, so 100 is the year 2000, and -1 leaves it to mktime to find
    // whether summer time holds. In a UTC+1 zone the start is 946681200, so a stored 60 gives
    // 946681260.
    std::tm start{};
    start.tm_year = 100;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&start)) + secondsSince2000;
}

bool exists(const std::string& path) {
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // there.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

enum class Move { Moved, Absent, Failed };

// Moves a legacy file to its new place. Absent: the list names no usable file, or it is not there.
Move moveLegacyFile(const std::string& folder, const std::optional<std::string>& name,
                    const std::string& destination) {
    auto source = LegacyPagesList::fileInFolder(folder, name);
    // Absence is settled before the destination is looked at, so a page that has no such file is
    // not a failure even when its record gives no path.
    if (!source || !exists(*source)) return Move::Absent;
    if (destination.empty()) return Move::Failed;
    KES_LOG("   Moving %@ to %@", *source, destination);
    std::error_code error;
    // On POSIX systems a rename replaces a file already at the destination, and a failed one
    // leaves the source where it was for another try.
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

LegacyFolderMigration::LegacyFolderMigration(std::vector<std::string> folders)
    : m_folders(std::move(folders)), m_documents(platform::Sandbox::documentsPath()) {}

void LegacyFolderMigration::setBatchSize(size_t folders) { batchSize = std::max<size_t>(folders, 1); }

std::string LegacyFolderMigration::nameOf(const std::string& folder) {
    return fs::path(folder).filename().string();
}

void LegacyFolderMigration::run() {
    if (auto list = platform::PropertyList::read(m_documents + "/" + inFlightListName)) {
        for (const auto& [name, uuid] : list->dictionary() ? *list->dictionary() : platform::Dictionary()) {
            // The name is later joined to the Documents path, and files under it are moved or
            // removed, so only a single plain name is taken up.
            if (uuid.string() && platform::isPlainFileName(name)) m_inFlight[name] = *uuid.string();
        }
    }
    for (const auto& folder : m_folders) {
        // emplace leaves an existing entry alone: where a folder is in the list and has a marker
        // too, the list's UUID wins.
        if (auto marker = platform::readFile(folder + "/" + markerName, 256))
            m_inFlight.emplace(nameOf(folder), std::string(marker->begin(), marker->end()));
    }
    // Returning here leaves the list on disk as it was, so a later run can try the same folders
    // again.
    if (!resume()) return;
    std::vector<std::string> batch;
    for (const auto& folder : m_folders) {
        std::error_code error;
        // A folder still in flight after resume() already has its document and waits for a later
        // run to place its files; taking it up here would make a second document.
        if (m_inFlight.count(nameOf(folder)) || !fs::exists(folder, error)) continue;
        if (fs::is_directory(folder, error) && fs::is_empty(folder, error)) {
            // All that an interrupted removal has left.
            fs::remove(folder, error);
            continue;
        }
        batch.push_back(folder);
        if (batch.size() < batchSize) continue;
        if (!migrateBatch(batch)) break;
        batch.clear();
    }
    if (!batch.empty()) migrateBatch(batch);
    // Entries dropped since the last write are gone only from memory until this call brings the
    // file on disk into line.
    writeInFlight();
    if (m_changed) DocumentStore::commitMOC(DocumentStore::localInstance()->threadManagedObjectContext());
}

bool LegacyFolderMigration::resume() {
    if (m_inFlight.empty()) return true;
    auto store = DocumentStore::localInstance();
    auto context = store->threadManagedObjectContext();
    std::vector<Migrating> found;
    for (auto entry = m_inFlight.begin(); entry != m_inFlight.end();) {
        std::string folder = m_documents + "/" + entry->first;
        std::error_code error;
        // An unchanged failure count is what lets a null document be read as one that was never
        // saved. Without the comparison, a failed read would drop the entry and the folder would
        // be migrated a second time.
        std::uint64_t failures = context->fetchFailureCount();
        auto document = fs::exists(folder, error) ? store->documentForUUID(entry->second) : nullptr;
        if (context->fetchFailureCount() != failures) {
            KES_LOG("Migration of %@ waits: the database could not be read", folder);
            return false;
        }
        if (document) {
            KES_LOG("Resuming migration of %@ into document %@", folder, entry->second);
            found.push_back({ folder, document });
            ++entry;
            continue;
        }
        // Its commit never happened, so no file has moved: the folder is as it was before.
        if (fs::exists(folder, error)) KES_LOG("Migration of %@ starts again", folder);
        fs::remove(folder + "/" + markerName, error);
        // erase() gives back the next entry, which is why the loop has no increment of its own.
        // Entries whose folder is gone leave the list here too.
        entry = m_inFlight.erase(entry);
    }
    if (found.empty()) return true;
    // The interrupted run may have committed without reaching its checkpoint, so that step is
    // repeated before any file leaves its folder.
    if (!commitsInStoreFile()) return false;
    complete(found);
    return true;
}

bool LegacyFolderMigration::migrateBatch(const std::vector<std::string>& folders) {
    auto context = DocumentStore::localInstance()->threadManagedObjectContext();
    std::vector<Migrating> made;
    for (const auto& folder : folders) {
        auto list = LegacyPagesList::read(folder);
        // An unreadable folder is skipped and does not fail the batch: it gets no entry and stays
        // on disk untouched.
        if (!list) {
            KES_LOG("Unable to read pages.plist at %@", folder + "/pages.plist");
            continue;
        }
        // makeRecords() creates a first page whatever the list holds, so a list without usable
        // entries has to stop here, or it would become a document whose page has no source.
        if (list->declaredPageCount <= 0 || list->pages.empty()) {
            KES_LOG("Document has no pages");
            continue;
        }
        auto document = makeRecords(*list);
        if (!document) {
            // The batch shares one context, so the rollback also discards the records of folders
            // handled before this one. Their entries go with them, since they name documents that
            // will not exist.
            DocumentStore::rollbackMOC(context);
            for (const auto& migrating : made) m_inFlight.erase(nameOf(migrating.folder));
            return false;
        }
        made.push_back({ folder, document });
        m_inFlight[nameOf(folder)] = document->documentUUID();
    }
    if (made.empty()) return true;
    // Undoes a batch that is not committed yet. Records and entries go together, so that
    // m_inFlight names no document that was never saved.
    auto forget = [&](const char* why) {
        DocumentStore::rollbackMOC(context);
        for (const auto& migrating : made) {
            KES_LOG("Migration of %@ %@", migrating.folder, why);
            m_inFlight.erase(nameOf(migrating.folder));
        }
        return false;
    };
    // The list must be on disk before the commit. A crash between the two leaves names without
    // documents, which resume() drops; the other order could leave documents that nothing ties to
    // their folders.
    if (!writeInFlight()) return forget("waits: the folder cannot be written");
    if (!DocumentStore::commitMOC(context, true))
        return forget("was not saved; the folder stays for the next launch");
    m_changed = true;
    // The records are saved by now, so a failed checkpoint rolls nothing back: the entries stay
    // listed and no file has moved.
    if (!commitsInStoreFile()) return false;
    complete(made);
    return true;
}

// The store makes the document along with its first page, so entry 0 reuses that page and only the
// later entries create one. Nothing is committed here: on a null result the caller must roll back,
// as part of the records may already be in the context.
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
            page = store->createNewPageForDocument(document);
            if (!page) return nullptr;
        }
        page->setStateIsReady(true);
        page->setStateIsInCloud(false);
        page->setSelectedOcrLanguage("");
        page->setSelectedUploadMode(0);
        // placeFiles() pairs the i-th sorted page with the i-th entry of the list, so the numbers
        // must follow the list's order. If entry "2" is missing, entries "1" and "3" become pages
        // 0 and 1.
        page->setPageNumber(static_cast<std::int64_t>(i));
        // Dividing by 25.4 turns millimetres into inches: a width of 210 becomes about 8.27.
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

LegacyFolderMigration::Placement LegacyFolderMigration::placeFiles(const std::string& folder,
                                                                   const LegacyPagesList& list,
                                                                   const Document& document) {
    Placement placement = Placement::Done;
    auto pages = document.sortedPages();
    for (size_t i = 0; i < list.pages.size(); ++i) {
        const auto& legacy = list.pages[i];
        auto page = i < pages.size() ? pages[i] : nullptr;
        // An entry without a page record has nowhere to put its files, so the folder must stay.
        if (!page) return Placement::Retry;
        bool failed = moveLegacyFile(folder, legacy.thumbPath, page->thumbnailFileURL()) == Move::Failed;
        Move image = moveLegacyFile(folder, legacy.imagePath, page->processedFileURL());
        // An image moved by an interrupted run is there already.
        bool placed = image == Move::Moved || (image == Move::Absent && exists(page->processedFileURL()));
        failed = failed || image == Move::Failed;
        // The move stands first in the || so that it is carried out even when an earlier file of
        // this page has failed.
        if (legacy.ocrPath)
            failed = moveLegacyFile(folder, legacy.ocrPath, page->ocrDataURL()) == Move::Failed || failed;
        if (placed) {
            removeLegacyFile(folder, legacy.hqScannedImage);
        } else {
            // The scan takes the place of a missing image under the image's new name, so a later
            // run finds a file there and counts the page as placed.
            Move scanned = moveLegacyFile(folder, legacy.hqScannedImage, page->processedFileURL());
            failed = failed || scanned == Move::Failed;
            if (scanned == Move::Absent && placement == Placement::Done) placement = Placement::ImagesMissing;
        }
        removeLegacyFile(folder, legacy.originalImage);
        // Retry outranks ImagesMissing, whichever page set it: a move that failed may succeed
        // later, so the folder must keep its name and its entry.
        if (failed) placement = Placement::Retry;
    }
    return placement;
}

void LegacyFolderMigration::complete(const std::vector<Migrating>& folders) {
    // Placing files and letting go of folders are separate passes, so that one sync between them
    // covers the moves of the whole batch.
    std::vector<Placement> placements;
    for (const auto& migrating : folders) {
        // Without its list the folder was already being removed, every file having been placed.
        auto list = LegacyPagesList::read(migrating.folder);
        placements.push_back(list ? placeFiles(migrating.folder, *list, *migrating.document)
                                  : Placement::Done);
    }
    // A folder that goes takes the only other copy of its files: their new names must outlive it.
    platform::syncFolder(m_documents);
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i].folder;
        switch (placements[i]) {
            case Placement::Done:
                removeFolder(folder);
                break;
            case Placement::Retry:
                KES_LOG("Migration of %@ could not move every file; it is finished at the next launch",
                        folder);
                // continue passes over the erase below, so the entry stays in flight and a later
                // resume() takes the folder up again.
                continue;
            case Placement::ImagesMissing: {
                // What is left may be the only copy of a page: keep it, under a name no launch takes up
                // again.
                fs::path kept = fs::path(folder).parent_path() / ("migration-failed-" + nameOf(folder));
                std::error_code error;
                fs::rename(folder, kept, error);
                KES_LOG("Migration could not place every page image; keeping %@", kept.string());
                break;
            }
        }
        m_inFlight.erase(nameOf(folder));
    }
    m_changed = true;
}

bool LegacyFolderMigration::writeInFlight() {
    std::string path = m_documents + "/" + inFlightListName;
    if (m_inFlight.empty()) {
        if (!platform::fileExists(path)) return true;
        // The folders' removals are on disk before the list that would bring them back is gone.
        platform::syncFolder(m_documents);
        std::error_code error;
        return fs::remove(path, error);
    }
    platform::Dictionary list;
    for (const auto& [name, uuid] : m_inFlight) list[name] = uuid;
    // migrateBatch() commits on the strength of this result, so it is true only once the folder
    // holding the new list is synced as well.
    return platform::PropertyList::write(platform::Value(std::move(list)), path) &&
           platform::syncFolder(m_documents);
}

// Despite its name this does work: it runs the checkpoint that brings the commits into the
// database file. Callers must move no file when it gives false.
bool LegacyFolderMigration::commitsInStoreFile() {
    platform::StoreError error;
    if (DocumentStore::localInstance()->persistentStoreCoordinator()->checkpointStore(&error)) return true;
    KES_LOG("Migration waits: its records are not yet in the database file itself (%@)", error.reason);
    return false;
}

void LegacyFolderMigration::removeFolder(const std::string& folder) {
    std::error_code error;
    // The list goes first, so that an interrupted removal is known as a folder whose files are placed.
    fs::remove(folder + "/pages.plist", error);
    fs::remove_all(folder, error);
}

}  // namespace folivan
