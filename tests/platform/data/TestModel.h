#pragma once
// A small model for the object-store tests: boxes that hold items, with an attribute of every type.
// Deleting a box deletes its items first, the way the system's records remove what hangs on them.

#include <functional>
#include <memory>
#include <string>

#include "platform/data/ManagedObjectModel.h"
#include "platform/data/ObjectContext.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

class Box : public platform::ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline int preparedDeletions = 0;
    static inline bool deletesItems = true;

protected:
    void prepareForDeletion() override;
};

// version 2 is the current model; version 1 lacks Item's "ratio" and "blob" and the "Label" entity.
std::shared_ptr<platform::ManagedObjectModel> makeTestModel(int version = 2);

// A coordinator over the model with the store at path added (migration allowed).
std::shared_ptr<platform::PersistentStoreCoordinator> openTestStore(const std::string& path, int version = 2);

std::shared_ptr<platform::ManagedObject> insertItem(
    platform::ObjectContext& context, const std::string& name,
    const std::shared_ptr<platform::ManagedObject>& box = nullptr);

platform::FetchRequest itemsWhere(platform::Predicate predicate = {});

// Waits, in real time, until the condition holds (work of other threads arriving); false once that work
// has stood for seconds.
bool eventually(const std::function<bool()>& condition, double seconds = 10);

// A test model's store in the sandbox, with one context of it.
class ModelStoreTest : public TestSandbox {
protected:
    void SetUp() override;

    std::shared_ptr<platform::PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<platform::ObjectContext> m_context;
};

}  // namespace folivan::testing
