#include "storage/Document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <numeric>

#include "core/Log.h"
#include "core/ThreadManager.h"
#include "platform/data/ObjectContext.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/StableSort.h"
#include "platform/foundation/Strings.h"
#include "storage/DocumentStore.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"

namespace folivan {

using platform::AttributeType;

std::shared_ptr<platform::EntityDescription> Document::makeEntityDescription() {
    auto entity = platform::EntityDescription::forRecordClass<Document>(entityName);
    entity->addAttribute("documentUUID", AttributeType::String, { .indexed = true });
    entity->addAttribute("documentName", AttributeType::String);
    entity->addAttribute("categoryUUID", AttributeType::String, { .indexed = true });
    entity->addAttribute("creatorDeviceId", AttributeType::String);
    entity->addAttribute("creatorDeviceName", AttributeType::String);
    entity->addAttribute("documentNumber", AttributeType::Integer64);
    entity->addAttribute("lastModified", AttributeType::Integer64);
    entity->addAttribute("stateIsReady", AttributeType::Boolean);
    entity->addAttribute("uploadTargets", AttributeType::Transformable);
    entity->addToManyRelationship("pages", "Page", "document");
    return entity;
}

std::optional<std::vector<std::shared_ptr<UploadTarget>>> Document::uploadTargets() const {
    const platform::Data* archive = value("uploadTargets").data();
    if (!archive) return std::nullopt;
    return platform::KeyedUnarchiver::unarchiveArray<UploadTarget>(*archive);
}

void Document::setUploadTargets(const std::optional<std::vector<std::shared_ptr<UploadTarget>>>& targets) {
    setValue("uploadTargets",
             targets ? platform::Value(platform::KeyedArchiver::archivedData(*targets)) : platform::Value());
}

std::vector<std::shared_ptr<Page>> Document::pages() const {
    auto objects = relatedObjects("pages");
    std::vector<std::shared_ptr<Page>> pages;
    pages.reserve(objects.size());
    for (auto& object : objects) {
        if (auto page = std::dynamic_pointer_cast<Page>(std::move(object))) pages.push_back(std::move(page));
    }
    return pages;
}

bool Document::deleteDocument() {
    if (auto context = this->context()) context->deleteObject(shared_from_this());
    return true;
}

void Document::prepareForDeletion() {
    // Without a store the pages are only left without a document; store maintenance removes them later.
    if (!m_store) return;
    for (const auto& page : pages()) {
        page->setStore(m_store);
        page->setDocument(nullptr);
        page->deletePage();
    }
}

namespace {

bool sameDestination(const UploadTarget& a, const UploadTarget& b) {
    auto pathA = a.firstPath(), pathB = b.firstPath();
    return pathA && pathB && a.name() == b.name() && *pathA == *pathB;
}

std::vector<std::shared_ptr<UploadTarget>> copies(
    const std::optional<std::vector<std::shared_ptr<UploadTarget>>>& list) {
    std::vector<std::shared_ptr<UploadTarget>> result;
    if (list) {
        for (const auto& target : *list) result.push_back(target->copy());
    }
    return result;
}

// The Unicode pattern "YYYY-MM-dd-hh-mm-ss" in local time: week-based year (weeks from Sunday, the week
// holding 1 January is the year's first) and the 12-hour clock without a morning or afternoon mark.
std::string formatExportDate(std::int64_t secondsSince1970) {
    std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&time, &local);
    int weekYear = local.tm_year + 1900;
    if (local.tm_mon == 11 && local.tm_mday + (6 - local.tm_wday) > 31) ++weekYear;
    int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", weekYear, local.tm_mon + 1,
                  local.tm_mday, hour, local.tm_min, local.tm_sec);
    return text;
}

std::string caseFolded(const std::string& text) {
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

std::mutex& queuedTestMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

Document::QueuedTest& installedQueuedTest() {
    static auto* test = new Document::QueuedTest;
    return *test;
}

Document::QueuedTest queuedTest() {
    std::lock_guard guard(queuedTestMutex());
    return installedQueuedTest();
}

}  // namespace

void Document::setQueuedTest(QueuedTest test) {
    std::lock_guard guard(queuedTestMutex());
    installedQueuedTest() = std::move(test);
}

std::optional<std::vector<std::shared_ptr<UploadTarget>>> Document::getUploadTargets() const {
    auto context = this->context();
    std::unique_lock<platform::ObjectContext> lock;
    if (context) lock = std::unique_lock(*context);
    return uploadTargets();
}

