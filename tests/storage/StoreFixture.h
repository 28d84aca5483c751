#pragma once
// A sandbox whose document stores are opened afresh for each test, with the "ThreadDatabaseChange"
// notices counted and timed and the console's lines kept. Tests run on the main thread and drive its
// run loop; virtual time lets the 0.4 s notice delay pass without waiting.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/DocumentStore.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {

class StoreFixture : public TestSandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // The local store, after its readiness step has run: readyStore() expects it to be ready as well.
    std::shared_ptr<DocumentStore> openedStore();
    std::shared_ptr<DocumentStore> readyStore();
    // Lets go of the stores and opens the local one again on the same files, as a relaunch would.
    std::shared_ptr<DocumentStore> reopenStore();

    // Runs the main loop until the predicate holds; false after timeout seconds of real time, so that work
    // of other threads has time to arrive while virtual time runs ahead.
    bool runMainLoopUntil(const std::function<bool()>& predicate, double timeout = 10);
    // As runMainLoopUntil, but false only after idle seconds of real time without a new
    // "ThreadDatabaseChange" notice: work that saves again and again has as long as it keeps saving.
    bool runMainLoopWhileSaving(const std::function<bool()>& predicate, double idle);
    // What the store's look for page files it does not list finds, once the look has ended (a failure
    // when it does not end).
    std::vector<std::string> unlistedPages(const std::shared_ptr<DocumentStore>& store);
    // Runs the main loop for the (virtual) seconds, so that pending notices and merges arrive.
    void runMainLoopFor(double seconds);

    size_t noticeCount() const { return m_noticeTimes.size(); }
    bool consoleHas(const std::string& text) const;
    std::string localDatabasePath() const;
    // Runs the step with every file of the process limited to the size, as a full disk leaves them.
    static void withFileSizeLimit(std::uint64_t bytes, const std::function<void()>& step);
    // How many of this process's file descriptors are open on the file.
    static int openDescriptorsOf(const std::string& path);

    double m_start{ 0 };
    std::vector<double> m_noticeTimes;
};

}  // namespace folivan::testing
