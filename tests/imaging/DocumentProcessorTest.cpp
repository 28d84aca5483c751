/*
 * Runs a DocumentProcessor over pages stored by the fixture and checks, from job counts, page
 * states and captured console lines, what gets queued, in what order it runs and when a failing
 * page is given up. Pages reach the queue through a scan of the store, set off by a
 * database-change notification or addUnprocessedPages, or one at a time through appendPage.
 * Processing goes on beside the test body, so the tests pump the main loop until a condition holds
 * instead of reading results at once. Tear-down waits for an empty queue, so a test that suspends
 * the processor has to resume it before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/JobQueueNotification.h"
#include "imaging/DocumentProcessor.h"
#include "imaging/PageRetrySchedule.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/services/EvernoteSession.h"
#include "storage/MOCDelay.h"
#include "tests/imaging/ProcessingFixture.h"

namespace folivan::testing {
namespace {

class DocumentProcessorTest : public ProcessingFixture {
protected:
    void SetUp() override {
        ProcessingFixture::SetUp();
        m_processor = DocumentProcessor::init();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, FolivanJobQueueStateChangedNotification, nullptr,
            [this](const platform::Notification& notice) {
                // The job count is read when the notice is delivered, so an entry shows the queue
                // at that moment. The list has no lock and relies on delivery on the main thread,
                // where the test bodies read it.
                m_notices.push_back({ platform::Thread::isMainThread(), notice.object == m_processor.get(),
                                      m_processor->jobCount() });
            });
    }

    void TearDown() override {
        // The queue has to drain while the observer and the processor still exist. The observer
        // goes next, because its block dereferences m_processor, which the reset then clears. An
        // EXPECT lets this clean-up go on even if the wait times out.
        EXPECT_TRUE(runMainLoopUntil([&] { return m_processor->isEmpty(); }));
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        m_processor.reset();
        ProcessingFixture::TearDown();
    }

    std::string addProcessablePage() {
        // Rendered once and shared by later calls; the page still gets its own spec and its own
        // uuid.
        static const PhotoSpec photo = tiltedSheet(1200, 900);
        PageSpec spec = sheetPage(photo);
        return addPage(spec);
    }

    static void postDatabaseChange() {
        platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    }

    struct Notice {
        bool onMainThread;
        bool fromProcessor;
        int jobCount;
    };

    std::shared_ptr<DocumentProcessor> m_processor;
    std::vector<Notice> m_notices;
};

TEST_F(DocumentProcessorTest, ChangeNoticesGetEveryPageProcessedOneAfterTheOther) {
    std::vector<std::string> uuids = { addProcessablePage(), addProcessablePage(), addProcessablePage() };

    postDatabaseChange();
    // Pages are fetched anew on each pass, so the wait sees states that were committed in the
    // meantime.
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (const auto& uuid : uuids) {
            if (!page(uuid)->stateIsReady()) return false;
        }
        return true;
    }));

    // The one warp serves page after page, called from whichever thread reported each original.
    for (const auto& uuid : uuids) {
        auto processed = platform::JpegCodec::decodeFile(page(uuid)->processedFileURL());
        ASSERT_TRUE(processed);
        EXPECT_EQ(processed->bitmap().width(), 1240);
        // Changes committed while pages are processed can set off more scans; a count of one shows
        // that none of them queued the page again.
        EXPECT_EQ(linesContaining("Adding page " + uuid + " to processing queue"), 1);
    }
    std::vector<std::string> sequence;
    // Reduces the log to start and finish events. Strict alternation means no two tasks
    // overlapped; an overlap would show up as two starts in a row.
    for (const std::string& line : platform::ConsoleCapture::lines()) {
        if (line.find("PageProcessingTask started for") != std::string::npos) sequence.push_back("start");
        if (line.find("PageProcessingTask finish") != std::string::npos) sequence.push_back("finish");
    }
    EXPECT_EQ(sequence,
              (std::vector<std::string>{ "start", "finish", "start", "finish", "start", "finish" }));
}

TEST_F(DocumentProcessorTest, ASuspendedProcessorQueuesEachPageOnceAndRunsThemWhenResumed) {
    // With the queue held, both jobs stay countable; otherwise a page could finish before the
    // count of 2 is checked.
    m_processor->suspend();
    std::string camera = addProcessablePage();
    PageSpec evernote;
    evernote.original = photoOfPage(tiltedSheet(1200, 900));
    evernote.uploadMode = 1;
    std::string uploaded = addPage(evernote);

    // Both scans can come upon the same pages at the same time, so looking for a page in the queue
    // and adding it must act as one step for the "Adding page" counts to stay at one.
    std::thread first([&] { m_processor->addUnprocessedPages(m_store); });
    std::thread second([&] { m_processor->addUnprocessedPages(m_store); });
    first.join();
    second.join();
    postDatabaseChange();
    postDatabaseChange();
    // Both change notices must have been taken up before the counts are read, or a late scan could
    // still add a duplicate unseen. The extra run of the loop leaves time for what follows the log
    // line.
    ASSERT_TRUE(runMainLoopUntil([] { return linesContaining("Processor: Database changed") == 2; }));
    runMainLoopFor(1);

    EXPECT_EQ(m_processor->jobCount(), 2);
    EXPECT_EQ(linesContaining("Adding page " + camera), 1);
    EXPECT_EQ(linesContaining("Adding page " + uploaded), 1);
    EXPECT_EQ(linesContaining("PageProcessingTask started"), 0);

    m_processor->resume();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_processor->isEmpty(); }));
    EXPECT_TRUE(page(camera)->stateIsReady());
    EXPECT_TRUE(page(uploaded)->stateIsReady());
}

TEST_F(DocumentProcessorTest, TheUploadQueueHearsOfEachQueuedPageMeantForEvernoteWhileSignedIn) {
    m_processor->suspend();
    // A scan after a commit may tell of a page too, from the processor's own thread.
    std::mutex mutex;
    std::vector<std::string> told;
    // The callback holds references to the local mutex and list, and may run on the processor's
    // thread, hence the lock on both sides.
    DocumentProcessor::setPlaceholderCall([&](const std::string& pageUUID) {
        std::lock_guard guard(mutex);
        told.push_back(pageUUID);
    });
    auto toldOf = [&](const std::string& uuid) {
        std::lock_guard guard(mutex);
        // Tests for at least one call, not exactly one, since a scan may report the same page as
        // well as appendPage.
        return std::count(told.begin(), told.end(), uuid) > 0;
    };
    struct Case {
        std::int16_t uploadMode;
        bool signedIn;
        bool tells;
    };
    // Telling needs both conditions: mode 1 while signed in tells, and dropping either one
    // silences the call.
    for (const Case& c : { Case{ 1, true, true }, Case{ 0, true, false }, Case{ 1, false, false } }) {
        SCOPED_TRACE(std::to_string(c.uploadMode) + (c.signedIn ? " signed in" : " signed out"));
        // The session is shared across the process, so each case sets its sign-in state itself
        // instead of inheriting the previous one.
        auto& evernote = platform::EvernoteSession::shared();
        if (c.signedIn)
            ASSERT_TRUE(
                evernote.storeAuthorization({ "token", "https://evernote.invalid/shard/s1/notestore" }));
        else
            evernote.logout();
        PageSpec spec;
        spec.original = photoOfPage(tiltedSheet(800, 600));
        spec.uploadMode = c.uploadMode;
        const std::string uuid = addPage(spec);
        m_processor->appendPage(uuid);
        EXPECT_EQ(toldOf(uuid), c.tells);
        EXPECT_TRUE(m_processor->isProcessing(uuid)) << "queued like any other page";
    }
    platform::EvernoteSession::shared().logout();
    // Cleared before the captured locals go out of scope, and before resuming lets the queued
    // pages run.
    DocumentProcessor::setPlaceholderCall({});
    m_processor->resume();
}

TEST_F(DocumentProcessorTest, QueueChangesAreAnnouncedOnTheMainThread) {
    std::string uuid = addProcessablePage();

    m_processor->appendPage(uuid);
    // Until its task has ended the page is under way, and a processed page has not failed.
    EXPECT_TRUE(m_processor->isProcessing(uuid));
    // The emptiness check guards back(), which is undefined on an empty vector. The further second
    // of looping collects late notices, so that the checks below cover them too.
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_notices.empty() && m_notices.back().jobCount == 0; }));
    runMainLoopFor(1);

    EXPECT_FALSE(m_processor->isProcessing(uuid));
    EXPECT_FALSE(m_processor->hasFailed(uuid));
    EXPECT_TRUE(page(uuid)->stateIsReady());
    ASSERT_GE(m_notices.size(), 3u);
    EXPECT_EQ(m_notices.front().jobCount, 1);
    EXPECT_EQ(m_notices.back().jobCount, 0);
    for (const Notice& notice : m_notices) {
        EXPECT_TRUE(notice.onMainThread);
        EXPECT_TRUE(notice.fromProcessor);
    }
}

TEST_F(DocumentProcessorTest, APageThatKeepsFailingIsRetriedLaterAndLaterThenLeftAlone) {
    PageSpec noResolution;
    noResolution.original = photoOfPage(tiltedSheet(800, 600));
    // Two separate causes of failure: a decodable photo with a resolution of 0, and bytes that
    // open with the JPEG start marker but hold no picture.
    noResolution.dpi = 0;
    PageSpec undecodable;
    undecodable.original = platform::Data{ 0xFF, 0xD8, 'b', 'r', 'o', 'k', 'e', 'n' };
    for (const PageSpec& spec : { noResolution, undecodable }) {
        SCOPED_TRACE(spec.dpi);
        // The wait below needs exactly one "not trying again" line, so the lines of the first spec
        // must not count towards the second.
        platform::ConsoleCapture::start();
        std::string uuid = addPage(spec);

        const std::string started = "PageProcessingTask started for " + uuid;
        std::vector<double> starts;
        postDatabaseChange();
        ASSERT_TRUE(runMainLoopUntil([&] {
            // Notes the clock when the log holds more starts than have been recorded, at most one
            // per pass, so starts[i] is the time of attempt i + 1.
            if (linesContaining(started) > int(starts.size())) starts.push_back(platform::Clock::now());
            return linesContaining("not trying again before the next launch") == 1;
        }));
        // Further changes, such as the failures' own commits, queue the page no more.
        postDatabaseChange();
        runMainLoopFor(120);
        // The last task leaves the queue on the processor's thread after its completion block has logged,
        // which virtual time does not wait for.
        ASSERT_TRUE(runMainLoopUntil([&] { return m_processor->jobCount() == 0; }));

        EXPECT_EQ(linesContaining(started), PageRetrySchedule::kMaxAttempts);
        ASSERT_EQ(starts.size(), size_t(PageRetrySchedule::kMaxAttempts));
        // n attempts leave n - 1 gaps. The first must last at least kFirstDelay, and each later
        // one kDelayGrowth times the one before, less the tolerance.
        double delay = PageRetrySchedule::kFirstDelay;
        for (size_t i = 1; i < starts.size(); ++i, delay *= PageRetrySchedule::kDelayGrowth) {
            // Each start is seen within a few main-loop turns of virtual time.
            EXPECT_GE(starts[i] - starts[i - 1], delay - 0.5);
        }
        EXPECT_FALSE(page(uuid)->stateIsReady());
        EXPECT_TRUE(m_processor->hasFailed(uuid));
        EXPECT_FALSE(m_processor->isProcessing(uuid));
    }
}

}  // namespace
}  // namespace folivan::testing