void Document::changeUploadTargets(
    const std::function<void(std::vector<std::shared_ptr<UploadTarget>>&)>& change) {
    auto context = this->context();
    if (!context) return;
    std::unique_lock<std::recursive_mutex> storeLock;
    if (m_store) storeLock = std::unique_lock(m_store->uploadTargetsLock());
    std::lock_guard lock(*context);
    // What another thread saved meanwhile must be the starting point: save what is pending here, then
    // fetch the record anew, which brings in the stored list.
    if (hasChanges()) DocumentStore::commitMOC(context, true);
    context->fetch(
        { entityName, platform::Predicate::equals("documentUUID", platform::Value(documentUUID())), {} });
    auto list = copies(uploadTargets());
    change(list);
    setUploadTargets(list);
    DocumentStore::commitMOC(context, true);
}

void Document::uploadTo(const std::shared_ptr<UploadTarget>& target) {
    if (!target || !target->firstPath()) {
        platform::Console::write("WARNING: Document tried to upload to nil target");
        return;
    }
    if (auto test = queuedTest(); test && test(*target, documentUUID())) {
        KES_LOG("Upload target seems to already be in queue %@", target->description());
        return;
    }
    changeUploadTargets([&](std::vector<std::shared_ptr<UploadTarget>>& list) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const auto& t) { return sameDestination(*t, *target); });
        std::shared_ptr<UploadTarget> entry;
        if (found != list.end()) {
            entry = *found;
            KES_LOG("Reupload to %@", entry->name());
        } else {
            entry = target->copy();
            list.push_back(entry);
            KES_LOG("Add new upload target %@", entry->name());
        }
        entry->setIsUploaded(false);
        entry->setIsFailed(false);
        entry->setRecommendedIcon(1);
    });
}

void Document::markUploadDone(const std::shared_ptr<UploadTarget>& target, bool failed) {
    if (!target) {
        platform::Console::write("WARNING: Document tried to mark done nil target");
        return;
    }
    KES_LOG("Marking upload... [%@] [%@]", target->name(), target->firstPath().value_or(""));
    changeUploadTargets([&](std::vector<std::shared_ptr<UploadTarget>>& list) {
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const auto& t) { return sameDestination(*t, *target); });
        if (found == list.end()) return;
        target->setIsUploaded(!failed);
        target->setIsFailed(failed);
        (*found)->setIsUploaded(!failed);
        (*found)->setIsFailed(failed);
        (*found)->setUploadPaths(target->uploadPaths());
        (*found)->setRecommendedIcon(failed ? 1 : 0);
        KES_LOG("Marked %@ target done", (*found)->name());
    });
}

void Document::reupload() {
    for (const auto& target : copies(getUploadTargets())) uploadTo(target);
}

std::string Document::sanitizeFileNameString(const std::string& text) {
    if (text.empty()) return text;
    static const std::u16string removed = u"/?%*|<>;:'\\\"";
    std::u16string cleaned;
    for (char16_t c : platform::utf16FromUtf8(text)) {
        if (platform::isControlOrLineBreak(c) || removed.find(c) != std::u16string::npos) continue;
        cleaned += c;
    }
    if (!cleaned.empty() && cleaned.front() == u'.') cleaned.erase(0, 1);
    return platform::utf8FromUtf16(cleaned);
}

std::string Document::exportName() const {
    auto context = this->context();
    std::unique_lock<platform::ObjectContext> lock;
    if (context) lock = std::unique_lock(*context);
    std::string name = sanitizeFileNameString(documentName());
    if (!name.empty()) return name;
    // A category unknown here is what maintenance files under Misc.
    auto category = PresetManager::instance().presetForCategoryUUID(categoryUUID());
    if (!category) category = PresetManager::instance().presetForCategoryUUID(MiscPreset::classUuid);
    return platform::format("%@-%@", category->title(), formatExportDate(lastModified()));
}

