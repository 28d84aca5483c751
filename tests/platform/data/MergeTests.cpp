/*
 * Covers what contexts learn of each other's saves. The fixture observes the did-save notification
 * and keeps the payload, sender and thread of each notice; m_here and m_there are two contexts on
 * one coordinator. Typically one side saves and the test hands the last notice to mergeChanges on
 * the other, since nothing in the fixture merges by itself. A new context made at the end shows
 * what the store holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/data/ObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "tests/platform/data/TestModel.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using namespace platform;
using Changes = std::shared_ptr<const ObjectContextChanges>;

class MergeTest : public ModelStoreTest {
protected:
    void SetUp() override {
        ModelStoreTest::SetUp();
        m_here = m_context;
        m_there = ObjectContext::make(m_coordinator);
        // Registered with nullptr as the sender, so saves of contexts a test makes itself, even on
        // another store, are recorded too.
        NotificationCenter::defaultCenter().addObserver(
            this, ObjectContextDidSaveNotification, nullptr, [this](const Notification& notice) {
                // Notices come on the saving thread, and contexts of several threads may save at once.
                std::lock_guard guard(m_noticesMutex);
                // any_cast throws unless the payload is exactly this type, a shared pointer to
                // const changes.
                m_notices.push_back(std::any_cast<Changes>(notice.payload));
                m_senders.push_back(notice.object);
                m_threads.push_back(std::this_thread::get_id());
            });
    }
    void TearDown() override {
        // The callback uses members of this fixture, so it has to be gone before the fixture is.
        NotificationCenter::defaultCenter().removeObserver(this);
        TestSandbox::TearDown();
    }

    // The same row as a record of m_there, found by entity and key. The object has to be saved
    // first, because m_there cannot see unsaved records of m_here.
    std::shared_ptr<ManagedObject> there(const std::shared_ptr<ManagedObject>& object) {
        return m_there->objectWithPrimaryKey(object->entity().name(), object->primaryKey());
    }

    std::shared_ptr<ObjectContext> m_here;
    std::shared_ptr<ObjectContext> m_there;
    std::mutex m_noticesMutex;
    // The three lists grow together under the mutex, so one index means the same save in each.
    std::vector<Changes> m_notices;
    std::vector<const void*> m_senders;
    std::vector<std::thread::id> m_threads;
};

TEST_F(MergeTest, TheDidSaveNoticeCarriesWhatTheSaveWrote) {
    auto a = insertItem(*m_here, "a");
    auto b = insertItem(*m_here, "b");
    ASSERT_TRUE(m_here->save());
    // Nothing has changed since the save before, so this one succeeds without a notice: three
    // saves, two notices.
    ASSERT_TRUE(m_here->save());
    a->setValue("big", Value(8));
    m_here->deleteObject(b);
    ASSERT_TRUE(m_here->save());

    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_senders[0], m_here.get());
    EXPECT_EQ(m_notices[0]->coordinator(), m_coordinator);
    ASSERT_EQ(m_notices[0]->insertedObjects().size(), 2u);
    EXPECT_EQ(m_notices[0]->insertedObjects()[0].entityName(), "Item");
    // Inserted records are listed in the order of creation, with "b" second.
    EXPECT_EQ(m_notices[0]->insertedObjects()[1].value("name"), Value("b"));
    const auto& second = *m_notices[1];
    EXPECT_TRUE(second.insertedObjects().empty());
    ASSERT_EQ(second.updatedObjects().size(), 1u);
    EXPECT_EQ(second.updatedObjects()[0].value("big"), Value(8));
    // The changed flags are indexed by the property's position in its entity. Only big was set
    // after the first save, so its flag is on and that of name is off.
    auto bigIndex = *a->entity().propertyIndex("big");
    auto nameIndex = *a->entity().propertyIndex("name");
    EXPECT_TRUE(second.updatedObjects()[0].changed[bigIndex]);
    EXPECT_FALSE(second.updatedObjects()[0].changed[nameIndex]);
    ASSERT_EQ(second.deletedObjects().size(), 1u);
    // The key of a deleted record can still be read after the save that removed it.
    EXPECT_EQ(second.deletedObjects()[0].primaryKey, b->primaryKey());
}

TEST_F(MergeTest, TheNoticeIsPostedOnTheSavingThread) {
    std::atomic<bool> done = false;
    // Needs no lock: it is written before done is stored and read after done has been seen as
    // true.
    std::thread::id saver;
    auto thread = Thread::make([&] {
        saver = std::this_thread::get_id();
        auto context = ObjectContext::make(m_coordinator);
        insertItem(*context, "elsewhere");
        context->save();
        done = true;
    });
    thread->start();
    while (!done) std::this_thread::yield();
    ASSERT_EQ(m_threads.size(), 1u);
    EXPECT_EQ(m_threads[0], saver);
}

TEST_F(MergeTest, AMergeBringsRecordsAndRelationshipsUpToDate) {
    auto box = m_here->insertObject("Box");
    auto kept = insertItem(*m_here, "kept", box);
    auto gone = insertItem(*m_here, "gone", box);
    ASSERT_TRUE(m_here->save());
    // Reads the list so that m_here already holds it; the merge below then has to correct a loaded
    // list, not merely leave one to be read later.
    ASSERT_EQ(box->relatedObjects("items").size(), 2u);

    there(kept)->setValue("name", Value("renamed"));
    m_there->deleteObject(there(gone));
    insertItem(*m_there, "added", there(box));
    ASSERT_TRUE(m_there->save());
    ASSERT_EQ(m_notices.size(), 2u);
    // Merged by hand. The notice holds one renamed, one deleted and one added item, which covers
    // updates, deletions and insertions in one go.
    m_here->mergeChanges(*m_notices.back());

    EXPECT_EQ(kept->stringValue("name"), "renamed");
    EXPECT_FALSE(kept->hasChanges());
    EXPECT_TRUE(gone->isDeleted());
    // A record deleted elsewhere is detached by the merge itself, without a save on this side.
    EXPECT_FALSE(gone->context());
    auto items = box->relatedObjects("items");
    // Two before, less "gone", plus "added" is two again, so the size alone proves little and both
    // entries are checked.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], kept);
    EXPECT_EQ(items[1]->stringValue("name"), "added");
    EXPECT_FALSE(m_here->hasChanges());
}

TEST_F(MergeTest, TheStoredValueWinsPropertyByProperty) {
    auto item = insertItem(*m_here, "a");
    ASSERT_TRUE(m_here->save());
    // big is changed here only, name there only, and count on both sides, 1 here against 2 there.
    // After the merge count is 2, name is "theirs", and big stays 1 as an unsaved change.
    item->setValue("big", Value(1));
    item->setValue("count", Value(1));

    auto theirs = there(item);
    theirs->setValue("name", Value("theirs"));
    theirs->setValue("count", Value(2));
    ASSERT_TRUE(m_there->save());
    m_here->mergeChanges(*m_notices.back());

    EXPECT_EQ(item->stringValue("name"), "theirs");
    EXPECT_EQ(item->integerValue("count"), 2);
    EXPECT_EQ(item->integerValue("big"), 1);
    // The change to big outlives the merge, so the record still has something to save.
    EXPECT_TRUE(item->isUpdated());
    ASSERT_TRUE(m_here->save());

    auto fresh = ObjectContext::make(m_coordinator)->objectWithPrimaryKey("Item", item->primaryKey());
    EXPECT_EQ(fresh->stringValue("name"), "theirs");
    EXPECT_EQ(fresh->integerValue("count"), 2);
    EXPECT_EQ(fresh->integerValue("big"), 1);
}

TEST_F(MergeTest, SavesFromStaleContextsKeepOtherPropertiesAndLetTheStoreWinConflicts) {
    auto item = insertItem(*m_here, "a");
    ASSERT_TRUE(m_here->save());
    // Read before the save below, so this record still has the old name when it is changed.
    auto theirs = there(item);

    item->setValue("name", Value("first"));
    ASSERT_TRUE(m_here->save());
    theirs->setValue("name", Value("late"));
    theirs->setValue("big", Value(4));
    // No merge comes first, yet the save succeeds. The stored "first" beats "late", while big,
    // which nobody else touched, is written as 4.
    ASSERT_TRUE(m_there->save());

    // The losing side's record is corrected by its own save and does not go on showing a value
    // that was never stored.
    EXPECT_EQ(theirs->stringValue("name"), "first");
    auto fresh = ObjectContext::make(m_coordinator)->objectWithPrimaryKey("Item", item->primaryKey());
    EXPECT_EQ(fresh->stringValue("name"), "first");
    EXPECT_EQ(fresh->integerValue("big"), 4);
}

TEST_F(MergeTest, AnOlderSaveMergedLateDoesNotUndoANewerFetch) {
    auto item = insertItem(*m_here, "a");
    ASSERT_TRUE(m_here->save());
    there(item)->setValue("name", Value("one"));
    ASSERT_TRUE(m_there->save());
    // Keeps the notice of "one" alive while the store moves on to "two".
    Changes older = m_notices.back();
    there(item)->setValue("name", Value("two"));
    ASSERT_TRUE(m_there->save());

    m_here->fetch(itemsWhere());
    // The fetch has already brought "two". Applying the older notice blindly would put the record
    // back to "one".
    m_here->mergeChanges(*older);
    EXPECT_EQ(item->stringValue("name"), "two");
}

TEST_F(MergeTest, SavesOfAnotherStoreAreIgnored) {
    auto otherStore = ObjectContext::make(openTestStore(m_root + "/other.sqlite"));
    auto item = insertItem(*m_here, "a");
    ASSERT_TRUE(m_here->save());
    // Each item is the first of its store, so the two may have equal keys; a key alone cannot tell
    // whether a notice concerns this context.
    auto foreign = insertItem(*otherStore, "foreign");
    ASSERT_TRUE(otherStore->save());
    foreign->setValue("name", Value("changed"));
    ASSERT_TRUE(otherStore->save());
    m_here->mergeChanges(*m_notices.back());
    EXPECT_EQ(item->stringValue("name"), "a");
}

TEST_F(MergeTest, ContextsOnManyThreadsSaveWithoutLosingWrites) {
    constexpr int perThread = 40;
    std::atomic<int> finished = 0;
    std::atomic<int> failures = 0;
    std::vector<std::shared_ptr<Thread>> threads;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; the
        // counters are shared by reference.
        threads.push_back(Thread::make([&, t] {
            // Each thread makes and uses a context of its own; the threads share the coordinator.
            auto context = ObjectContext::make(m_coordinator);
            for (int i = 0; i < perThread; ++i) {
                insertItem(*context, "t" + std::to_string(t));
                if (!context->save()) ++failures;
                // Mixes reads with the other threads' writes, so the two have to get along on the
                // same store.
                context->fetch(itemsWhere());
            }
            ++finished;
        }));
        threads.back()->start();
    }
    while (finished < 3) std::this_thread::yield();
    EXPECT_EQ(failures, 0);
    // 3 threads of 40 saves each make 120 rows; a lost write would leave fewer.
    EXPECT_EQ(m_here->fetch(itemsWhere()).size(), 3u * perThread);
}

}  // namespace
}  // namespace folivan::testing
