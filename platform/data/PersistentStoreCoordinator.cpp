/*
 * Ties a coordinator to one SQLite store file and looks after that file: adding and removing it,
 * its metadata, checkpoints, copies and comparisons. An addition opens and checks the file,
 * prepares its schema, raises the primary key counter past the stored keys and, for a ubiquitous
 * store, starts an importer; the store path is recorded last. m_mutex guards the path, the
 * ubiquity and the importer. Checkpoint and metadata calls take a copy of the path under that
 * lock, then work on a short-lived connection outside it, and fail or answer empty when no store
 * is attached.
 */
#include "platform/data/PersistentStoreCoordinator.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreSchema.h"
#include "platform/data/UbiquitousContentImporter.h"
#include "platform/data/UbiquitousStore.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {
namespace {

// Shared by the whole process, not kept per coordinator: how many coming ubiquitous additions
// fail, and with which error code. Both numbers are read and written under the mutex.
struct InjectedFailures {
    std::mutex mutex;
    int count{ 0 };
    int code{ 0 };
};

InjectedFailures& injectedFailures() {
    // Allocated once and never freed, so it stays usable by threads that still run while static
    // objects are destroyed at exit.
    static auto* failures = new InjectedFailures;
    return *failures;
}

constexpr const char* journalSuffixes[] = { "-wal", "-shm", "-journal" };

// Same kind, and the same bytes, or for folders the same entries with the same contents.
bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status does not follow links, so a link counts as neither file nor folder and
    // compares as different below, even with an identical link.
    auto kind = fs::symlink_status(a, error).type();
    if (kind != fs::symlink_status(b, error).type()) return false;
    if (kind == fs::file_type::not_found) return true;
    if (kind == fs::file_type::regular) {
        // Sizes are compared first, so files of different length are told apart without reading
        // either into memory.
        if (fs::file_size(a, error) != fs::file_size(b, error)) return false;
        auto bytesA = readFile(a.string());
        auto bytesB = readFile(b.string());
        return bytesA && bytesB && *bytesA == *bytesB;
    }
    if (kind != fs::file_type::directory) return false;
    std::vector<std::string> namesA, namesB;
    for (const auto& entry : fs::directory_iterator(a, error)) namesA.push_back(entry.path().filename());
    for (const auto& entry : fs::directory_iterator(b, error)) namesB.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before the lists are
    // compared.
    std::sort(namesA.begin(), namesA.end());
    std::sort(namesB.begin(), namesB.end());
    if (namesA != namesB) return false;
    return std::all_of(namesA.begin(), namesA.end(),
                       [&](const std::string& name) { return sameContents(a / name, b / name); });
}

// Uses up one requested failure. After a request for 2, two calls return the code and the third
// returns nothing.
std::optional<int> takeInjectedFailure() {
    auto& failures = injectedFailures();
    std::lock_guard guard(failures.mutex);
    if (failures.count <= 0) return std::nullopt;
    --failures.count;
    return failures.code;
}

}  // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : m_model(std::move(model)) {}

// The importer goes before the ubiquity it applies logs to.
PersistentStoreCoordinator::~PersistentStoreCoordinator() { m_importer.reset(); }

