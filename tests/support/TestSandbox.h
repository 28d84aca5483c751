#pragma once
// Gives each test a sandbox folder of its own (removed afterwards) and fresh user defaults, so no test
// sees another's files or settings.

#include <gtest/gtest.h>

#include <string>

namespace folivan::testing {

class TestSandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Acts out a relaunch: the user defaults are read back from disk.
    void relaunch();
    // Hooks for a test that makes the sandbox's folders special: the first runs once the sandbox is made
    // and before anything opens in it, the second before it is removed.
    virtual void prepareSandbox() {}
    virtual void restoreSandbox() {}

    std::string m_root;
};

// Makes a fresh empty folder for a test's files, in memory where the machine has a place for it.
std::string makeTemporaryFolder(const std::string& prefix);

}  // namespace folivan::testing
