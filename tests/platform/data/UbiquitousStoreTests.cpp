/*
 * Checks that several copies of a store, sharing one folder of transaction logs, come to hold the
 * same records. A save in one copy reaches the others as an import, which arrives on another
 * thread and is announced by a notification that the fixture collects under a mutex. Tests
 * therefore wait for a fetch result or an import count before they look at the outcome. Other
 * tests write logs by hand, with chosen peers and logical times, to fix the order in which
 * competing changes apply, or rebuild, refuse and fail copies on purpose.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/data/ObjectContext.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/data/TransactionLog.h"
#include "platform/data/UbiquitousStore.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/platform/data/TestModel.h"

namespace folivan::testing {
namespace {

using namespace platform;
using Changes = std::shared_ptr<const ObjectContextChanges>;
using Kind = TransactionLog::Kind;

// Copies of one ubiquitous content in one sandbox, each with a coordinator of its own, as installations
// sharing a container have; the imports they announce are kept.
class UbiquitousStoreTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        m_logs = m_root + "/container/TransactionLogs2";
        // Capture begins before any copy is opened, since messages about unreadable logs can
        // appear during the opening itself.
        ConsoleCapture::start();
        NotificationCenter::defaultCenter().addObserver(
            this, PersistentStoreDidImportUbiquitousContentChangesNotification, nullptr,
            [this](const Notification& notice) {
                // Imports are announced on a thread other than the test's, so the list is touched
                // only under the lock. The any_cast needs exactly the type named by Changes and
                // throws on any other.
                std::lock_guard guard(m_mutex);
                m_imports.push_back(
                    { notice.object, std::any_cast<Changes>(notice.payload), std::this_thread::get_id() });
            });
    }
    void TearDown() override {
        // The observer goes first, so nothing more is recorded while the copies are being closed.
        // The injected failures are static state and are set back to none, or they would reach
        // into the next test. The base class comes last, after the stores have been removed from
        // their coordinators.
        NotificationCenter::defaultCenter().removeObserver(this);
        for (const auto& copy : m_copies) copy->removePersistentStore();
        PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(0, 0);
        TestSandbox::TearDown();
    }

    // The content name and the log folder are what make an addition a ubiquitous one. Copies with
    // the same content name share records, while another name in the same folder must stay apart.
    StoreOptions options(const std::string& content = "content") const {
        return { true, true, content, m_logs };
    }
    std::string pathOf(const std::string& name) const { return m_root + "/" + name + ".sqlite"; }

    std::shared_ptr<PersistentStoreCoordinator> openCopy(const std::string& name,
                                                         StoreError* error = nullptr) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
        StoreError failure;
        // Passing an error means that the caller expects a refusal, so the test is not failed
        // here. Without one, a refusal counts as a test failure. Both give null, and only opened
        // copies join the list that TearDown closes.
        if (!coordinator->addPersistentStore(pathOf(name), options(), error ? error : &failure)) {
            if (!error) ADD_FAILURE() << failure.description();
            return nullptr;
        }
        m_copies.push_back(coordinator);
        return coordinator;
    }

    static std::shared_ptr<ManagedObject> itemNamed(ObjectContext& context, const std::string& name) {
        auto found = context.fetch(itemsWhere(Predicate::equals("name", Value(name))));
        // Null stands for "not there yet", which lets the waiting loops use this as their
        // condition.
        return found.empty() ? nullptr : found.front();
    }

    size_t importCount() {
        std::lock_guard guard(m_mutex);
        return m_imports.size();
    }

    struct Import {
        // Kept only to compare identity with a coordinator, never followed.
        const void* object;
        Changes changes;
        std::thread::id thread;
    };

    std::string m_logs;
    std::vector<std::shared_ptr<PersistentStoreCoordinator>> m_copies;
    std::mutex m_mutex;
    std::vector<Import> m_imports;
};

TEST_F(UbiquitousStoreTest, SavesOfOneCopyReachTheOtherWithTheirRelationships) {
    // Both copies are open before anything is saved, so the first save comes to the second copy as
    // an import and not as part of its building.
    auto a = openCopy("a");
    auto b = openCopy("b");
    auto inA = ObjectContext::make(a);
    auto inB = ObjectContext::make(b);
    auto box = inA->insertObject("Box");
    box->setValue("title", Value("shared"));
    auto item = insertItem(*inA, "first", box);
    item->setValue("blob", Value(Data{ 1, 2, 3 }));
    ASSERT_TRUE(inA->save());
    // Keys name records in every copy: each copy gives keys of its own range.
    EXPECT_GE(item->primaryKey(), a->ubiquitousStore()->firstKey());
    EXPECT_LE(item->primaryKey(), a->ubiquitousStore()->lastKey());
    EXPECT_NE(a->ubiquitousStore()->firstKey(), b->ubiquitousStore()->firstKey());

    ASSERT_TRUE(eventually([&] { return itemNamed(*inB, "first") != nullptr; }));
    auto there = itemNamed(*inB, "first");
    EXPECT_EQ(there->primaryKey(), item->primaryKey());
    EXPECT_EQ(there->relatedObject("owner")->stringValue("title"), "shared");
    EXPECT_EQ(there->dataValue("blob"), (Data{ 1, 2, 3 }));
    // The size was never set in the first copy, so its default has to be there in the second as
    // well.
    EXPECT_EQ(there->value("size"), Value(7));
    {
        std::lock_guard guard(m_mutex);
        ASSERT_EQ(m_imports.size(), 1u);
        EXPECT_EQ(m_imports[0].object, b.get());
        EXPECT_EQ(m_imports[0].changes->coordinator(), b);
        // The box and its item were saved together and arrive in one import, which is why there is
        // one notification with two insertions.
        EXPECT_EQ(m_imports[0].changes->insertedObjects().size(), 2u);
        EXPECT_NE(m_imports[0].thread, std::this_thread::get_id());
    }

    // An import merges like a save of the same store: the held record takes the new value.
    there->setValue("count", Value(3));
    ASSERT_TRUE(inB->save());
    // Waiting for this import before changing the item again keeps the order fixed: import 1 goes
    // to b, 2 to a and 3 to b, so the entry at index 2 is the one merged below.
    ASSERT_TRUE(eventually([&] { return importCount() == 2; }));
    item->setValue("name", Value("renamed"));
    item->setValue("big", Value(9));
    ASSERT_TRUE(inA->save());
    ASSERT_TRUE(eventually([&] { return importCount() == 3; }));
    {
        std::lock_guard guard(m_mutex);
        inB->mergeChanges(*m_imports[2].changes);
    }
    // The first copy wrote name and big, the second wrote count. Merging must bring in the first
    // two without losing the 3 set here.
    EXPECT_EQ(there->stringValue("name"), "renamed");
    EXPECT_EQ(there->integerValue("big"), 9);
    EXPECT_EQ(there->integerValue("count"), 3);
    EXPECT_EQ(itemNamed(*inA, "renamed")->integerValue("count"), 3);

    // Deleting the box also deletes its item, through Box::prepareForDeletion, so both deletions
    // must reach the first copy.
    inB->deleteObject(there->relatedObject("owner"));
    ASSERT_TRUE(inB->save());
    ASSERT_TRUE(eventually([&] { return inA->fetch({ "Box", {}, {} }).empty(); }));
    EXPECT_TRUE(inA->fetch(itemsWhere()).empty());
}

// Logs written as other installations would, one change each.
class CraftedLogs {
public:
    // The folder is made here because logs are written before any copy has been opened.
    explicit CraftedLogs(std::string folder) : m_folder(std::move(folder)) { makeDirectories(m_folder); }

    // The stamp is the logical time that decides between writers. A log may carry more values than
    // its save altered; the names in changed tell which ones count as written by an update.
    void write(const std::string& peer, std::int64_t stamp, Kind kind, std::int64_t key, Dictionary values,
               std::vector<std::string> changed = {}, const std::string& content = "content") {
        TransactionLog log{ content,
                            peer,
                            ++m_sequence,
                            stamp,
                            { { kind, "Item", key, std::move(values), std::move(changed) } } };
        ASSERT_TRUE(log.write(m_folder));
    }

private:
    std::string m_folder;
    std::int64_t m_sequence{ 0 };
};

TEST_F(UbiquitousStoreTest, TheLatestWriterWinsPropertyByPropertyAndADeletionStays) {
    CraftedLogs logs(m_logs);
    const std::int64_t kept = 100, deleted = 101;
    // For this record, name is written at times 1, 5 and 3, so "latest" from time 5 wins. P2 also
    // carries count 1 but does not list it as changed, so the 3 from time 3 stands. For big, P4
    // and P5 tie at time 4 and P5 is the greater name, which gives 42.
    logs.write("P1", 1, Kind::Insert, kept,
               { { "name", Value("first") }, { "count", Value(1) }, { "big", Value(10) } });
    logs.write("P2", 5, Kind::Update, kept, { { "name", Value("latest") }, { "count", Value(1) } },
               { "name" });
    logs.write("P3", 3, Kind::Update, kept, { { "name", Value("older") }, { "count", Value(3) } },
               { "name", "count" });
    // Two saves at one logical time: the greater peer name wins.
    logs.write("P4", 4, Kind::Update, kept, { { "big", Value(41) } }, { "big" });
    logs.write("P5", 4, Kind::Update, kept, { { "big", Value(42) } }, { "big" });
    logs.write("P1", 1, Kind::Insert, deleted, { { "name", Value("gone") } });
    logs.write("P2", 6, Kind::Delete, deleted, {});
    // This update is later than the deletion at time 6, and still must not bring the record back.
    logs.write("P3", 7, Kind::Update, deleted, { { "name", Value("too late") } }, { "name" });
    logs.write("P6", 8, Kind::Insert, 102, { { "name", Value("other content") } }, {}, "another content");
    // An unreadable log must not stop the others from being applied; it is skipped with a line on
    // the console.
    std::ofstream(m_logs + "/junk.1.txlog") << "not a property list";

    // A new copy is built from every log.
    auto copy = openCopy("rebuilt");
    auto context = ObjectContext::make(copy);
    auto item = context->objectWithPrimaryKey("Item", kept);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->stringValue("name"), "latest");
    EXPECT_EQ(item->integerValue("count"), 3);
    EXPECT_EQ(item->integerValue("big"), 42);
    EXPECT_FALSE(context->objectWithPrimaryKey("Item", deleted));
    EXPECT_FALSE(context->objectWithPrimaryKey("Item", 102));
    EXPECT_TRUE(
        ConsoleCapture::hasLineContaining("Transaction log junk.1.txlog cannot be read and is left out"));

    // A change that arrives before the record's insertion makes the record, and the insertion then fills
    // in only what no later save wrote.
    logs.write("P7", 20, Kind::Update, 103, { { "name", Value("early") }, { "count", Value(0) } },
               { "name" });
    // The count starts from zero here, as the test relies on building a copy from existing logs
    // without announcing an import.
    ASSERT_TRUE(eventually([&] { return importCount() == 1; }));
    // The insertion has time 2, well before the update at 20, so name stays "early". The update
    // carried count 0 without listing it as changed, so the inserted 5 takes its place.
    logs.write("P1", 2, Kind::Insert, 103, { { "name", Value("inserted") }, { "count", Value(5) } });
    ASSERT_TRUE(eventually([&] { return importCount() == 2; }));
    auto late = ObjectContext::make(copy)->objectWithPrimaryKey("Item", 103);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->stringValue("name"), "early");
    EXPECT_EQ(late->integerValue("count"), 5);

    // This copy's own saves outlast what it has seen.
    item->setValue("name", Value("mine"));
    ASSERT_TRUE(context->save());
    // The log's file name is made of the peer and its sequence number, and this is the copy's
    // first save.
    auto own = TransactionLog::read(m_logs + "/" + copy->ubiquitousStore()->peer() + ".1.txlog");
    ASSERT_TRUE(own);
    // The highest time seen so far is 20, from P7. The copy's own stamp must pass it, or the new
    // name would lose to older changes.
    EXPECT_GT(own->stamp, 20);
    ASSERT_EQ(own->changes.size(), 1u);
    EXPECT_EQ(own->changes[0].changed, std::vector<std::string>{ "name" });
}

TEST_F(UbiquitousStoreTest, ACopyRebuiltFromTheLogsHasEveryRecordOnceAndKeysOfItsOwn) {
    auto a = openCopy("a");
    auto context = ObjectContext::make(a);
    auto first = insertItem(*context, "first");
    insertItem(*context, "second");
    ASSERT_TRUE(context->save());
    first->setValue("count", Value(4));
    ASSERT_TRUE(context->save());
    std::int64_t oldFirstKey = a->ubiquitousStore()->firstKey();
    // The store is closed and the context released before the files are deleted, so nothing still
    // works on them.
    a->removePersistentStore();
    context.reset();
    // Journal files left beside the copy would be taken for the new copy's.
    const std::vector<std::string> sideFiles{ "-wal", "-shm", "-journal" };
    for (const auto& suffix : sideFiles) ASSERT_TRUE(writeFileAtomically(pathOf("a") + suffix, Data{ 1 }));
    ASSERT_TRUE(PersistentStoreCoordinator::removeStoreFiles(pathOf("a")));
    EXPECT_FALSE(fileExists(pathOf("a")));
    for (const auto& suffix : sideFiles) EXPECT_FALSE(fileExists(pathOf("a") + suffix)) << suffix;

    // The database is gone, so everything found now comes from the logs: two insertions, and the
    // count of 4 from the second save.
    auto rebuilt = openCopy("a");
    auto again = ObjectContext::make(rebuilt);
    EXPECT_EQ(again->fetch(itemsWhere()).size(), 2u);
    EXPECT_EQ(itemNamed(*again, "first")->integerValue("count"), 4);
    // Keys from the old range already name records in the logs. Giving them out again could make
    // one key stand for two records, so the new copy needs a range of its own.
    EXPECT_NE(rebuilt->ubiquitousStore()->firstKey(), oldFirstKey);
    auto third = insertItem(*again, "third");
    EXPECT_GE(third->primaryKey(), rebuilt->ubiquitousStore()->firstKey());
    ASSERT_TRUE(again->save());
    EXPECT_EQ(again->fetch(itemsWhere()).size(), 3u);
}

TEST_F(UbiquitousStoreTest, ACopyThatCannotBeKeptWithTheLogsIsRefusedWithThePurgeCode) {
    // A plain store with records of its own.
    {
        auto plain = openTestStore(pathOf("plain"));
        auto context = ObjectContext::make(plain);
        insertItem(*context, "local");
        ASSERT_TRUE(context->save());
    }
    StoreError error;
    // The item in this store appears in no log, so the other copies could never learn of it.
    EXPECT_FALSE(openCopy("plain", &error));
    EXPECT_EQ(error.numericCode(), 134316);

    // A copy of other content.
    ASSERT_TRUE(openCopy("a"));
    // The file is released before another coordinator tries it under a different content name.
    // openCopy cannot be used for that, as it keeps to the default name.
    m_copies.back()->removePersistentStore();
    auto other = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
    EXPECT_FALSE(other->addPersistentStore(pathOf("a"), options("other content"), &error));
    EXPECT_EQ(error.numericCode(), 134316);
}

TEST_F(UbiquitousStoreTest, InjectedFailuresFailOnlyUbiquitousAdditionsAndOnlyAsOftenAsAsked) {
    PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(2, 134316);
    // A plain store opened in between neither fails nor uses up one of the two failures, since
    // both attempts below still fail.
    EXPECT_TRUE(openTestStore(pathOf("plain"))->hasPersistentStore());
    for (int attempt = 0; attempt < 2; ++attempt) {
        StoreError error;
        EXPECT_FALSE(openCopy("a", &error));
        EXPECT_EQ(error.numericCode(), 134316);
        // The injected failure strikes before a database file is made, so the next attempt starts
        // from nothing.
        EXPECT_FALSE(fileExists(pathOf("a")));
    }
    EXPECT_TRUE(openCopy("a"));
}

}  // namespace
}  // namespace folivan::testing
