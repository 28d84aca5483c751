/*
 * Checks that an item's to-one "owner" and a box's to-many "items" stay two views of one
 * relationship. The tests set the owner and read both sides, first in memory, then after a save,
 * and often through a second context on the same coordinator that knows only the stored rows.
 * Lists already read must follow unsaved changes at once and foreign saves at the next fetch. The
 * deletion tests rely on static members of Box, which outlive a single test.
 */
#include <gtest/gtest.h>

#include "platform/data/ObjectContext.h"
#include "tests/platform/data/TestModel.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using namespace platform;

class RelationshipTest : public ModelStoreTest {};

TEST_F(RelationshipTest, BothSidesFollowAtOnce) {
    auto box = m_context->insertObject("Box");
    auto other = m_context->insertObject("Box");
    // The third argument becomes the item's owner, which also has to put the item in the box's
    // list without a save or a fetch.
    auto item = insertItem(*m_context, "a", box);
    EXPECT_EQ(item->relatedObject("owner"), box);
    EXPECT_EQ(box->relatedObjects("items").size(), 1u);

    insertItem(*m_context, "b", box);
    EXPECT_EQ(box->relatedObjects("items").size(), 2u);
    // One call does both halves of a move: box drops from two items to one, and other gains the
    // item.
    item->setRelatedObject("owner", other);
    EXPECT_EQ(box->relatedObjects("items").size(), 1u);
    EXPECT_EQ(other->relatedObjects("items"), std::vector<std::shared_ptr<ManagedObject>>{ item });
    // Null clears the relationship, and the list on the far side empties with it.
    item->setRelatedObject("owner", nullptr);
    EXPECT_TRUE(other->relatedObjects("items").empty());
    EXPECT_FALSE(item->relatedObject("owner"));
}

// Lists read stay read while nobody else writes, and follow what another connection saved at the next fetch.
TEST_F(RelationshipTest, ListsFollowAnotherContextsSaveAtTheNextFetch) {
    auto box = m_context->insertObject("Box");
    insertItem(*m_context, "a", box);
    ASSERT_TRUE(m_context->save());

    auto other = ObjectContext::make(m_coordinator);
    auto boxes = other->fetch(FetchRequest{ "Box", {}, {} });
    ASSERT_EQ(boxes.size(), 1u);
    // Reading the list loads it into this context; the rest of the test is about when that loaded
    // list is renewed.
    ASSERT_EQ(boxes[0]->relatedObjects("items").size(), 1u);
    other->fetch(FetchRequest{ "Box", {}, {} });
    EXPECT_EQ(boxes[0]->relatedObjects("items").size(), 1u);

    insertItem(*m_context, "b", box);
    ASSERT_TRUE(m_context->save());
    // Fetches boxes, not items, and still the list of items has to take up the newly saved one.
    other->fetch(FetchRequest{ "Box", {}, {} });
    EXPECT_EQ(boxes[0]->relatedObjects("items").size(), 2u);
}

