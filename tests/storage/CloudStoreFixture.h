#pragma once
// A store fixture whose installation is signed in to an iCloud container in its sandbox; the container
// folder itself is made by the tests that want it to exist.

#include <memory>
#include <string>

#include "tests/storage/StoreFixture.h"

namespace folivan::testing {

class CloudStoreFixture : public StoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The iCloud store, after its opening and readiness steps have run (it may still have no file open).
    std::shared_ptr<DocumentStore> readyCloudStore();
    std::string cloudDatabasePath() const;

    std::string m_container;
};

}  // namespace folivan::testing