namespace {

// Runs the work on the "Document Update Thread" without waiting (at once when already there).
void onDocumentThread(std::function<void()> work) {
    auto thread = ThreadManager::documentThread();
    if (!thread || platform::Thread::current() == thread) {
        work();
        return;
    }
    thread->perform(std::move(work));
}

// The stored attributes a document carries into the other store.
const char* const copiedAttributes[] = { "categoryUUID", "creatorDeviceId", "creatorDeviceName",
                                         "documentUUID", "lastModified",    "documentName",
                                         "stateIsReady", "uploadTargets" };

std::mutex& moveStepMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::function<void()>& installedMoveStep() {
    static auto* hook = new std::function<void()>;
    return *hook;
}

// The move of the document to the target store; one that cannot be finished may turn back once, to the
// store that holds the rest of the document.
bool moveBetweenStores(const std::shared_ptr<DocumentStore>& target, const std::string& uuid,
                       bool mayTurnBack);

// The document is wholly in the target store already (a move that was cut short after its last page):
// what is left of it in the source goes, and the move's record with it.
bool finishMove(const std::shared_ptr<Document>& copy, const std::shared_ptr<Document>& source) {
    const std::string uuid = copy->documentUUID();
    if (!DocumentStore::isMoveUnderWay(uuid)) {
        platform::Console::write("Refusing to move document, already in correct store.");
        return true;
    }
    if (source) {
        source->deleteDocument();
        if (!source->commitSilent()) return false;
    }
    if (!DocumentStore::setMoveUnderWay(uuid, std::nullopt)) return false;
    KES_LOG("  - done");
    copy->commit();
    return true;
}

// Takes the pages that reached the target back to the source, after a page that could not move there.
// Once only: a document that can move neither way stays recorded as under way, for a later launch.
void turnBack(const std::shared_ptr<DocumentStore>& source, const std::string& uuid, bool mayTurnBack) {
    if (!mayTurnBack) return;
    KES_LOG("  - moving the pages already moved back");
    moveBetweenStores(source, uuid, false);
}

bool moveBetweenStores(const std::shared_ptr<DocumentStore>& target, const std::string& uuid,
                       bool mayTurnBack) {
    if (!target || (target->isCloud() && !DocumentStore::isCloudReady())) {
        platform::Console::write("iCloud is not ready, refusing to move.");
        return false;
    }
    auto sourceStore = DocumentStore::storeInstanceForCloud(!target->isCloud());
    auto source = sourceStore ? sourceStore->documentForUUID(uuid) : nullptr;
    auto copy = target->documentForUUID(uuid);
    // Pages whose records reached the target before a move back was cut short may have files left behind.
    if (copy && sourceStore) {
        for (const auto& page : copy->sortedPages()) page->takeFilesFrom(*sourceStore);
    }
    if (!source || source->pages().empty()) return copy && finishMove(copy, source);
    auto pages = source->sortedPages();
    for (const auto& page : pages) {
        if (page->canMoveToStore(*target)) continue;
        KES_LOG("  - page %@ cannot move to the other store yet", page->pageUUID());
        // Refused whole: the pages still in the source take back what files went ahead, and those in the
        // target come back.
        for (const auto& each : pages) each->takeFilesFrom(*target);
        if (copy && !copy->pages().empty()) {
            turnBack(sourceStore, uuid, mayTurnBack);
        } else if (DocumentStore::isMoveUnderWay(uuid)) {
            DocumentStore::setMoveUnderWay(uuid, std::nullopt);
        }
        return false;
    }
    KES_LOG("moving document %@ to %@ storage", uuid, std::string(target->isCloud() ? "cloud" : "local"));
    if (!DocumentStore::setMoveUnderWay(uuid, target->isCloud())) return false;
    Document::afterMoveStep();
    KES_LOG("  - copying document record");
    // The source's context is kept apart from the record: deleting its last page deletes it.
    auto sourceContext = source->context();
    if (!copy) copy = target->threadManagedObjectContext()->insert<Document>(Document::entityName);
    if (!copy) return false;
    auto copyContext = copy->context();
    copy->setStore(target);
    copy->setDocumentNumber(9223372036854775806LL);
    for (const char* name : copiedAttributes) copy->setValue(name, source->value(name));
    // The copy is saved with its first page, so that no installation ever sees it empty.
    KES_LOG("  - copying page records");
    for (const auto& page : pages) {
        if (page->moveToDocument(copy)) continue;
        DocumentStore::commitMOC(sourceContext, true);
        if (!copy->pages().empty()) {
            DocumentStore::commitMOC(copyContext, true);
            turnBack(sourceStore, uuid, mayTurnBack);
            return false;
        }
        // Nothing of it reached the target: the document is whole where it was.
        copyContext->deleteObject(copy);
        DocumentStore::commitMOC(copyContext, true);
        DocumentStore::setMoveUnderWay(uuid, std::nullopt);
        return false;
    }
    // The last page's deletion took the source document with it; what could not be saved stays recorded
    // as under way, for the next move or launch to finish.
    bool saved = copy->commitSilent() && DocumentStore::commitMOC(sourceContext, true);
    auto remaining = sourceStore->documentForUUID(uuid);
    if (remaining && !remaining->pages().empty()) {
        KES_LOG("  - not deleting original document");
        saved = false;
    } else if (remaining) {
        KES_LOG("  - deleting original document from %d", sourceStore->isCloud() ? 1 : 0);
        remaining->deleteDocument();
        saved = remaining->commitSilent() && saved;
    }
    if (!saved) {
        copy->commit();
        return false;
    }
    Document::afterMoveStep();
    if (!DocumentStore::setMoveUnderWay(uuid, std::nullopt)) return false;
    KES_LOG("  - done");
    copy->commit();
    return true;
}

}  // namespace

bool Document::moveToLocal() {
    std::string uuid = documentUUID();
    onDocumentThread([uuid] { moveToStoreInt(DocumentStore::localInstance(), uuid); });
    return true;
}