bool PersistentStoreCoordinator::addPersistentStore(const std::string& path, const StoreOptions& options,
                                                    StoreError* error) {
    std::lock_guard guard(m_mutex);
    if (m_storePath) {
        if (error)
            *error = StoreError{
                StoreErrorCode::StoreAlreadyAdded, "The coordinator already has a store", path, {}
            };
        return false;
    }
    // The counter is consulted for ubiquitous stores only, so adding a local store never uses up a
    // requested failure.
    if (auto code = options.isUbiquitous() ? takeInjectedFailure() : std::nullopt) {
        if (error)
            *error = StoreError{
                static_cast<StoreErrorCode>(*code), "The store addition was made to fail", path, {}
            };
        return false;
    }
    std::error_code ignored;
    // A path where nothing exists yet answers false here and goes on to the open.
    if (std::filesystem::is_directory(path, ignored)) {
        if (error)
            *error =
                StoreError{ StoreErrorCode::Damaged, "A folder stands in the store file's place", path, {} };
        return false;
    }
    auto connection = SqliteConnection::open(path, true, error);
    // Checked before anything is written, so a damaged file stays as it was found.
    if (!connection || !connection->checkIntegrity(error) ||
        !StoreSchema::prepare(*connection, *m_model, options, error))
        return false;
    // Either branch only ever raises the key counter: at 7 with a largest stored key of 40 it
    // becomes 40, while at 50 it stays 50.
    if (options.isUbiquitous()) {
        if (!attachUbiquity(*connection, path, options, error)) return false;
    } else {
        // Records inserted before the store came keep their keys.
        m_lastPrimaryKey =
            std::max(m_lastPrimaryKey.load(), StoreSchema::largestPrimaryKey(*connection, *m_model));
    }
    // Set only once every step has succeeded, since a recorded path is what makes the coordinator
    // report a store and refuse another.
    m_storePath = path;
    return true;
}

// Runs with m_mutex already held by addPersistentStore, so it must not call the accessors that
// lock it.
bool PersistentStoreCoordinator::attachUbiquity(SqliteConnection& connection, const std::string& path,
                                                const StoreOptions& options, StoreError* error) {
    std::shared_ptr<UbiquitousStore> ubiquity = UbiquitousStore::attach(connection, m_model, options, error);
    if (!ubiquity) return false;
    std::int64_t largest =
        StoreSchema::largestPrimaryKey(connection, *m_model, ubiquity->firstKey(), ubiquity->lastKey());
    // Including firstKey keeps the counter from starting below this store's key range. With a
    // counter of 3, a firstKey of 1000 and a largest key of 1005, it becomes 1005.
    m_lastPrimaryKey = std::max({ m_lastPrimaryKey.load(), ubiquity->firstKey(), largest });
    m_ubiquity = ubiquity;
    // The coordinator owns the importer, so it hands over a weak pointer to itself to avoid an
    // ownership cycle. This needs the coordinator to be held by a shared_ptr already; otherwise
    // the weak pointer is empty.
    m_importer = std::make_unique<UbiquitousContentImporter>(weak_from_this(), ubiquity, path);
    m_importer->start();
    return true;
}

// Detaches the store but leaves its files on disk. The key counter is not reset, so a store added
// later continues from it. Without a store this does nothing.
void PersistentStoreCoordinator::removePersistentStore() {
    std::unique_ptr<UbiquitousContentImporter> importer;
    {
        std::lock_guard guard(m_mutex);
        importer = std::move(m_importer);
        m_ubiquity.reset();
        m_storePath.reset();
    }
    // Stopped outside the lock: an import under way may be posting its notice.
    importer.reset();
}

bool PersistentStoreCoordinator::checkpointStore(StoreError* error) {
    auto path = storePath();
    if (!path) {
        if (error)
            *error = StoreError{ StoreErrorCode::NoPersistentStore, "The coordinator has no store", {}, {} };
        return false;
    }
    // A connection of its own: closing it is SQLite's own close, which keeps the other connections' locks.
    auto connection = SqliteConnection::open(*path, false, error);
    return connection && connection->checkpointIntoFile(error);
}

// Answers an empty dictionary when there is no store or it cannot be opened.
Dictionary PersistentStoreCoordinator::metadata() const {
    Dictionary found;
    auto path = storePath();
    auto connection = path ? SqliteConnection::open(*path, false, nullptr) : nullptr;
    SqliteStatement* statement =
        connection ? connection->prepare("SELECT key, value FROM " +
                                         SqliteConnection::quoted(StoreSchema::metadataTable))
                   : nullptr;
    while (statement && statement->step() == SqliteStatement::Step::Row) {
        auto key = statement->text(0);
        if (!key) continue;
        // Integers keep their type and other values are read as text; a row that yields no text is
        // left out.
        if (statement->isInteger(1)) {
            found[*key] = Value(static_cast<long long>(statement->integer(1)));
        } else if (auto text = statement->text(1)) {
            found[*key] = Value(*text);
        }
    }
    return found;
}

