// The page flip book: its title, its neighbours, following the store's changes and the search text.

#include <gtest/gtest.h>

#include "tests/library/PageViewerFixture.h"

namespace folivan::testing {
namespace {

using Direction = platform::PageViewController::NavigationDirection;

class PageFlipBookTest : public PageViewerFixture {};

// A single page is titled by the document's name, not "1 of 1", and an empty name becomes
// "Untitled". With no neighbour on either side, the forward turn has nowhere to go and returns
// false.
TEST_F(PageFlipBookTest, AOnePageDocumentIsTitledByItsNameAndHasNoNeighbours) {
    struct Case {
        std::string name, title;
    } cases[] = { { "Receipts", "Receipts" }, { "", "Untitled" } };
    for (const auto& c : cases) {
        auto document = makeDocument(local(), c.name, 1);
        showBook(pageAt(document, 0), false);
        EXPECT_EQ(m_book->title(), c.title);
        EXPECT_EQ(m_book->documentPageUUIDS().size(), 1u);
        EXPECT_EQ(m_book->viewControllerAfter(*m_book, *viewer()), nullptr);
        EXPECT_EQ(m_book->viewControllerBefore(*m_book, *viewer()), nullptr);
        EXPECT_FALSE(m_book->turnPage(Direction::Forward, false));
    }
}

// pageAt counts from zero, so index 1 is the page titled "2 of 3". One turn reaches the last page;
// the next is refused and must leave the title as it was.
TEST_F(PageFlipBookTest, ThreePagesOpenedOnTheSecondCountAndStopAtTheLast) {
    auto document = makeDocument(local(), "Letter", 3);
    showBook(pageAt(document, 1));
    EXPECT_EQ(m_book->title(), "2 of 3");
    EXPECT_EQ(m_navigation->navigationBar().findView("2 of 3") != nullptr, true);
    // The bar carries the shown viewer's export and Details buttons.
    EXPECT_EQ(m_book->navigationItem().rightBarButtonItems(),
              viewer()->navigationItem().rightBarButtonItems());
    EXPECT_TRUE(m_navigation->navigationBar().findView("Details"));

    EXPECT_TRUE(m_book->turnPage(Direction::Forward, false));
    EXPECT_EQ(m_book->title(), "3 of 3");
    EXPECT_EQ(viewer()->pageUUID(), pageAt(document, 2)->pageUUID());
    EXPECT_FALSE(m_book->turnPage(Direction::Forward, false));
    EXPECT_EQ(m_book->title(), "3 of 3");

    // A swipe turns back as the test call does.
    m_finger->swipe({ 60, 250 }, { 260, 250 });
    // The turns above pass false and are checked at once. The swipe gets time to run out before
    // the title is read.
    settle();
    EXPECT_EQ(m_book->title(), "2 of 3");
}

TEST_F(PageFlipBookTest, TheListFollowsAddedAndMovedPagesAfterTheNotice) {
    auto store = local();
    auto document = makeDocument(store, "Letter", 3);
    auto shown = pageAt(document, 2);
    showBook(shown, false);
    EXPECT_EQ(m_book->title(), "3 of 3");

    auto added = store->createNewPageForDocument(document);
    // Number 3 sorts the new page behind the shown one, so the title goes from "3 of 3" to "3 of
    // 4" and not to "4 of 4".
    added->setPageNumber(3);
    ASSERT_TRUE(document->commitSilent());
    EXPECT_EQ(m_book->title(), "3 of 3") << "nothing changes before the notice";
    announceChange();
    EXPECT_EQ(m_book->title(), "3 of 4");

    // The page library moves the shown page to the front.
    int number = 1;
    // The shown page takes 0 and the others 1, 2 and 3 in their old order. The counter moves on
    // only for the others, as just one branch of the conditional is evaluated, so no number is
    // used twice or left out.
    for (const auto& page : document->sortedPages()) page->setPageNumber(page == shown ? 0 : number++);
    ASSERT_TRUE(document->commitSilent());
    announceChange();
    EXPECT_EQ(m_book->title(), "1 of 4");
    EXPECT_EQ(m_book->documentPageUUIDS().front(), shown->pageUUID());
}

TEST_F(PageFlipBookTest, ADeletedShownPageEmptiesTheListAndLeavesTheStack) {
    auto store = local();
    auto document = makeDocument(store, "Letter", 2);
    auto uuid = pageAt(document, 0)->pageUUID();
    showBook(pageAt(document, 0));
    ASSERT_TRUE(store->deletePage(uuid));
    ASSERT_TRUE(document->commitSilent());
    platform::NotificationCenter::defaultCenter().post(ThreadDatabaseChangeNotification);
    // The list and title are checked straight after the post, before the main loop turns again;
    // leaving the stack is checked only after settle().
    EXPECT_TRUE(m_book->documentPageUUIDS().empty());
    EXPECT_EQ(m_book->title(), "Untitled");
    settle();
    EXPECT_EQ(m_navigation->topViewController(), m_rootScreen)
        << "the viewer of the deleted page popped the book";
}

TEST_F(PageFlipBookTest, TheSearchTextReachesTheFirstViewerOnlyThroughUpdateSearch) {
    auto document = makeDocument(local(), "Letter", 2);
    auto search = std::make_shared<FixedSearch>();
    search->text = "total";
    showBook(pageAt(document, 0), false);
    // The search parent is set after the first viewer was made, so that viewer has no text until
    // updateSearch() hands it over.
    m_book->setSearchParent(search);
    EXPECT_EQ(viewer()->searchText(), std::nullopt);
    m_book->updateSearch();
    EXPECT_EQ(viewer()->searchText(), "total");
    // The text changes without another updateSearch(): the viewer made by the turn has to fetch
    // "sum" by itself.
    search->text = "sum";
    ASSERT_TRUE(m_book->turnPage(Direction::Forward, false));
    EXPECT_EQ(viewer()->searchText(), "sum") << "a new viewer takes the text when it is made";
}

}  // namespace
}  // namespace folivan::testing
