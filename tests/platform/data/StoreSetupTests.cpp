/*
 * Drives an object store kept in a SQLite file through its coordinator and contexts: opening,
 * saving, rolling back, migrating and refusing. The tests share one path in the sandbox folder,
 * and where a case needs a file in an unusual state they make it with raw SQL or by damaging
 * pages. Several save through one coordinator and look the records up through a second one, so the
 * result has to come from the file and not from objects still held in memory. Refusals are judged
 * by the code in StoreError and by what is left behind, such as pending changes or the untouched
 * file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/data/ObjectContext.h"
#include "tests/platform/data/TestModel.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using namespace platform;

class StoreSetupTest : public TestSandbox {
protected:
    std::string storePath() const { return m_root + "/store.sqlite"; }

    // Runs SQL on the file directly, as another program (or an older version) would.
    void runSql(const std::string& sql) {
        // sqlite3_open creates the file when there is none, so this also serves to make a database
        // that no coordinator has ever opened.
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &database), SQLITE_OK);
        char* message = nullptr;
        // A failed statement is only an EXPECT, so the function still goes on to free the message
        // and close the connection. The message stays null on success, which both the conditional
        // above the free and sqlite3_free itself accept.
        EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(database);
    }

    std::string queryText(const std::string& sql) { return runDatabaseSql(storePath(), sql); }
};

TEST_F(StoreSetupTest, CoordinatorWithoutStoreFindsNothingAndRefusesSaves) {
    // The coordinator has a model but no file. That is enough to insert an object, since insertion
    // needs only the entity's description; the lack of a store shows when the context is saved.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
    auto context = ObjectContext::make(coordinator);
    auto item = insertItem(*context, "kept");
    ASSERT_TRUE(item);

    StoreError error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code, StoreErrorCode::NoPersistentStore);
    // The refused save must not drop the pending insertion, or the record would be lost without
    // ever being written.
    EXPECT_TRUE(context->hasChanges());
    EXPECT_FALSE(coordinator->hasPersistentStore());

    // Without a coordinator there is no model either, so insertion gives null and a fetch gives an
    // empty list.
    auto noCoordinator = ObjectContext::make(nullptr);
    EXPECT_FALSE(noCoordinator->insertObject("Item"));
    EXPECT_TRUE(noCoordinator->fetch(itemsWhere()).empty());
}

TEST_F(StoreSetupTest, DamagedFilesAreRefusedAndLeftAsTheyWere) {
    // A sound store with a few items, as the damaged cases start from.
    auto soundStore = [&] {
        auto context = ObjectContext::make(openTestStore(storePath()));
        for (int i = 0; i < 20; ++i) insertItem(*context, "item " + std::to_string(i));
        ASSERT_TRUE(context->save());
    };
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        { "text",
          [&] {
              std::ofstream(storePath()) << "this is not a database, just text long enough for a header.";
          } },
        { "garbage",
          [&] {
              std::ofstream file(storePath(), std::ios::binary);
              // The formula gives the same bytes on every run, beginning 0, 138, 25, so the file
              // cannot start with SQLite's header text.
              for (int i = 0; i < 8192; ++i) file.put(static_cast<char>((i * 7919) % 251));
          } },
        { "truncated",
          [&] {
              soundStore();
              // The store uses a write-ahead log, so saved pages may still lie in the side file.
              // The checkpoint moves them into the main file first; the cut then removes real
              // content but keeps the header in the first 4096 bytes, and the file still looks
              // like a database at its start.
              checkpointDatabase(storePath());
              std::filesystem::resize_file(storePath(), 4096);
          } },
        { "emptied index page",
          [&] {
              soundStore();
              checkpointDatabase(storePath());
              // Only the root page of the index on name is emptied. The assertion after it makes
              // sure that the damage is one an integrity check can see, so the case cannot pass on
              // a sound file.
              emptyDatabasePage(storePath(), rootPageOf(storePath(), "Item_name"));
              ASSERT_FALSE(passesIntegrityCheck(storePath()));
          } },
        { "folder", [&] { std::filesystem::create_directories(storePath() + "/inside"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is needed because a case may leave a folder at this path. The side files go
        // as well, so that a log from one case never stands beside the database of the next.
        std::filesystem::remove_all(storePath());
        for (const char* suffix : { "-wal", "-shm" }) std::filesystem::remove(storePath() + suffix);
        c.make();
        std::string copy = m_root + "/before";
        std::filesystem::remove_all(copy);
        // The copy is taken after the damage and before the attempt to open, so the comparison at
        // the end shows whether the attempt itself altered anything.
        ASSERT_TRUE(PersistentStoreCoordinator::copyStoreFiles(storePath(), copy));

        auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
        StoreError error;
        // Migration is allowed here, yet it must not be tried on a damaged file.
        EXPECT_FALSE(coordinator->addPersistentStore(storePath(), StoreOptions{ true, true }, &error));
        EXPECT_EQ(error.code, StoreErrorCode::Damaged);
        EXPECT_NE(error.description().find("Code=10"), std::string::npos);
        EXPECT_EQ(error.userInfo()["path"], Value(storePath()));
        EXPECT_FALSE(coordinator->hasPersistentStore());
        EXPECT_TRUE(PersistentStoreCoordinator::sameStoreFiles(storePath(), copy));
    }
}

TEST_F(StoreSetupTest, ADatabaseOfAnotherKindOrAnUnwritableFolderIsRefusedWithItsOwnCode) {
    // This is a sound SQLite database, but it lacks what a store has, so it must be told apart
    // from a damaged one.
    runSql("CREATE TABLE contacts (name TEXT)");
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
    StoreError error;
    EXPECT_FALSE(coordinator->addPersistentStore(storePath(), StoreOptions{ true, true }, &error));
    EXPECT_EQ(error.code, StoreErrorCode::NotAStore);

    // The same coordinator is used again on purpose: the refusal before must have left it without
    // a store, or this would fail with StoreAlreadyAdded.
    EXPECT_FALSE(coordinator->addPersistentStore(m_root + "/no/such/folder/store.sqlite", {}, &error));
    EXPECT_EQ(error.code, StoreErrorCode::CannotOpen);
}

TEST_F(StoreSetupTest, AReadErrorIsCountedAndNeverReadsAsNoRows) {
    std::int64_t boxKey = 0;
    {
        auto context = ObjectContext::make(openTestStore(storePath()));
        auto box = context->insertObject("Box");
        // A key is fixed at insertion, before the save, and finds the same record later through
        // another coordinator.
        boxKey = box->primaryKey();
        for (int i = 0; i < 3; ++i) insertItem(*context, "item", box);
        ASSERT_TRUE(context->save());
    }
    // The store is opened before the damage, because a file with an emptied index page is refused
    // on opening. Emptying the index on owner breaks lookups by owner, while finding the box by
    // its key still works.
    auto coordinator = openTestStore(storePath());
    checkpointDatabase(storePath());
    emptyDatabasePage(storePath(), rootPageOf(storePath(), "Item_owner"));
    auto context = ObjectContext::make(coordinator);
    auto box = context->objectWithPrimaryKey("Box", boxKey);
    ASSERT_TRUE(box);
    EXPECT_EQ(context->fetchFailureCount(), 0u);
    // relatedObjects has no error argument here, so an empty result looks just like a box without
    // items. The failure count, going from 0 to 1, is what tells them apart.
    EXPECT_TRUE(box->relatedObjects("items").empty());
    EXPECT_EQ(context->fetchFailureCount(), 1u);
    StoreError error;
    EXPECT_TRUE(
        context->fetch(itemsWhere(Predicate::equals("owner", Value(static_cast<long long>(boxKey)))), &error)
            .empty());
    EXPECT_EQ(error.code, StoreErrorCode::FetchFailed);
    EXPECT_EQ(context->fetchFailureCount(), 2u);
    // A lookup that finds no row is no failure.
    EXPECT_FALSE(context->objectWithPrimaryKey("Box", boxKey + 1000));
    EXPECT_EQ(context->fetchFailureCount(), 2u);
}

TEST_F(StoreSetupTest, RollbackDiscardsInsertionsChangesAndDeletions) {
    auto context = ObjectContext::make(openTestStore(storePath()));
    auto box = context->insertObject("Box");
    auto kept = insertItem(*context, "kept", box);
    auto gone = insertItem(*context, "gone", box);
    ASSERT_TRUE(context->save());

    // One pending change of each kind is made on top of the saved state, so a single rollback has
    // to undo all three.
    kept->setValue("name", Value("renamed"));
    context->deleteObject(gone);
    auto added = insertItem(*context, "added", box);
    // The size is 2 before and after the rollback, but with different members: first kept and
    // added, afterwards kept and gone. The checks on the single objects are what show the
    // difference.
    EXPECT_EQ(box->relatedObjects("items").size(), 2u);
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(kept->stringValue("name"), "kept");
    EXPECT_FALSE(gone->isDeleted());
    EXPECT_FALSE(added->context());
    EXPECT_EQ(box->relatedObjects("items").size(), 2u);
    EXPECT_EQ(context->fetch(itemsWhere()).size(), 2u);
    // Nothing is pending after the rollback, so this save succeeds without changing the file, as
    // the count from a new coordinator confirms.
    EXPECT_TRUE(context->save());
    EXPECT_EQ(ObjectContext::make(openTestStore(storePath()))->fetch(itemsWhere()).size(), 2u);
}

TEST_F(StoreSetupTest, ASecondStoreIsRefused) {
    auto coordinator = openTestStore(storePath());
    StoreError error;
    EXPECT_FALSE(coordinator->addPersistentStore(m_root + "/other.sqlite", {}, &error));
    EXPECT_EQ(error.code, StoreErrorCode::StoreAlreadyAdded);
    // The refusal must leave the first store in place.
    EXPECT_EQ(coordinator->storePath(), storePath());
}

TEST_F(StoreSetupTest, NewStoreUsesWriteAheadLogAndRecordsTheModelVersion) {
    openTestStore(storePath());
    // Write-ahead logging is recorded in the database file itself, so it can be read back apart
    // from the coordinator that set it.
    EXPECT_EQ(queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryText("SELECT value FROM store_metadata WHERE key = 'model_version'"), "2");
}

TEST_F(StoreSetupTest, EveryAttributeTypeRoundTripsThroughReopening) {
    struct Case {
        const char* key;
        Value written;
        Value read;
    };
    // The integers sit at or near the ends of their widths: the lowest 16-bit value, the highest
    // 32-bit value and one below the highest 64-bit value. The name holds quotes and SQL that must
    // be stored as plain text. -0.125 is exact in binary, so comparing for equality is sound, and
    // the blob starts with a zero byte, which would empty it if it were handled as a C string.
    const std::vector<Case> cases = {
        { "name", Value("Grüße, \"quoted\" 'text'; DROP TABLE Item; --"),
          Value("Grüße, \"quoted\" 'text'; DROP TABLE Item; --") },
        { "count", Value(-32768), Value(-32768) },
        { "size", Value(2147483647), Value(2147483647) },
        { "big", Value(9223372036854775806LL), Value(9223372036854775806LL) },
        { "flag", Value(true), Value(true) },
        { "ratio", Value(-0.125), Value(-0.125) },
        { "blob", Value(Data{ 0, 1, 2, 255 }), Value(Data{ 0, 1, 2, 255 }) },
    };
    std::int64_t key = 0;
    {
        auto context = ObjectContext::make(openTestStore(storePath()));
        auto item = context->insertObject("Item");
        for (const auto& c : cases) item->setValue(c.key, c.written);
        key = item->primaryKey();
        ASSERT_TRUE(context->save());
    }
    auto context = ObjectContext::make(openTestStore(storePath()));
    auto item = context->objectWithPrimaryKey("Item", key);
    ASSERT_TRUE(item);
    for (const auto& c : cases) EXPECT_EQ(item->value(c.key), c.read) << c.key;
}

TEST_F(StoreSetupTest, ValuesAreConvertedToTheAttributeWidth) {
    auto context = ObjectContext::make(openTestStore(storePath()));
    auto item = context->insertObject("Item");
    // The value wraps to 16 bits: 70000 - 65536 = 4464. Any nonzero number makes a flag true,
    // while a number given to a string attribute becomes null instead of "12". The attributes left
    // unset, size and ratio, show their defaults.
    item->setValue("count", Value(70000));
    item->setValue("flag", Value(5));
    item->setValue("name", Value(12));
    EXPECT_EQ(item->integerValue("count"), static_cast<std::int16_t>(70000));
    EXPECT_EQ(item->value("flag"), Value(true));
    EXPECT_TRUE(item->value("name").isNull());
    EXPECT_EQ(item->value("size"), Value(7));
    EXPECT_EQ(item->value("ratio"), Value(0.5));
}

TEST_F(StoreSetupTest, AnOlderStoreGainsTheNewColumnsAndEntities) {
    std::int64_t key = 0;
    {
        auto context = ObjectContext::make(openTestStore(storePath(), 1));
        auto item = insertItem(*context, "old");
        item->setValue("big", Value(42));
        key = item->primaryKey();
        ASSERT_TRUE(context->save());
    }
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel(2));
    StoreError error;
    // With the second option off, an older store is refused instead of being changed, and it must
    // still open normally in the next step.
    EXPECT_FALSE(coordinator->addPersistentStore(storePath(), StoreOptions{ true, false }, &error));
    EXPECT_EQ(error.code, StoreErrorCode::MigrationRequired);

    coordinator = openTestStore(storePath(), 2);
    auto context = ObjectContext::make(coordinator);
    auto item = context->objectWithPrimaryKey("Item", key);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->stringValue("name"), "old");
    EXPECT_EQ(item->value("big"), Value(42));
    // The row was written before this column existed, so it reads as the attribute's default; blob
    // has no default and reads as empty.
    EXPECT_EQ(item->value("ratio"), Value(0.5));
    EXPECT_FALSE(item->dataValue("blob"));

    item->setValue("ratio", Value(2.0));
    auto label = context->insertObject("Label");
    label->setValue("text", Value("new entity"));
    ASSERT_TRUE(context->save());
    // Keys keep rising across the migration, even for a record of another entity.
    EXPECT_GT(label->primaryKey(), key);
    EXPECT_EQ(queryText("SELECT value FROM store_metadata WHERE key = 'model_version'"), "2");
}

TEST_F(StoreSetupTest, AFailedSaveWritesNothingAndKeepsTheChanges) {
    auto context = ObjectContext::make(openTestStore(storePath()));
    insertItem(*context, "first");
    ASSERT_TRUE(context->save());
    insertItem(*context, "second");
    auto box = context->insertObject("Box");
    // The table goes away behind the context's back, after the first save. Writing "second" could
    // succeed by itself, so only a save that is undone as a whole leaves a single item in the
    // file.
    runSql("DROP TABLE Box");

    StoreError error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code, StoreErrorCode::SaveFailed);
    EXPECT_FALSE(error.reason.empty());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(box->isInserted());

    // A new context on the same coordinator sees what is stored, without the pending insertions
    // that the first context still holds.
    auto other = ObjectContext::make(context->persistentStoreCoordinator());
    EXPECT_EQ(other->fetch(itemsWhere()).size(), 1u);
}

}  // namespace
}  // namespace folivan::testing
