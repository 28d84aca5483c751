#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/foundation/FileUtilities.h"
#include "tests/storage/InstallationProcess.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

// Two installations, each a process with its own sandbox, signed in to one iCloud container.
class TwoInstallationsTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        std::string container = m_root + "/container";
        platform::makeDirectories(container);
        m_a = std::make_unique<InstallationProcess>(m_root + "/A", container);
        m_b = std::make_unique<InstallationProcess>(m_root + "/B", container);
        ASSERT_EQ(m_a->send("open"), "ready cloud=1");
        ASSERT_EQ(m_b->send("open"), "ready cloud=1");
    }
    void TearDown() override {
        EXPECT_EQ(m_a->quit(), 0);
        EXPECT_EQ(m_b->quit(), 0);
        if (HasFailure()) std::cerr << "A:\n" << m_a->console() << "\nB:\n" << m_b->console();
        TestSandbox::TearDown();
    }

    // "created <document> <page>" as its two UUIDs.
    static std::pair<std::string, std::string> created(const std::string& answer) {
        std::istringstream words(answer);
        std::string word, document, page;
        words >> word >> document >> page;
        EXPECT_EQ(word, "created");
        return { document, page };
    }

    static int notices(const std::string& answer) { return std::stoi(answer.substr(answer.find(' ') + 1)); }

    std::unique_ptr<InstallationProcess> m_a;
    std::unique_ptr<InstallationProcess> m_b;
};

TEST_F(TwoInstallationsTest, ADocumentMadeInOneAppearsInTheOtherWhichDoesNotProcessItsPage) {
    int before = notices(m_b->send("notices"));
    auto [document, page] = created(m_a->send("create cloud"));

    EXPECT_TRUE(m_b->sendUntil("list cloud", "documents 1 " + document + ":1"));
    EXPECT_TRUE(m_b->sendUntil("has-log ---------- Incoming Changes from iCloud -----------", "yes"));
    EXPECT_GT(notices(m_b->send("wait-notices " + std::to_string(before + 1) + " 5")), before);
    EXPECT_EQ(m_b->send("has-log Incoming merge from iCloud"), "yes");
    // Each installation processes only the pages it made.
    EXPECT_EQ(m_a->send("to-process cloud"), "pages 1 " + page);
    EXPECT_EQ(m_b->send("to-process cloud"), "pages 0");
    EXPECT_EQ(m_b->send("list local"), "documents 0");

    // And the other way round, on the same records.
    auto [other, otherPage] = created(m_b->send("create cloud"));
    EXPECT_TRUE(m_a->sendUntil("to-process cloud", "pages 1 " + page));
    std::string list;
    for (int i = 0; i < 100 && list.find(other) == std::string::npos; ++i) {
        list = m_a->send("list cloud");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(list.find("documents 2"), std::string::npos) << list;
    EXPECT_NE(list.find(other + ":1"), std::string::npos) << list;
}

TEST_F(TwoInstallationsTest, PageFileChangesAndDeletionsReachTheOtherInstallationsOpenWrapper) {
    auto [document, page] = created(m_a->send("create cloud"));
    ASSERT_EQ(m_a->send("write-processed " + page), "saved");
    ASSERT_TRUE(m_b->sendUntil("list cloud", "documents 1 " + document + ":1"));
    ASSERT_EQ(m_b->send("present-processed " + page), "presenting");
    EXPECT_EQ(m_b->send("reports"), "changed 1 deleted 0");

    ASSERT_EQ(m_a->send("write-processed " + page), "saved");
    EXPECT_TRUE(m_b->sendUntil("reports", "changed 2 deleted 0"));

    ASSERT_EQ(m_a->send("delete-page " + page), "deleted");
    EXPECT_TRUE(m_b->sendUntil("reports", "changed 2 deleted 1"));
    EXPECT_TRUE(m_b->sendUntil("list cloud", "documents 0"));
    // Later scans of the folder report nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(m_b->send("reports"), "changed 2 deleted 1");
    EXPECT_EQ(m_b->send("has-log Item was deleted: purg-" + page + "_processed.jpg"), "yes");
}

TEST_F(TwoInstallationsTest, ADocumentMovedToICloudReachesTheOtherWithItsFiles) {
    auto [document, page] = created(m_a->send("create local"));
    // A page without its processed file cannot go yet, and nothing of it leaves.
    EXPECT_EQ(m_a->send("move " + document + " cloud"), "failed");
    EXPECT_EQ(m_a->send("list local"), "documents 1 " + document + ":1");
    EXPECT_EQ(m_a->send("list cloud"), "documents 0");

    ASSERT_EQ(m_a->send("write-processed " + page), "saved");
    EXPECT_EQ(m_a->send("move " + document + " cloud"), "moved");
    EXPECT_EQ(m_a->send("list local"), "documents 0");
    EXPECT_EQ(m_a->send("list cloud"), "documents 1 " + document + ":1");
    EXPECT_TRUE(m_b->sendUntil("list cloud", "documents 1 " + document + ":1"));
    EXPECT_EQ(m_b->send("present-processed " + page), "presenting");
    EXPECT_EQ(m_b->send("list local"), "documents 0");
}

}  // namespace
}  // namespace folivan::testing
