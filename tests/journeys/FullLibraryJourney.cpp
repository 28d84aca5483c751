// The library of a person who has scanned for years: 1,000 documents of 1 to 5 pages, every third with
// recognised text, filled in through the store's own code before the program starts. The library opens
// with its thumbnails, goes into editing and back, finds documents by a recognised word and by title, and
// opens the one found.
#include <cstdlib>
#include <filesystem>

#include "tests/journeys/Journey.h"
#include "tests/support/Require.h"

namespace folivan::testing {
namespace {

constexpr int documentCount = 1000;

class FullLibraryJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(fillLibrary(documentCount));
    }

    // Types the words into the search field, as a person would, and answers the titles shown once the
    // list has stood still for a moment.
    std::vector<std::string> search(const std::string& words) {
        auto field = [&] {
            auto fields = views().ofType("TextField");
            return fields.empty() ? std::optional<ShownView>() : fields.back();
        };
        if (!field()) {
            EXPECT_TRUE(tap("Search"));
            waitUntil([&] { return field().has_value(); }, 10);
        }
        if (!field()) return { "no search field" };
        // An empty field shows its placeholder.
        auto cleared = [&] { return field() && (field()->text.empty() || field()->text == "Search"); };
        desktop().click(field()->centre());
        for (int i = 0; i < 40 && !cleared(); ++i) {
            desktop().key("BackSpace");
            waitUntil([] { return false; }, 0.05);
        }
        require(waitUntil(cleared, 5), "the search field was not cleared");
        type(words);
        require(waitUntil([&] { return field() && field()->text == words; }, 10),
                "the search field does not show \"" + words + "\"");
        std::vector<std::string> shown, before{ "none yet" };
        waitUntil(
            [&] {
                shown = tileTitles();
                // Every search here finds fewer than all, while the first letters typed ("Document") still
                // find them all: the answer is in once the list is no longer every document's and stands
                // still for a moment longer than the tiles take to move, however long a loaded machine takes
                // to search.
                bool same = shown == before && shown != m_everyDocument;
                before = shown;
                if (same) waitUntil([] { return false; }, 1.5);
                return same && tileTitles() == shown;
            },
            15);
        return shown;
    }

    // The titles shown before any search.
    std::vector<std::string> m_everyDocument;
};

TEST_F(FullLibraryJourney, OpensEditsSearchesAndOpensADocument) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(tap("Documents"));
    ASSERT_TRUE(waitFor("Import"));
    // The newest documents come first, each with its title under its stack of pictures.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto titles = tileTitles();
            return titles.size() >= 4 &&
                   std::find(titles.begin(), titles.end(), "Document 0") != titles.end();
        },
        15))
        << "shown:" << views().reachableNames();
    ASSERT_TRUE(waitUntil([&] { return views().ofType("ActivityIndicatorView").empty(); }, 15))
        << "a tile on screen still waits for its pictures";
    m_everyDocument = tileTitles();
    keepPicture("opened");

    ASSERT_TRUE(tap("Edit"));
    ASSERT_TRUE(waitFor("Done", 10)) << "editing, the button still reads \"Edit\"";
    ASSERT_TRUE(tap("Done"));
    ASSERT_TRUE(waitFor("Edit", 10));

    // Only every third document holds the recognised word.
    auto found = search("thirty");
    EXPECT_FALSE(found.empty());
    for (const auto& title : found) {
        ASSERT_TRUE(title.starts_with("Document ")) << title;
        EXPECT_EQ(std::atoi(title.c_str() + 9) % 3, 0) << title << " has no recognised text with the word";
    }
    keepPicture("found-by-text");
    EXPECT_EQ(search("Document 775"), std::vector<std::string>{ "Document 775" });

    // A one-page document opens in the page viewer.
    std::optional<ShownView> tile;
    for (const auto& shown : views().ofType("ThumbnailButton"))
        if (shown.reachable && !tile) tile = shown;
    ASSERT_TRUE(tile) << "shown:" << views().reachableNames();
    desktop().click(tile->centre());
    ASSERT_TRUE(waitFor("Details", 15)) << "shown:" << views().reachableNames();
    keepPicture();
    EXPECT_EQ(stuckMainLoopReports(), "");
}

}  // namespace
}  // namespace folivan::testing
