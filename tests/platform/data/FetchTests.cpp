/*
 * Pins down how a context answers fetch requests by combining rows in the store with records it
 * holds in memory. The tests insert and change items through m_context, fetch before or after a
 * save, and compare names or record pointers. A further context on the same coordinator shows what
 * was really stored, or plays the other writer whose saves m_context has not merged. Results
 * without sort descriptors are expected in the order of insertion.
 */
#include <gtest/gtest.h>

#include "platform/data/ObjectContext.h"
#include "tests/platform/data/TestModel.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using namespace platform;

class FetchTest : public ModelStoreTest {
protected:
    // Keeps the order of the results, so comparing the lists checks order as well as content. A
    // failed fetch would look like an empty list here, which is why the test of invalid requests
    // calls fetch itself.
    std::vector<std::string> names(const FetchRequest& request) {
        std::vector<std::string> found;
        for (const auto& item : m_context->fetch(request)) found.push_back(item->stringValue("name"));
        return found;
    }
};

TEST_F(FetchTest, PredicatesSelectStoredAndUnsavedRecordsAlike) {
    auto box = m_context->insertObject("Box");
    auto a = insertItem(*m_context, "a", box);
    a->setValue("flag", Value(true));
    a->setValue("count", Value(3));
    a->setValue("ratio", Value(1.5));
    // A value of zero bytes is still a value: isNotNil has to find it in memory and after the trip
    // through the store.
    a->setValue("blob", Value(Data{}));
    auto b = insertItem(*m_context, "b");
    b->setValue("count", Value(3));
    // The quotes have to stay data. Pasted into a statement as they are, this text would turn the
    // condition into one that is true for every row.
    insertItem(*m_context, "x' OR '1'='1");

    struct Case {
        const char* label;
        Predicate predicate;
        std::vector<std::string> expected;
    };
    // The same table runs three times below, so matching in memory and matching in the store must
    // agree. This test sets flag on "a" alone, and "bool NO" expects the other two, so a flag left
    // unset has to compare as false and not as nil.
    const std::vector<Case> cases = {
        { "string", Predicate::equals("name", Value("b")), { "b" } },
        { "text that looks like SQL", Predicate::equals("name", Value("x' OR '1'='1")), { "x' OR '1'='1" } },
        { "bool YES", Predicate::equals("flag", Value(true)), { "a" } },
        { "bool NO", Predicate::equals("flag", Value(false)), { "b", "x' OR '1'='1" } },
        { "int16", Predicate::equals("count", Value(3)), { "a", "b" } },
        { "double", Predicate::equals("ratio", Value(1.5)), { "a" } },
        { "empty data is not nil", Predicate::isNotNil("blob"), { "a" } },
        { "relation not nil", Predicate::isNotNil("owner"), { "a" } },
        { "relation nil", Predicate::isNil("owner"), { "b", "x' OR '1'='1" } },
        { "relation to a record", Predicate::equals("owner", *box), { "a" } },
        { "AND", Predicate::equals("count", Value(3)) && Predicate::isNil("owner"), { "b" } },
        { "everything", Predicate(), { "a", "b", "x' OR '1'='1" } },
    };
    // Nothing is stored yet, so these answers can only come from the unsaved records.
    for (const auto& c : cases)
        EXPECT_EQ(names(itemsWhere(c.predicate)), c.expected) << "unsaved: " << c.label;
    ASSERT_TRUE(m_context->save());
    for (const auto& c : cases)
        EXPECT_EQ(names(itemsWhere(c.predicate)), c.expected) << "stored: " << c.label;
    // A context without records of its own answers from the stored rows. The predicate on box was
    // built from a record of m_context, so it has to match by an identity that holds across
    // contexts.
    auto fresh = ObjectContext::make(m_coordinator);
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const auto& item : fresh->fetch(itemsWhere(c.predicate)))
            found.push_back(item->stringValue("name"));
        EXPECT_EQ(found, c.expected) << "other context: " << c.label;
    }
}

TEST_F(FetchTest, ChangedRecordsAreJudgedByTheirCurrentValuesAndDeletedOnesAreLeftOut) {
    auto a = insertItem(*m_context, "a");
    auto b = insertItem(*m_context, "b");
    ASSERT_TRUE(m_context->save());
    // Neither this change nor the deletion is saved: the rows still say "a" and "b". A fetch that
    // trusted the store alone would find "a", miss "renamed" and bring back the deleted item.
    a->setValue("name", Value("renamed"));
    m_context->deleteObject(b);

    EXPECT_TRUE(names(itemsWhere(Predicate::equals("name", Value("a")))).empty());
    EXPECT_EQ(names(itemsWhere(Predicate::equals("name", Value("renamed")))),
              std::vector<std::string>{ "renamed" });
    EXPECT_EQ(names(itemsWhere()), std::vector<std::string>{ "renamed" });
    // The lookup by key has to hide the deleted record too, although its row is still stored.
    EXPECT_FALSE(m_context->objectWithPrimaryKey("Item", b->primaryKey()));
}

