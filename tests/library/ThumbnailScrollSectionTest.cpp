/*
 * Checks how a grid section keeps its tiles: one per key, in an order that moves, orderings and
 * removals change and that order() reads back as tags. SetUp() makes the grid, then the section,
 * then tiles a, b and c, which each test starts from through m_section. The section's tiles are
 * made inside offMain() or on threads of a test's own, while lookups with false also run on the
 * test's thread. A tile reaches the scroll view through a pass, so pass() comes before a check
 * that expects it there.
 */
#include <gtest/gtest.h>

#include "platform/foundation/LockTracker.h"
#include "platform/ui/MainThreadChecker.h"
#include "storage/Document.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {
namespace {

class ThumbnailScrollSectionTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        makeGrid();
        offMain([&] {
            m_section = m_grid->sectionForKey("localdocuments", true);
            for (const char* key : { "a", "b", "c" }) m_section->buttonForKey(key, true);
        });
    }

    std::vector<std::string> order() const {
        std::vector<std::string> keys;
        for (const auto& tile : m_section->buttonPositions()) keys.push_back(tile->tag());
        return keys;
    }

    std::shared_ptr<ThumbnailScrollSection> m_section;
};

TEST_F(ThumbnailScrollSectionTest, OneTilePerKey) {
    std::shared_ptr<ThumbnailButton> again, missing;
    offMain([&] {
        again = m_section->buttonForKey("a", true);
        // With false a missing key gives null and adds nothing, as the unchanged order below
        // shows.
        missing = m_section->buttonForKey("z", false);
    });
    EXPECT_EQ(again, m_section->buttonForKey("a", false));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(order(), (std::vector<std::string>{ "a", "b", "c" }));
    EXPECT_EQ(m_section->indexOfTag("c"), 2);
    // 2147483647 is the largest int and marks an absent tag, so a caller must test for it before
    // using the result as an index.
    EXPECT_EQ(m_section->indexOfTag("z"), 2147483647);
    // A new tile starts hidden, reporting to the grid, and outside the scroll view until a pass puts it
    // there.
    EXPECT_TRUE(again->isHidden());
    EXPECT_EQ(again->delegate(), std::static_pointer_cast<ThumbnailButtonProtocol>(m_grid));
    EXPECT_EQ(again->superview(), nullptr);
    pass(*m_grid);
    EXPECT_EQ(again->superview(), m_grid->scroll().get());
    EXPECT_EQ(again->lastModified(), 0u);
    EXPECT_EQ(again->title(), "");
    EXPECT_EQ(m_grid->sectionForKey("localdocuments", true), m_section);
    EXPECT_EQ(m_section->tag(), "localdocuments");
}

TEST_F(ThumbnailScrollSectionTest, MovesClampToTheEnds) {
    struct Case {
        std::string key;
        int index;
        std::vector<std::string> order;
    };
    // Three tiles have places 0 to 2, so 3 and 9 lie past the end and, like the negative indexes,
    // mean last. The key z has no tile and changes nothing.
    for (const Case& c : { Case{ "a", -1, { "b", "c", "a" } }, Case{ "a", -5, { "b", "c", "a" } },
                           Case{ "a", 9, { "b", "c", "a" } }, Case{ "a", 3, { "b", "c", "a" } },
                           Case{ "c", 0, { "c", "a", "b" } }, Case{ "b", 1, { "a", "b", "c" } },
                           Case{ "z", 0, { "a", "b", "c" } } }) {
        // Moving a, b and c to the end in turn restores the start order whatever the last case
        // left: c a b becomes c b a, then c a b, then a b c.
        for (const char* key : { "a", "b", "c" }) m_section->moveButtonWithTag(key, -1);
        m_section->moveButtonWithTag(c.key, c.index);
        EXPECT_EQ(order(), c.order) << c.key << " to " << c.index;
    }
    auto stranger = ThumbnailButton::buttonWithTag("stranger");
    m_section->moveButton(stranger, 0);
    EXPECT_EQ(order(), (std::vector<std::string>{ "a", "b", "c" }));
}

TEST_F(ThumbnailScrollSectionTest, AnOrderPutsItsTilesFirstAndTheRestAfterAsTheyWere) {
    struct Case {
        std::vector<std::string> first;
        std::vector<std::string> order;
    };
    // Carries the tag of a real tile but is another object. Were tiles matched by tag, the last
    // case would give b c a; the expected c a b shows that the object itself counts.
    auto stranger = ThumbnailButton::buttonWithTag("b");
    // A tile listed twice takes its first place only, so c c a gives c a b, with the unlisted b
    // behind.
    for (const Case& c :
         { Case{ { "c", "b", "a" }, { "c", "b", "a" } }, Case{ { "b" }, { "b", "a", "c" } },
           Case{ { "c", "a" }, { "c", "a", "b" } }, Case{ {}, { "a", "b", "c" } },
           Case{ { "c", "c", "a" }, { "c", "a", "b" } }, Case{ { "stranger", "c" }, { "c", "a", "b" } } }) {
        for (const char* key : { "a", "b", "c" }) m_section->moveButtonWithTag(key, -1);
        std::vector<std::shared_ptr<ThumbnailButton>> first;
        for (const auto& key : c.first)
            first.push_back(key == "stranger" ? stranger : m_section->buttonForKey(key, false));
        m_section->orderButtons(first);
        EXPECT_EQ(order(), c.order) << ::testing::PrintToString(c.first);
    }
}

