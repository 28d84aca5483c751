/*
 * Supplies the model, the store and the small helpers that the object-store tests are built on.
 * The model is made afresh for each coordinator, at a chosen version, so a test can write a file
 * with the older one and reopen it with the newer. Items and boxes point at each other through a
 * pair of inverse relationships, and deleting a box reaches its items through that link.
 */
#include "tests/platform/data/TestModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/ProgressBound.h"

namespace folivan::testing {

using namespace platform;

void Box::prepareForDeletion() {
    // Counted before the switch is looked at, so the call shows even when the items are to be left
    // alone.
    ++preparedDeletions;
    if (!deletesItems) return;
    for (const auto& item : relatedObjects("items")) context()->deleteObject(item);
}

std::shared_ptr<ManagedObjectModel> makeTestModel(int version) {
    auto item = std::make_shared<EntityDescription>("Item");
    // The index made for this attribute is the "Item_name" whose page the damage tests empty.
    item->addAttribute("name", AttributeType::String, { .indexed = true });
    item->addAttribute("count", AttributeType::Integer16);
    item->addAttribute("size", AttributeType::Integer32, { .defaultValue = Value(7) });
    item->addAttribute("big", AttributeType::Integer64);
    item->addAttribute("flag", AttributeType::Boolean);
    if (version >= 2) {
        item->addAttribute("ratio", AttributeType::Double, { .defaultValue = Value(0.5) });
        item->addAttribute("blob", AttributeType::Transformable);
    }
    item->addToOneRelationship("owner", "Box", "items");
    auto box = EntityDescription::forRecordClass<Box>("Box");
    box->addAttribute("title", AttributeType::String);
    box->addToManyRelationship("items", "Item", "owner");
    auto model = std::make_shared<ManagedObjectModel>(version);
    model->addEntity(item);
    model->addEntity(box);
    if (version >= 2) {
        auto label = std::make_shared<EntityDescription>("Label");
        label->addAttribute("text", AttributeType::String);
        model->addEntity(label);
    }
    return model;
}

std::shared_ptr<PersistentStoreCoordinator> openTestStore(const std::string& path, int version) {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel(version));
    StoreError error;
    // A failure is reported to the running test, but the coordinator is still returned, then
    // without a store.
    if (!coordinator->addPersistentStore(path, StoreOptions{ true, true }, &error)) {
        ADD_FAILURE() << error.description();
    }
    return coordinator;
}

std::shared_ptr<ManagedObject> insertItem(ObjectContext& context, const std::string& name,
                                          const std::shared_ptr<ManagedObject>& box) {
    auto item = context.insertObject("Item");
    item->setValue("name", Value(name));
    if (box) item->setRelatedObject("owner", box);
    return item;
}

FetchRequest itemsWhere(Predicate predicate) { return FetchRequest{ "Item", std::move(predicate), {} }; }

bool eventually(const std::function<bool()>& condition, double seconds) {
    ProgressBound bound(seconds);
    // The condition is tested before the time bound, so one that already holds succeeds without
    // any wait.
    while (!condition()) {
        if (bound.passed()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ModelStoreTest::SetUp() {
    TestSandbox::SetUp();
    m_coordinator = openTestStore(m_root + "/store.sqlite");
    m_context = ObjectContext::make(m_coordinator);
    // The counter is static and would otherwise carry over from an earlier test in the same
    // process.
    Box::preparedDeletions = 0;
}

}  // namespace folivan::testing