bool Document::moveToCloud() {
    if (!DocumentStore::isCloudReady()) return false;
    std::string uuid = documentUUID();
    onDocumentThread([uuid] { moveToStoreInt(DocumentStore::cloudInstance(), uuid); });
    return true;
}

bool Document::moveToStoreInt(const std::shared_ptr<DocumentStore>& target, const std::string& uuid) {
    return moveBetweenStores(target, uuid, true);
}

void Document::resumeMovesUnderWay() {
    auto moves = DocumentStore::movesUnderWay();
    auto thread = ThreadManager::documentThread();
    if (moves.empty() || !thread || !DocumentStore::isCloudReady() ||
        !DocumentStore::localInstance()->isReady())
        return;
    for (const auto& [uuid, toCloud] : moves) {
        KES_LOG("Finishing the move of document %@ to %@ storage", uuid,
                std::string(toCloud ? "cloud" : "local"));
        thread->perform(
            [uuid, toCloud] { moveToStoreInt(DocumentStore::storeInstanceForCloud(toCloud), uuid); });
    }
}

void Document::setAfterMoveStep(std::function<void()> hook) {
    std::lock_guard guard(moveStepMutex());
    installedMoveStep() = std::move(hook);
}

void Document::afterMoveStep() {
    std::function<void()> hook;
    {
        std::lock_guard guard(moveStepMutex());
        hook = installedMoveStep();
    }
    if (hook) hook();
}

void Document::appendSrcDocument(const std::string& sourceUUID) {
    std::string documentUUID = this->documentUUID();
    onDocumentThread([documentUUID, sourceUUID] { appendSrcDocumentInt(documentUUID, sourceUUID); });
}

void Document::appendSrcDocumentInt(const std::string& documentUUID, const std::string& sourceUUID) {
    auto document = DocumentStore::documentForUUIDInAnyStore(documentUUID);
    auto source = DocumentStore::documentForUUIDInAnyStore(sourceUUID);
    if (!document || !source || document == source) return;
    for (const auto& page : source->sortedPages()) page->moveToDocument(document);
    auto remaining = source->store() ? source->store()->documentForUUID(sourceUUID) : source;
    if (remaining && remaining->pages().empty()) {
        remaining->deleteDocument();
        remaining->commitSilent();
    }
    document->commit();
}

std::vector<std::shared_ptr<Page>> Document::sortedPages() const {
    // A library rebuild sorts the pages of every document: each page's number is read once, and pages read
    // in order, as most are, are not moved.
    auto list = pages();
    std::vector<std::int64_t> numbers;
    numbers.reserve(list.size());
    for (const auto& page : list) {
        if (page->store() != m_store) page->setStore(m_store);
        numbers.push_back(page->pageNumber());
    }
    auto before = [](std::int64_t a, std::int64_t b) { return Page::compareNumbers(a, b) < 0; };
    if (std::is_sorted(numbers.begin(), numbers.end(), before)) return list;
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return before(numbers[a], numbers[b]); });
    std::vector<std::shared_ptr<Page>> sorted;
    sorted.reserve(list.size());
    for (size_t index : order) sorted.push_back(std::move(list[index]));
    return sorted;
}

namespace {

// What the orders compare, read from the record once: the folded name only for the order by name.
struct OrderKey {
    std::string name;
    std::int64_t lastModified;
};

OrderKey orderKey(const Document& document, bool byName) {
    return { byName ? caseFolded(document.documentName()) : std::string(), document.lastModified() };
}

int compareKeys(const OrderKey& a, const OrderKey& b) {
    if (a.name.empty() != b.name.empty()) return a.name.empty() ? 1 : -1;
    if (int order = a.name.compare(b.name); order != 0) return order < 0 ? -1 : 1;
    if (a.lastModified == b.lastModified) return 0;
    return a.lastModified > b.lastModified ? -1 : 1;
}

}  // namespace

int Document::compare(const Document& other) const {
    return compareKeys(orderKey(*this, false), orderKey(other, false));
}

int Document::compareName(const Document& other) const {
    return compareKeys(orderKey(*this, true), orderKey(other, true));
}

void Document::sortList(std::vector<std::shared_ptr<Document>>& documents, bool byName) {
    std::vector<std::pair<OrderKey, std::shared_ptr<Document>>> keyed;
    keyed.reserve(documents.size());
    for (auto& document : documents) {
        auto key = orderKey(*document, byName);
        keyed.emplace_back(std::move(key), std::move(document));
    }
    platform::stableSort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return compareKeys(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) documents[i] = std::move(keyed[i].second);
}

bool Document::commit() { return DocumentStore::commitMOC(context()); }
bool Document::commitSilent() { return DocumentStore::commitMOC(context(), true); }

}  // namespace folivan