// The look over every stored row: in key order, a to-one relationship as its key, unsaved changes unseen.
TEST_F(RelationshipTest, VisitingStoredRowsReadsEveryRowWithoutRecords) {
    auto box = m_context->insertObject("Box");
    insertItem(*m_context, "a", box);
    insertItem(*m_context, "b");
    ASSERT_TRUE(m_context->save());
    // Belongs to the same box but is not saved, so it would show as a third row if the visit
    // looked at records in memory.
    insertItem(*m_context, "unsaved", box);

    struct Row {
        std::int64_t key;
        std::optional<std::string> name;
        std::optional<std::int64_t> owner;
    };
    std::vector<Row> rows;
    // A visited row gives its columns by their position in the list of names: 0 is name, 1 is
    // owner.
    ASSERT_TRUE(m_context->visitStoredRows("Item", { "name", "owner" }, [&](const auto& row) {
        auto name = row.text(0);
        // The text is copied into a string of its own, so the collected rows can be read after the
        // visit has ended.
        rows.push_back({ row.key(), name ? std::optional<std::string>(*name) : std::nullopt, row.integer(1) });
    }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[0].owner, box->primaryKey());
    EXPECT_EQ(rows[1].name, "b");
    // An item without an owner gives an empty optional, not a key of some special value.
    EXPECT_FALSE(rows[1].owner);
    EXPECT_LT(rows[0].key, rows[1].key);
    // A visitor that fails the test when called: an unknown property or entity has to be refused
    // before the first row.
    auto none = [](const auto&) { ADD_FAILURE() << "a row was visited"; };
    EXPECT_FALSE(m_context->visitStoredRows("Item", { "no such name" }, none));
    EXPECT_FALSE(m_context->visitStoredRows("Nothing", {}, none));
}

TEST_F(RelationshipTest, RecordsOfAnotherContextOrEntityCannotBeRelated) {
    auto box = m_context->insertObject("Box");
    auto elsewhere = ObjectContext::make(m_coordinator)->insertObject("Box");
    auto item = insertItem(*m_context, "a");
    EXPECT_FALSE(item->setRelatedObject("owner", elsewhere));
    // The right context this time, but an item where the relationship wants a box.
    EXPECT_FALSE(item->setRelatedObject("owner", insertItem(*m_context, "not a box")));
    // name is a plain property, so a record cannot be set there even though box itself is valid.
    EXPECT_FALSE(item->setRelatedObject("name", box));
    // The refused calls must leave the owner as it was, unset.
    EXPECT_FALSE(item->relatedObject("owner"));
}

TEST_F(RelationshipTest, StoredRelationshipsReadBackInAnotherContext) {
    auto box = m_context->insertObject("Box");
    for (const char* name : { "a", "b", "c" }) insertItem(*m_context, name, box);
    ASSERT_TRUE(m_context->save());

    auto other = ObjectContext::make(m_coordinator);
    auto boxes = other->fetch(FetchRequest{ "Box", {}, {} });
    ASSERT_EQ(boxes.size(), 1u);
    auto items = boxes[0]->relatedObjects("items");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->stringValue("name"), "a");
    // Compares pointers: going from the box to an item and back ends at the same record.
    EXPECT_EQ(items[2]->relatedObject("owner"), boxes[0]);

    // An item added on this side shows in the list before it is saved, and an unsaved move out too.
    insertItem(*other, "d", boxes[0]);
    items[0]->setRelatedObject("owner", nullptr);
    // Three stored items, plus the unsaved "d", less "a" which was moved out, makes three.
    EXPECT_EQ(boxes[0]->relatedObjects("items").size(), 3u);
    other->fetch(FetchRequest{ "Box", {}, {} });
    EXPECT_EQ(boxes[0]->relatedObjects("items").size(), 3u);
}

TEST_F(RelationshipTest, ReadingOneRelationshipOfManyRecordsAtOnceGivesWhatEachWouldRead) {
    // The items go round the first three boxes by i % 3: 0, 3 and 6 to the first, 1, 4 and 7 to
    // the second, 2, 5 and 8 to the third. The fourth box stays empty.
    std::vector<std::shared_ptr<ManagedObject>> boxes;
    for (int b = 0; b < 4; ++b) boxes.push_back(m_context->insertObject("Box"));
    // Items of the boxes interleaved, one box left empty, one item in no box.
    for (int i = 0; i < 9; ++i) insertItem(*m_context, "item" + std::to_string(i), boxes[i % 3]);
    insertItem(*m_context, "loose");
    ASSERT_TRUE(m_context->save());

    // The reference: this context reads each box's list by itself, while together loads them with
    // one prefetch. Both start without records, so neither profits from what m_context holds.
    auto each = ObjectContext::make(m_coordinator);
    auto together = ObjectContext::make(m_coordinator);
    auto names = [](const std::vector<std::shared_ptr<ManagedObject>>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item->stringValue("name"));
        return out;
    };
    auto boxesOf = [](ObjectContext& context) { return context.fetch(FetchRequest{ "Box", {}, {} }); };
    auto alone = boxesOf(*each);
    auto read = boxesOf(*together);
    // An unsaved item on both sides, and one box whose items were read before: it keeps its list.
    insertItem(*each, "new", alone[1]);
    insertItem(*together, "new", read[1]);
    read[2]->relatedObjects("items");
    together->prefetchRelationship(read, "items");
    // An unknown name has to pass without effect on the lists just loaded.
    together->prefetchRelationship(read, "no such relationship");
    ASSERT_EQ(alone.size(), read.size());
    // Comparing by index relies on both contexts returning the boxes in the same order.
    for (size_t b = 0; b < read.size(); ++b)
        EXPECT_EQ(names(read[b]->relatedObjects("items")), names(alone[b]->relatedObjects("items"))) << b;
    // A fixed expectation besides the comparison, which would also hold if both ways of reading
    // were wrong alike.
    EXPECT_EQ(names(read[0]->relatedObjects("items")),
              (std::vector<std::string>{ "item0", "item3", "item6" }));
    // A box without items has to end up with an empty list, although no item row names it.
    EXPECT_TRUE(read[3]->relatedObjects("items").empty());
    // The lists read at once follow later changes like any other.
    auto moved = read[0]->relatedObjects("items")[0];
    moved->setRelatedObject("owner", read[3]);
    EXPECT_EQ(read[0]->relatedObjects("items").size(), 2u);
    EXPECT_EQ(read[3]->relatedObjects("items"), std::vector<std::shared_ptr<ManagedObject>>{ moved });
}

