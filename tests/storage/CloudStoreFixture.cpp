/*
 * Signs the sandboxed installation in to iCloud by writing the container's path to the
 * configuration, after the base set-up has provided the root folder, and opens the store for tests
 * that need it.
 */
#include "tests/storage/CloudStoreFixture.h"

#include <gtest/gtest.h>

#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace folivan::testing {

void CloudStoreFixture::SetUp() {
    StoreFixture::SetUp();
    m_container = m_root + "/container";
    platform::PropertyList::write(
        platform::Value(platform::Dictionary{ { "icloud_container", m_container } }),
        platform::Sandbox::configurationPath());
}

void CloudStoreFixture::TearDown() {
    // The failure count is shared by all coordinators, so a leftover would carry over into the
    // next test.
    platform::PersistentStoreCoordinator::failNextUbiquitousStoreAdditions(0, 0);
    StoreFixture::TearDown();
}

std::shared_ptr<DocumentStore> CloudStoreFixture::readyCloudStore() {
    auto store = DocumentStore::cloudInstance();
    EXPECT_TRUE(store);
    // A null store ends the check before the loop would use it.
    EXPECT_TRUE(store && runMainLoopUntil([&] { return store->readinessStepRan(); }));
    return store;
}

std::string CloudStoreFixture::cloudDatabasePath() const {
    return platform::Sandbox::documentsPath() + "/clouddb2.sqlite";
}

}  // namespace folivan::testing
