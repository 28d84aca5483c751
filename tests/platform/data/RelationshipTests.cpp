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
    auto item = insertItem(*m_context, "a", box);
    EXPECT_EQ(item->relatedObject("owner"), box);
    EXPECT_EQ(box->relatedObjects("items").size(), 1u);

    insertItem(*m_context, "b", box);
    EXPECT_EQ(box->relatedObjects("items").size(), 2u);
    item->setRelatedObject("owner", other);
    EXPECT_EQ(box->relatedObjects("items").size(), 1u);
    EXPECT_EQ(other->relatedObjects("items"), std::vector<std::shared_ptr<ManagedObject>>{ item });
    item->setRelatedObject("owner", nullptr);
    EXPECT_TRUE(other->relatedObjects("items").empty());
    EXPECT_FALSE(item->relatedObject("owner"));
}

TEST_F(RelationshipTest, RecordsOfAnotherContextOrEntityCannotBeRelated) {
    auto box = m_context->insertObject("Box");
    auto elsewhere = ObjectContext::make(m_coordinator)->insertObject("Box");
    auto item = insertItem(*m_context, "a");
    EXPECT_FALSE(item->setRelatedObject("owner", elsewhere));
    EXPECT_FALSE(item->setRelatedObject("owner", insertItem(*m_context, "not a box")));
    EXPECT_FALSE(item->setRelatedObject("name", box));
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
    EXPECT_EQ(items[2]->relatedObject("owner"), boxes[0]);

    // An item added on this side shows in the list before it is saved, and an unsaved move out too.
    insertItem(*other, "d", boxes[0]);
    items[0]->setRelatedObject("owner", nullptr);
    EXPECT_EQ(boxes[0]->relatedObjects("items").size(), 3u);
    other->fetch(FetchRequest{ "Box", {}, {} });
    EXPECT_EQ(boxes[0]->relatedObjects("items").size(), 3u);
}

TEST_F(RelationshipTest, DeletionRunsThePreparationBeforeItTakesEffect) {
    auto box = m_context->insertObject("Box");
    insertItem(*m_context, "a", box);
    insertItem(*m_context, "b", box);
    insertItem(*m_context, "loose");
    ASSERT_TRUE(m_context->save());

    m_context->deleteObject(box);
    EXPECT_EQ(Box::preparedDeletions, 1);
    EXPECT_TRUE(box->isDeleted());
    EXPECT_EQ(m_context->fetch(itemsWhere()).size(), 1u);
    EXPECT_TRUE(m_context->fetch(FetchRequest{ "Box", {}, {} }).empty());
    ASSERT_TRUE(m_context->save());
    EXPECT_FALSE(box->context());

    auto other = ObjectContext::make(m_coordinator);
    EXPECT_EQ(other->fetch(itemsWhere()).size(), 1u);
    EXPECT_TRUE(other->fetch(FetchRequest{ "Box", {}, {} }).empty());
}

TEST_F(RelationshipTest, RecordsLeftByADeletedRecordPointAtNothing) {
    Box::deletesItems = false;
    auto box = m_context->insertObject("Box");
    auto item = insertItem(*m_context, "a", box);
    ASSERT_TRUE(m_context->save());
    m_context->deleteObject(box);
    Box::deletesItems = true;
    EXPECT_FALSE(item->relatedObject("owner"));
    EXPECT_TRUE(item->isUpdated());
    ASSERT_TRUE(m_context->save());

    auto other = ObjectContext::make(m_coordinator);
    auto items = other->fetch(itemsWhere(Predicate::isNil("owner")));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->stringValue("name"), "a");
}

TEST_F(RelationshipTest, DeletingAnUnsavedRecordForgetsIt) {
    auto box = m_context->insertObject("Box");
    auto item = insertItem(*m_context, "a", box);
    m_context->deleteObject(item);
    EXPECT_TRUE(box->relatedObjects("items").empty());
    EXPECT_FALSE(item->context());
    m_context->deleteObject(box);
    EXPECT_FALSE(m_context->hasChanges());
}

}  // namespace
}  // namespace folivan::testing
