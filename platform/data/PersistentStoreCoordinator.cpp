#include "platform/data/PersistentStoreCoordinator.h"

#include <unistd.h>

#include <algorithm>

#include "platform/data/SqliteConnection.h"
#include "platform/data/StoreSchema.h"
#include "platform/data/UbiquitousContentImporter.h"
#include "platform/data/UbiquitousStore.h"
#include "platform/foundation/FileUtilities.h"

namespace platform {
namespace {

struct InjectedFailures {
    std::mutex mutex;
    int count{ 0 };
    int code{ 0 };
};

InjectedFailures& injectedFailures() {
    static auto* failures = new InjectedFailures;
    return *failures;
}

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
    if (auto code = options.isUbiquitous() ? takeInjectedFailure() : std::nullopt) {
        if (error)
            *error = StoreError{
                static_cast<StoreErrorCode>(*code), "The store addition was made to fail", path, {}
            };
        return false;
    }
    auto connection = SqliteConnection::open(path, true, error);
    if (!connection || !StoreSchema::prepare(*connection, *m_model, options, error)) return false;
    if (options.isUbiquitous()) {
        if (!attachUbiquity(*connection, path, options, error)) return false;
    } else {
        // Records inserted before the store came keep their keys.
        m_lastPrimaryKey =
            std::max(m_lastPrimaryKey.load(), StoreSchema::largestPrimaryKey(*connection, *m_model));
    }
    m_storePath = path;
    return true;
}

bool PersistentStoreCoordinator::attachUbiquity(SqliteConnection& connection, const std::string& path,
                                                const StoreOptions& options, StoreError* error) {
    std::shared_ptr<UbiquitousStore> ubiquity = UbiquitousStore::attach(connection, m_model, options, error);
    if (!ubiquity) return false;
    std::int64_t largest =
        StoreSchema::largestPrimaryKey(connection, *m_model, ubiquity->firstKey(), ubiquity->lastKey());
    m_lastPrimaryKey = std::max({ m_lastPrimaryKey.load(), ubiquity->firstKey(), largest });
    m_ubiquity = ubiquity;
    m_importer = std::make_unique<UbiquitousContentImporter>(weak_from_this(), ubiquity, path);
    m_importer->start();
    return true;
}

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

bool PersistentStoreCoordinator::hasPersistentStore() const {
    std::lock_guard guard(m_mutex);
    return m_storePath.has_value();
}

std::optional<std::string> PersistentStoreCoordinator::storePath() const {
    std::lock_guard guard(m_mutex);
    return m_storePath;
}

std::shared_ptr<UbiquitousStore> PersistentStoreCoordinator::ubiquitousStore() const {
    std::lock_guard guard(m_mutex);
    return m_ubiquity;
}

bool PersistentStoreCoordinator::removeStoreFiles(const std::string& path) {
    for (const char* suffix : { "-wal", "-shm", "-journal", "" }) ::unlink((path + suffix).c_str());
    return !fileExists(path);
}

void PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(int count, int code) {
    auto& failures = injectedFailures();
    std::lock_guard guard(failures.mutex);
    failures.count = count;
    failures.code = code;
}

}  // namespace platform