TEST_F(FetchTest, InvalidRequestsFailWithAnError) {
    // Each request is wrong in one way: an unknown entity, an unknown property, a number compared
    // with text, a comparison on blob, and a sort by an unknown property.
    const std::vector<FetchRequest> requests = {
        { "Nothing", {}, {} },
        { "Item", Predicate::equals("missing", Value(1)), {} },
        { "Item", Predicate::equals("name", Value(1)), {} },
        { "Item", Predicate::equals("blob", Value(Data{})), {} },
        { "Item", {}, { { "missing", true } } },
    };
    // With an item present, an empty result comes from the refusal and not from an empty table.
    insertItem(*m_context, "a");
    for (const auto& request : requests) {
        // Made anew for each request, so a code left by the one before cannot satisfy the check.
        StoreError error;
        EXPECT_TRUE(m_context->fetch(request, &error).empty());
        EXPECT_EQ(error.code, StoreErrorCode::InvalidFetch);
    }
}

TEST_F(FetchTest, TheSameRowIsOneRecordAndAFreshFetchReadsTheStore) {
    insertItem(*m_context, "a")->setValue("big", Value(1));
    ASSERT_TRUE(m_context->save());
    auto first = m_context->fetch(itemsWhere());
    auto again = m_context->fetch(itemsWhere(Predicate::equals("name", Value("a"))));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    // Compares pointers: two fetches of one row must give the same object, or changes made through
    // one would be missed through the other.
    EXPECT_EQ(first[0], again[0]);

    // Another context saves, and nobody merges: fetching anew still shows the stored value.
    auto other = ObjectContext::make(m_coordinator);
    other->fetch(itemsWhere())[0]->setValue("big", Value(2));
    ASSERT_TRUE(other->save());
    EXPECT_EQ(first[0]->integerValue("big"), 1);
    // The result is dropped on purpose; the fetch itself refreshes the record already held in
    // first.
    m_context->fetch(itemsWhere());
    EXPECT_EQ(first[0]->integerValue("big"), 2);
    // Values taken over from the store are not changes of this context and must not be written
    // back by its next save.
    EXPECT_FALSE(first[0]->hasChanges());

    // An unsaved change here is not overwritten by fetching.
    first[0]->setValue("big", Value(5));
    // The stored value goes from 2 to 3 while this context holds an unsaved 5, which the fetch has
    // to leave alone.
    other->fetch(itemsWhere())[0]->setValue("big", Value(3));
    ASSERT_TRUE(other->save());
    m_context->fetch(itemsWhere());
    EXPECT_EQ(first[0]->integerValue("big"), 5);
}

TEST_F(FetchTest, SortDescriptorsOrderResultsAndTiesKeepCreationOrder) {
    const std::vector<std::pair<std::string, int>> items = { { "a", 2 }, { "b", 9 }, { "c", 2 }, { "d", 5 } };
    for (const auto& [name, big] : items) insertItem(*m_context, name)->setValue("big", Value(big));
    FetchRequest request{ "Item", {}, { { "big", false } } };
    // The false stands for descending: 9, 5, then the two items with 2 in the order they were
    // inserted, "a" before "c".
    EXPECT_EQ(names(request), (std::vector<std::string>{ "b", "d", "a", "c" }));
    ASSERT_TRUE(m_context->save());
    // Still unsaved, with 6 it has to land between the stored 9 and 5, so stored and unsaved
    // records are put into one common order.
    insertItem(*m_context, "e")->setValue("big", Value(6));
    EXPECT_EQ(names(request), (std::vector<std::string>{ "b", "e", "d", "a", "c" }));
    // Ascending by big, and the tie at 2 now falls to the second descriptor, name descending,
    // which puts "c" before "a".
    request.sortDescriptors = { { "big", true }, { "name", false } };
    EXPECT_EQ(names(request), (std::vector<std::string>{ "c", "a", "d", "e", "b" }));
}

TEST_F(FetchTest, AChangeUndoneBeforeSavingLeavesLaterChangesSaved) {
    auto item = insertItem(*m_context, "a");
    ASSERT_TRUE(m_context->save());
    item->setValue("name", Value("b"));
    // Back at the stored value, so the save below has no difference to write and must still leave
    // the context without changes.
    item->setValue("name", Value("a"));
    ASSERT_TRUE(m_context->save());
    EXPECT_FALSE(m_context->hasChanges());
    // The record has to be noticed as changed again after that save; otherwise "c" would stay in
    // memory and never reach the store.
    item->setValue("name", Value("c"));
    EXPECT_TRUE(item->isUpdated());
    ASSERT_TRUE(m_context->save());
    // Read through a new context, so the value comes from the store and not from the item in
    // memory.
    auto fresh = ObjectContext::make(m_coordinator)->objectWithPrimaryKey("Item", item->primaryKey());
    EXPECT_EQ(fresh->stringValue("name"), "c");
}

}  // namespace
}  // namespace folivan::testing