TEST_F(ThumbnailScrollSectionTest, SnapshotsKeepTheirOrder) {
    auto before = m_section->buttonPositions();
    auto keys = m_section->allKeys();
    m_section->moveButtonWithTag("a", -1);
    // The list taken earlier still begins with a, though the section now ends with it, so a loop
    // over such a list is not disturbed by moves.
    EXPECT_EQ(before[0]->tag(), "a");
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(m_section->buttonUUIDS().size(), 3u);
}

TEST_F(ThumbnailScrollSectionTest, RemovedKeyGetsANewTile) {
    auto old = m_section->buttonForKey("b", false);
    m_section->removeButtonForUUID("z", false);
    EXPECT_EQ(m_section->buttonCount(), 3u);
    offMain([&] { m_section->removeButtonForUUID("b", true); });
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(old->delegate(), nullptr);
    EXPECT_EQ(m_section->buttonForKey("b", false), nullptr);
    std::shared_ptr<ThumbnailButton> fresh;
    offMain([&] { fresh = m_section->buttonForKey("b", true); });
    EXPECT_NE(fresh, old);
    // The new tile goes to the end; the key doesn't win back its old place between a and c.
    EXPECT_EQ(order(), (std::vector<std::string>{ "a", "c", "b" }));
}

TEST_F(ThumbnailScrollSectionTest, KeysRemovedTogetherLeaveTheRestInOrder) {
    auto a = m_section->buttonForKey("a", false), c = m_section->buttonForKey("c", false);
    // The list names c twice and the unknown z; neither disturbs the removal of the others.
    offMain([&] { m_section->removeButtonsForUUIDs({ "c", "z", "a", "c" }, true); });
    EXPECT_EQ(order(), (std::vector<std::string>{ "b" }));
    for (const auto& gone : { a, c }) {
        EXPECT_EQ(gone->superview(), nullptr) << gone->tag();
        EXPECT_EQ(gone->delegate(), nullptr) << gone->tag();
    }
    EXPECT_EQ(m_section->buttonForKey("a", false), nullptr);
    EXPECT_NE(m_section->buttonForKey("b", false), nullptr);
}

TEST_F(ThumbnailScrollSectionTest, ThreadsAskingOneKeyShareOneTile) {
    platform::MainThreadChecker::clearViolations();
    platform::LockTracker::clearViolations();
    // Sized before the threads start: each writes to its own slot, so no lock is needed, and the
    // joins below come before the slots are read.
    std::vector<std::shared_ptr<ThumbnailButton>> got(8);
    std::atomic<int> done{ 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            got[i] = m_section->buttonForKey("shared", true);
            ++done;
        });
    }
    EXPECT_TRUE(pump([&] { return done.load() == 8; }));
    for (auto& thread : threads) thread.join();
    settle();
    for (const auto& tile : got) EXPECT_EQ(tile, got[0]);
    EXPECT_EQ(m_section->buttonCount(), 4u);
    pass(*m_grid);
    size_t inScroll = 0;
    for (const auto& view : m_grid->scroll()->subviews()) {
        auto tile = std::dynamic_pointer_cast<ThumbnailButton>(view);
        inScroll += tile && tile->tag() == "shared";
    }
    EXPECT_EQ(inScroll, 1u);
    EXPECT_TRUE(platform::MainThreadChecker::violations().empty());
    EXPECT_TRUE(platform::LockTracker::violations().empty());
}

TEST_F(ThumbnailScrollSectionTest, DocumentTilesTakeDateAndTitle) {
    auto store = DocumentStore::localInstance();
    ASSERT_TRUE(pump([&] { return store->isReady(); }));
    std::string uuid;
    {
        auto document = store->createNewDocumentForCategory("category");
        document->setDocumentName("Lease");
        document->setLastModified(1736942400);
        store->createNewPageForDocument(document);
        uuid = document->documentUUID();
        // Committed before the worker asks, since it reads through a context of its own thread;
        // only the uuid leaves this block.
        store->commitThread();
    }
    std::shared_ptr<ThumbnailButton> tile;
    offMain([&] {
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        tile = m_section->buttonForKey(uuid, true);
    });
    EXPECT_EQ(tile->title(), "Lease");
    EXPECT_EQ(tile->lastModified(), 1736942400u);
    platform::RunLoop::main().runFor(1);
}

}  // namespace
}  // namespace folivan::testing