TEST_F(RelationshipTest, DeletionRunsThePreparationBeforeItTakesEffect) {
    auto box = m_context->insertObject("Box");
    insertItem(*m_context, "a", box);
    insertItem(*m_context, "b", box);
    insertItem(*m_context, "loose");
    ASSERT_TRUE(m_context->save());

    m_context->deleteObject(box);
    // The counter is static, so this test depends on it standing at zero when it starts.
    EXPECT_EQ(Box::preparedDeletions, 1);
    EXPECT_TRUE(box->isDeleted());
    // Already before the save, fetches leave out the box and the two items deleted along with it;
    // of three items only "loose" remains.
    EXPECT_EQ(m_context->fetch(itemsWhere()).size(), 1u);
    EXPECT_TRUE(m_context->fetch(FetchRequest{ "Box", {}, {} }).empty());
    ASSERT_TRUE(m_context->save());
    // Once the deletion is saved, the record no longer belongs to a context.
    EXPECT_FALSE(box->context());

    auto other = ObjectContext::make(m_coordinator);
    EXPECT_EQ(other->fetch(itemsWhere()).size(), 1u);
    EXPECT_TRUE(other->fetch(FetchRequest{ "Box", {}, {} }).empty());
}

TEST_F(RelationshipTest, RecordsLeftByADeletedRecordPointAtNothing) {
    // Switches off the deletion of the items in Box's preparation, so the item outlives its box.
    // The switch is static and is turned on again right after the deletion, for the tests that
    // follow.
    Box::deletesItems = false;
    auto box = m_context->insertObject("Box");
    auto item = insertItem(*m_context, "a", box);
    ASSERT_TRUE(m_context->save());
    m_context->deleteObject(box);
    Box::deletesItems = true;
    EXPECT_FALSE(item->relatedObject("owner"));
    // Losing its owner makes the item an updated record, so the save writes the empty relationship
    // to its row.
    EXPECT_TRUE(item->isUpdated());
    ASSERT_TRUE(m_context->save());

    auto other = ObjectContext::make(m_coordinator);
    // Asks the store through another context: the row must hold nil, not the key of a box that is
    // gone.
    auto items = other->fetch(itemsWhere(Predicate::isNil("owner")));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->stringValue("name"), "a");
}

TEST_F(RelationshipTest, DeletingAnUnsavedRecordForgetsIt) {
    auto box = m_context->insertObject("Box");
    auto item = insertItem(*m_context, "a", box);
    // The item was never stored, so there is no row to delete at the next save. It leaves the
    // box's list and its context at once.
    m_context->deleteObject(item);
    EXPECT_TRUE(box->relatedObjects("items").empty());
    EXPECT_FALSE(item->context());
    m_context->deleteObject(box);
    // With both unsaved records gone, the context is back where it began and has nothing left to
    // save.
    EXPECT_FALSE(m_context->hasChanges());
}

}  // namespace
}  // namespace folivan::testing
