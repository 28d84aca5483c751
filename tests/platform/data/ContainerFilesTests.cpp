/*
 * Exercises folder watching, file presentation and the move between a local and a cloud path on
 * real files below the sandbox root. Watcher, monitor and document callbacks may run on other
 * threads, so the tests poll with eventually() for what must happen and pause for a fixed time
 * where nothing may happen. CountingDocument is the probe: its read count and list of moves show
 * whether a change on disk was taken for somebody else's write, for a deletion or for a move. The
 * fixture hands out a document once its completion handler has reported the open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/data/DirectoryWatcher.h"
#include "platform/data/FilePresenterMonitor.h"
#include "platform/data/UbiquityContainer.h"
#include "platform/foundation/FileDocument.h"
#include "platform/foundation/FileUtilities.h"
#include "tests/platform/data/TestModel.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using namespace platform;

// For checks that something does not happen, where there is no event to wait for. 400 ms covers
// eight of the 0.05 s intervals given to the presenter monitor.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

// A document that counts its reads and remembers where its file moved.
class CountingDocument : public FileDocument {
public:
    using FileDocument::FileDocument;

    // Atomic because tests poll it while a read may run on another thread. It counts successful
    // reads only.
    std::atomic<int> reads{ 0 };
    // Guards moves and lastRead, which the callbacks write while a test may be reading them.
    std::mutex mutex;
    std::vector<std::string> moves;
    std::string lastRead;
    // What a save writes, whatever was read before. A save therefore changes the file's content,
    // and the read count would rise if the monitor took it for a foreign write.
    Data toWrite = bytes("written by the document");

    // Returns a copy made under the lock, so a test can compare it while callbacks may still
    // append.
    std::vector<std::string> movesSoFar() {
        std::lock_guard guard(mutex);
        return moves;
    }

protected:
    bool readFromURL(const std::string& path, std::string&) override {
        auto read = readFile(path);
        if (!read) return false;
        {
            std::lock_guard guard(mutex);
            lastRead.assign(read->begin(), read->end());
        }
        // Raised after lastRead is stored, so a test that has seen the new count finds the
        // matching text.
        ++reads;
        return true;
    }
    std::optional<Data> contentsForType(std::string&) override { return toWrite; }
    void presentedItemDidMoveToURL(const std::string& path) override {
        std::lock_guard guard(mutex);
        moves.push_back(path);
    }
};

class ContainerFilesTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // Sets the path only. A test that needs the folder to exist beforehand makes it itself.
        m_folder = m_root + "/container/Documents";
    }

    std::shared_ptr<CountingDocument> openDocument(const std::string& path) {
        auto document = std::make_shared<CountingDocument>(path);
        std::atomic<bool> done = false, opened = false;
        document->openWithCompletionHandler([&](bool success) {
            // The result is stored before done, so the wait that ends on done finds the outcome
            // already there.
            opened = success;
            done = true;
        });
        EXPECT_TRUE(eventually([&] { return done.load(); }));
        EXPECT_TRUE(opened);
        return document;
    }

    std::string m_folder;
};

TEST_F(ContainerFilesTest, TheWatcherRescansAfterChangesWithAndWithoutNotifications) {
    for (bool notifications : { true, false }) {
        SCOPED_TRACE(notifications ? "inotify" : "polling");
        std::string folder = m_root + (notifications ? "/notified" : "/polled");
        std::atomic<int> runs = 0;
        // With inotify the poll interval is far off, so only the notification can bring the rescan in time.
        DirectoryWatcher watcher(folder, { notifications ? 60.0 : 0.05, notifications, "test watcher" },
                                 [&] { ++runs; });
        // Nothing has made the folder so far; start() has to create it before it returns.
        watcher.start();
        // At once, for a file written straight after, whenever the thread gets to run.
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        // The first run comes from starting, without any change to the folder. It is waited for
        // here so that it cannot pass for the reaction to the write below.
        ASSERT_TRUE(eventually([&] { return runs >= 1; }));
        EXPECT_EQ(watcher.usesNotifications(), notifications);
        int before = runs;
        ASSERT_TRUE(writeFileAtomically(folder + "/file", bytes("x")));
        EXPECT_TRUE(eventually([&] { return runs > before; }, 5));
        // A folder that goes (with its container, when the user signs out) is not made again.
        std::filesystem::remove_all(folder);
        before = runs;
        EXPECT_TRUE(eventually([&] { return runs > before; }, 5));
        // Two more intervals of the polling run, in which a rescan that recreated the folder would
        // show.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(std::filesystem::exists(folder));
        // Stopping has to wake the watcher's thread: in the first run the interval is 60 s, and a
        // stop that sat it out would miss the limit of one second by far.
        auto stopping = std::chrono::steady_clock::now();
        watcher.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
    }
}

TEST_F(ContainerFilesTest, PresentedFilesReadAgainAfterOtherWritesAndReportDeletionsOnce) {
    makeDirectories(m_folder);
    std::string path = m_folder + "/page_processed.jpg";
    ASSERT_TRUE(writeFileAtomically(path, bytes("first")));
    auto document = openDocument(path);
    // This one read is the opening itself; the later counts build on it.
    EXPECT_EQ(document->reads, 1);
    FilePresenterMonitor monitor(m_folder, { 0.05, true, "test presenters" });
    monitor.start();
    settle();
    // Starting to watch a folder whose document is already open must not count as a change to that
    // document.
    EXPECT_EQ(document->reads, 1);

    // A replacement and a write in place are both changes made elsewhere.
    ASSERT_TRUE(writeFileAtomically(path, bytes("second")));
    ASSERT_TRUE(eventually([&] { return document->reads == 2; }));
    // The temporary stream closes at the end of the statement, which flushes the text, so the file
    // then holds "second" plus " and more".
    std::ofstream(path, std::ios::app) << " and more";
    ASSERT_TRUE(eventually([&] { return document->reads == 3; }));
    {
        std::lock_guard guard(document->mutex);
        EXPECT_EQ(document->lastRead, "second and more");
    }

    // The document's own save is not.
    std::atomic<bool> saved = false;
    document->saveToURL(path, FileDocument::SaveOperation::ForOverwriting, [&](bool ok) { saved = ok; });
    // The pause has to begin after the save has finished, or it might end before the monitor could
    // see the written file.
    ASSERT_TRUE(eventually([&] { return saved.load(); }));
    settle();
    EXPECT_EQ(document->reads, 3);

    // A deletion reaches the document as a move to the same folder with "purg-" before the name,
    // here purg-page_processed.jpg. The file then written under the old name must bring neither a
    // second move nor a fourth read.
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_TRUE(eventually([&] { return !document->movesSoFar().empty(); }));
    ASSERT_TRUE(writeFileAtomically(path, bytes("a new file of the same name")));
    settle();
    EXPECT_EQ(document->movesSoFar(), std::vector<std::string>{ m_folder + "/purg-page_processed.jpg" });
    EXPECT_EQ(document->reads, 3);
    monitor.stop();
}

TEST_F(ContainerFilesTest, TheICloudMoveFollowsOpenDocumentsAndNeverReplacesAFile) {
    std::string local = m_root + "/Documents/page_thumbnail.jpg";
    std::string cloud = m_folder + "/page_thumbnail.jpg";
    makeDirectories(m_root + "/Documents");
    ASSERT_TRUE(writeFileAtomically(local, bytes("thumbnail")));
    auto document = openDocument(local);

    // The document's path and its list of moves are checked right after the call without waiting,
    // so the move has to inform open documents before it returns.
    ASSERT_TRUE(UbiquityContainer::setUbiquitous(true, local, cloud));
    EXPECT_FALSE(fileExists(local));
    EXPECT_EQ(readFile(cloud), bytes("thumbnail"));
    EXPECT_EQ(document->fileURL(), cloud);
    EXPECT_EQ(document->movesSoFar(), std::vector<std::string>{ cloud });

    std::string error;
    // The source is gone and the destination exists, so both reasons to refuse apply; the error
    // has to name the missing source.
    EXPECT_FALSE(UbiquityContainer::setUbiquitous(false, local, cloud, &error));
    EXPECT_NE(error.find("no file"), std::string::npos) << error;
    // Now both paths hold a file. The move back must fail and leave each with its own content,
    // which the different texts prove.
    ASSERT_TRUE(writeFileAtomically(local, bytes("another")));
    EXPECT_FALSE(UbiquityContainer::setUbiquitous(false, cloud, local, &error));
    EXPECT_NE(error.find("already"), std::string::npos) << error;
    EXPECT_EQ(readFile(cloud), bytes("thumbnail"));
    EXPECT_EQ(readFile(local), bytes("another"));
}

TEST_F(ContainerFilesTest, TheICloudMoveCopiesAcrossFileSystems) {
    // The sandbox is in memory or on the disk: the other of the two is the second file system.
    std::string other = "/dev/shm";
    struct stat here {
    }, there{};
    // Equal st_dev values mean one file system, where a plain rename would do and no copy would be
    // needed. With a sandbox in /dev/shm, for instance, the temporary directory is tried instead.
    if (::stat(m_root.c_str(), &here) == 0 && ::stat(other.c_str(), &there) == 0 &&
        here.st_dev == there.st_dev)
        other = std::filesystem::temp_directory_path().string();
    // Asked again because the replacement may also be on the sandbox's device, or one of the paths
    // may not exist. The test is then skipped, not failed.
    if (::stat(m_root.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    // This folder is outside the sandbox, so the test removes it itself at the end.
    std::string away = makeTemporaryFolder(other + "/folivan-move");
    std::string from = m_root + "/page_ocr.plist";
    std::string to = away + "/Documents/page_ocr.plist";
    ASSERT_TRUE(writeFileAtomically(from, bytes("boxes")));
    EXPECT_TRUE(UbiquityContainer::setUbiquitous(true, from, to));
    EXPECT_FALSE(fileExists(from));
    EXPECT_EQ(readFile(to), bytes("boxes"));
    // Exactly one entry: the copy may leave no temporary file beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(away + "/Documents"), {}), 1);
    std::filesystem::remove_all(away);
}

}  // namespace
}  // namespace folivan::testing