// A null value deletes the key; another value inserts it or replaces the one stored.
bool PersistentStoreCoordinator::setMetadata(const std::string& key, const Value& value, StoreError* error) {
    auto path = storePath();
    if (!path) {
        if (error)
            *error = StoreError{ StoreErrorCode::NoPersistentStore, "The coordinator has no store", {}, {} };
        return false;
    }
    // A connection of its own, as for a checkpoint: the contexts' connections stay as they are.
    auto connection = SqliteConnection::open(*path, false, error);
    if (!connection) return false;
    std::string table = SqliteConnection::quoted(StoreSchema::metadataTable);
    // The chain stops at the first step that fails, so commit is reached only after the statement
    // has succeeded.
    bool written =
        connection->begin() &&
        (value.isNull() ? connection->execute("DELETE FROM " + table + " WHERE key = ?", { Value(key) })
                        : connection->execute("INSERT INTO " + table +
                                                  " (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE "
                                                  "SET value = excluded.value",
                                              { Value(key), value })) &&
        connection->commit();
    if (!written) {
        // The error is taken before the rollback, because SQLite's error state describes the
        // connection's latest call.
        if (error)
            *error =
                connection->error(StoreErrorCode::SaveFailed, "The store's metadata could not be written");
        connection->rollback();
    }
    return written;
}

bool PersistentStoreCoordinator::hasPersistentStore() const {
    std::lock_guard guard(m_mutex);
    return m_storePath.has_value();
}

std::optional<std::string> PersistentStoreCoordinator::storePath() const {
    std::lock_guard guard(m_mutex);
    return m_storePath;
}

// Null without a ubiquitous store. A caller's pointer keeps the object alive even after the store
// is removed.
std::shared_ptr<UbiquitousStore> PersistentStoreCoordinator::ubiquitousStore() const {
    std::lock_guard guard(m_mutex);
    return m_ubiquity;
}

bool PersistentStoreCoordinator::removeStoreFiles(const std::string& path) {
    // The main file goes last, and its absence alone decides the answer, so a journal that was
    // never there does not count as a failure.
    for (const char* suffix : { "-wal", "-shm", "-journal", "" }) ::unlink((path + suffix).c_str());
    return !fileExists(path);
}

bool PersistentStoreCoordinator::copyStoreFiles(const std::string& path, const std::string& destination) {
    namespace fs = std::filesystem;
    std::error_code error;
    bool copied = fs::exists(path, error);
    // Recursive, so a folder standing at the store's path is copied with its contents. No
    // overwrite option is given, so an existing destination file is an error.
    if (copied) fs::copy(path, destination, fs::copy_options::recursive, error);
    copied = copied && !error;
    for (const char* suffix : journalSuffixes) {
        // A missing journal is skipped without failing the copy, but after one failure no further
        // file is copied.
        if (!copied || !fs::exists(path + suffix, error)) continue;
        fs::copy_file(path + suffix, destination + suffix, error);
        copied = !error;
    }
    if (!copied) {
        // Removes the main copy along with its journals, so that a partial set is not left to be
        // opened as a store.
        fs::remove_all(destination, error);
        for (const char* suffix : journalSuffixes) fs::remove(destination + suffix, error);
    }
    return copied;
}

bool PersistentStoreCoordinator::sameStoreFiles(const std::string& path, const std::string& other) {
    // Opening a store makes an empty journal where there was none: a missing and an empty one hold the
    // same pages.
    auto journal = [](const std::string& file) {
        return fileExists(file + "-wal") ? readFile(file + "-wal") : Data();
    };
    // The -shm file is not compared: it is an index that SQLite rebuilds from the write-ahead log.
    return sameContents(path, other) && journal(path) == journal(other);
}

// Replaces an earlier request instead of adding to it; a count of zero or less cancels what
// remains.
void PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(int count, int code) {
    auto& failures = injectedFailures();
    std::lock_guard guard(failures.mutex);
    failures.count = count;
    failures.code = code;
}

}  // namespace platform
