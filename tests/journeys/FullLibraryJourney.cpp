// The library of a person who has scanned for years: 1,000 documents of 1 to 5 pages, every third with
// recognised text, filled in through the store's own code before the program starts. The library opens
// with its thumbnails, goes into editing and back, finds documents by a recognised word and by title, and
// opens the one found.
#include <functional>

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

    // Types the words into the search field, as a person would.
    void search(const std::string& words) {
        auto field = [&] {
            auto fields = views().ofType("TextField");
            return fields.empty() ? std::optional<ShownView>() : fields.back();
        };
        if (!field()) {
            EXPECT_TRUE(tap("Search"));
            waitUntil([&] { return field().has_value(); }, 10);
        }
        require(field().has_value(), "no search field");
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
    }

    // Waits for the list to show the titles that answer, and for them to stand a moment longer than the
    // tiles take to move. Until a search is answered the list shows the last answer, however long a loaded
    // machine takes to search; the titles shown in the end are in the message.
    ::testing::AssertionResult showsInTheEnd(
        const std::function<bool(const std::vector<std::string>&)>& answers) {
        std::vector<std::string> shown;
        bool stands = waitUntil(
            [&] {
                if (!answers(shown = tileTitles())) return false;
                waitUntil([] { return false; }, 1.5);
                return tileTitles() == shown;
            },
            60);
        if (stands) return ::testing::AssertionSuccess();
        std::string titles;
        for (const auto& title : shown) titles += " \"" + title + "\"";
        return ::testing::AssertionFailure() << "shown:" << titles;
    }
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
    // The tiles on screen get their pictures one after another, however slowly a loaded machine reads
    // them: the wait goes on while more come.
    auto waiting = [&] { return views().ofType("ActivityIndicatorView").size(); };
    for (size_t before = waiting(); before > 0; before = waiting())
        ASSERT_TRUE(waitUntil([&] { return waiting() < before; }, 15))
            << before << " tiles on screen still wait for their pictures";
    keepPicture("opened");

    ASSERT_TRUE(tap("Edit"));
    ASSERT_TRUE(waitFor("Done", 10)) << "editing, the button still reads \"Edit\"";
    ASSERT_TRUE(tap("Done"));
    ASSERT_TRUE(waitFor("Edit", 10));

    // Only every third document holds the recognised word: the list shows them, the newest first.
    search("thirty");
    EXPECT_TRUE(showsInTheEnd([](const std::vector<std::string>& shown) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != "Document " + std::to_string(3 * i)) return false;
        return !shown.empty();
    })) << "not every third document";
    keepPicture("found-by-text");
    search("Document 775");
    EXPECT_TRUE(showsInTheEnd([](const std::vector<std::string>& shown) {
        return shown == std::vector<std::string>{ "Document 775" };
    })) << "not the document so named alone";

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
