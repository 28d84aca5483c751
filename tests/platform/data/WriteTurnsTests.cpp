/*
 * Checks the per-file queue that lets one writer at a time hold a file's turn, first through take
 * and give directly, then through SQLite connections whose transactions hold it. A take that
 * succeeds is paired with a give, while one that times out returns false and has nothing to give
 * back. The turns are reached by static calls and so shared by the whole process, which is why the
 * tests use paths of their own. Sleeps and atomic flags fix the order in which the competing
 * threads ask.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/data/SqliteConnection.h"
#include "platform/data/WriteTurns.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/Thread.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Waits until the condition holds, at most ten seconds.
bool eventually(const std::function<bool()>& condition) {
    // The condition is asked once more after the last sleep, so a change during that sleep still
    // counts.
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
}

TEST(WriteTurnsTest, WritersAreServedInTheOrderTheyAskedAndOneThatGaveUpLeavesItsPlace) {
    const std::string file = "/turns/served-in-order";
    // The test holds the turn itself, so that all four writers have to queue behind it.
    ASSERT_TRUE(WriteTurns::take(file, 1s));
    std::mutex mutex;
    std::vector<int> served;
    std::atomic<int> asked{ 0 };
    std::vector<std::thread> writers;
    // Writer 1 gives up before its turn comes; 0, 2 and 3 are served as they asked.
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&, writer] {
            ++asked;
            // The turn stays taken for over 400 ms after the last writer asked, so 200 ms run out
            // and 10 s do not.
            bool taken = WriteTurns::take(file, writer == 1 ? 200ms : 10s);
            if (!taken) return;
            {
                // The lock keeps the list sound even if two writers were wrongly served at once.
                std::lock_guard lock(mutex);
                served.push_back(writer);
            }
            WriteTurns::give(file);
        });
        // The count goes up just before take is called, so it only shows that the writer is about
        // to ask. The pause after it lets the writer join the queue before the next one starts.
        ASSERT_TRUE(eventually([&] { return asked == writer + 1; }));
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(400ms);
    WriteTurns::give(file);
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(served, (std::vector<int>{ 0, 2, 3 }));
    // Another file's queue is its own.
    EXPECT_TRUE(WriteTurns::take(file, 0ms));
    // A wait of zero succeeds although the first file's turn is still held.
    EXPECT_TRUE(WriteTurns::take("/turns/another", 0ms));
    WriteTurns::give(file);
    WriteTurns::give("/turns/another");
}

// A stalled save must name what stalls it: the console while it waits, the error when it gives up.
TEST(WriteTurnsTest, AWriterKeptWaitingNamesTheThreadThatHoldsTheTurn) {
    const std::string file = "/turns/held";
    std::atomic<bool> held{ false };
    std::atomic<bool> release{ false };
    std::thread holder([&] {
        Thread::current()->setName("Holding Thread");
        ASSERT_TRUE(WriteTurns::take(file, 1s));
        held = true;
        while (!release) std::this_thread::sleep_for(10ms);
        WriteTurns::give(file);
    });
    ASSERT_TRUE(eventually([&] { return held.load(); }));
    ConsoleCapture::start();
    std::string named;
    // Giving up after 2.5 s leaves half a second of slack before the reported "2." would turn into
    // "3.".
    EXPECT_FALSE(WriteTurns::take(file, 2500ms, &named));
    EXPECT_NE(named.find("thread \"Holding Thread\" for 2."), std::string::npos) << named;
    EXPECT_TRUE(ConsoleCapture::hasLineContaining(
        "A writer of /turns/held is waiting for its turn, held by thread \"Holding Thread\""));
    // The holder loops until this is set, so it must come before the join.
    release = true;
    holder.join();
    EXPECT_TRUE(WriteTurns::take(file, 1s));
    WriteTurns::give(file);
}

class WriteTurnsStoreTest : public folivan::testing::TestSandbox {};

TEST_F(WriteTurnsStoreTest, AConnectionGivesItsTurnBackWhenItsTransactionEndsHoweverItEnds) {
    const std::string path = m_root + "/store.sqlite";
    auto first = SqliteConnection::open(path, true, nullptr);
    auto second = SqliteConnection::open(m_root + "/./store.sqlite", false, nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->execute("CREATE TABLE t (x INTEGER)"));
    // Closing destroys the connection with its transaction still open, so that entry resets the
    // captured pointer and ignores its argument.
    const struct {
        const char* name;
        std::function<void(SqliteConnection&)> end;
    } endings[] = {
        { "commit", [](SqliteConnection& c) { EXPECT_TRUE(c.commit()); } },
        { "rollback", [](SqliteConnection& c) { c.rollback(); } },
        { "closing", [&](SqliteConnection&) { first.reset(); } },
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        if (!first) first = SqliteConnection::open(path, false, nullptr);
        ASSERT_TRUE(first->begin());
        ASSERT_TRUE(first->execute("INSERT INTO t VALUES (1)"));
        // The other connection, spelled another way, waits behind it.
        std::atomic<bool> begun{ false };
        std::thread waiter([&] {
            // The flag is written only when begin returns, so it stays false for as long as the
            // waiter is blocked.
            begun = second->begin();
            // Ends the second connection's transaction, so that the next round's begin on the
            // first one is not kept waiting.
            if (begun) second->rollback();
        });
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(begun);
        ending.end(*first);
        waiter.join();
        EXPECT_TRUE(begun);
    }
}

}  // namespace
}  // namespace platform
