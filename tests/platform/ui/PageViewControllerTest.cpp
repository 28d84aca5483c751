/*
 * Turns the pages of a three-leaf book by finger swipes and by direct calls, and checks which page
 * ends up shown and who is told about it. Leaves and book write into one shared log, so a single
 * comparison covers both the appearance calls and the delegate's report, in order. The book makes
 * leaves when asked for a neighbour and answers null at either end. Before a test body runs, leaf
 * 1 is already on screen inside a navigation controller, and its first appearance is in the log,
 * so tests that look at a later turn clear the log first.
 */
#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/ScrollView.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// A page that logs its appearance calls.
class Leaf : public ViewController {
public:
    Leaf(int number, Log& log) : m_number(number), m_log(log) { setTitle("leaf " + std::to_string(number)); }
    int number() const { return m_number; }
    void viewWillAppear(bool) override { m_log.push_back(title() + " will-appear"); }
    void viewDidAppear(bool) override { m_log.push_back(title() + " did-appear"); }
    void viewWillDisappear(bool) override { m_log.push_back(title() + " will-disappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(title() + " did-disappear"); }

private:
    int m_number;
    // Held by reference, so the log has to outlive the leaf, which still writes to it while being
    // turned away.
    Log& m_log;
};

// A book of count leaves, made on demand.
class Book : public PageViewControllerDataSource, public PageViewControllerDelegate {
public:
    Book(int count, Log& log) : m_count(count), m_log(log) {}
    std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                         ViewController& shown) override {
        // The unchecked cast holds only because every page given to the controller in these tests
        // is a Leaf.
        int n = static_cast<Leaf&>(shown).number();
        // A new leaf is made on each request, so tests compare page numbers rather than pointers.
        return n > 0 ? std::make_shared<Leaf>(n - 1, m_log) : nullptr;
    }
    std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& shown) override {
        int n = static_cast<Leaf&>(shown).number();
        // With three leaves, leaf 1 gives 2 < 3 and gets leaf 2, while leaf 2 gives 3 < 3 and gets
        // null, which ends the book.
        return n + 1 < m_count ? std::make_shared<Leaf>(n + 1, m_log) : nullptr;
    }
    void didFinishAnimating(PageViewController& pages, bool finished,
                            const std::vector<std::shared_ptr<ViewController>>& previous,
                            bool completed) override {
        // The new title is read from the controller during the callback, so the logged line also
        // shows that the page list was already switched by then.
        m_log.push_back("finished " + previous.at(0)->title() + " -> " +
                        pages.viewControllers().at(0)->title() + (finished && completed ? " completed" : ""));
    }

private:
    int m_count;
    Log& m_log;
};

class PageViewControllerTest : public folivan::testing::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        m_pages->setDataSource(m_book);
        m_pages->setDelegate(m_book);
        m_pages->setTitle("Book");
        // Starting on the middle leaf leaves a neighbour on both sides, so a test can turn either
        // way at once.
        m_pages->setViewControllers({ std::make_shared<Leaf>(1, m_log) },
                                    PageViewController::NavigationDirection::Forward, false);
        m_window->setRootViewController(m_navigation);
        settle();
    }

    int shown() const { return static_cast<Leaf&>(*m_pages->viewControllers().at(0)).number(); }
    void swipe(double fromX, double toX) {
        // The height stays at 300, so the movement is purely horizontal. From 250 to 50 asks for
        // the next page, from 50 to 250 for the previous one. Settling afterwards lets the turn
        // end before anything is checked.
        m_finger->swipe({ fromX, 300 }, { toX, 300 });
        settle();
    }

    // The order of these members matters: the book's initializer uses the log and the navigation
    // controller's uses the pages. Destruction runs in reverse, so the log goes last.
    Log m_log;
    std::shared_ptr<Book> m_book{ std::make_shared<Book>(3, m_log) };
    std::shared_ptr<PageViewController> m_pages{ std::make_shared<PageViewController>() };
    std::shared_ptr<NavigationController> m_navigation{ std::make_shared<NavigationController>(m_pages) };
};

TEST_F(PageViewControllerTest, KeepsItsStyleAndShowsTheFirstPageWithTheContainer) {
    EXPECT_EQ(m_pages->transitionStyle(), PageViewController::TransitionStyle::PageCurl);
    EXPECT_EQ(m_pages->navigationOrientation(), PageViewController::NavigationOrientation::Horizontal);
    EXPECT_EQ(m_pages->spineLocation(), PageViewController::SpineLocation::Min);
    EXPECT_EQ(m_log, (Log{ "leaf 1 will-appear", "leaf 1 did-appear" }));
    auto leaf = m_pages->viewControllers().at(0);
    EXPECT_EQ(leaf->view()->superview(), m_pages->view().get());
    EXPECT_EQ(leaf->view()->frame(), m_pages->view()->bounds());
    EXPECT_EQ(leaf->navigationController(), m_navigation) << "a page reaches the stack it is shown in";
}

TEST_F(PageViewControllerTest, SwipesTurnToTheNeighboursAndStopAtTheEnds) {
    m_log.clear();
    swipe(250, 50);
    EXPECT_EQ(shown(), 2);
    // The two pages' calls interleave: both "will" calls come before both "did" calls, and the
    // delegate hears last.
    EXPECT_EQ(m_log, (Log{ "leaf 1 will-disappear", "leaf 2 will-appear", "leaf 1 did-disappear",
                           "leaf 2 did-appear", "finished leaf 1 -> leaf 2 completed" }));
    EXPECT_EQ(m_pages->childViewControllers().size(), 1u) << "the turned-away page is let go";
    EXPECT_EQ(m_pages->view()->subviews().size(), 1u);

    m_log.clear();
    swipe(250, 50);
    EXPECT_EQ(shown(), 2) << "no page after the last";
    // A swipe with no page to go to leaves no trace at all, neither appearance calls nor a
    // delegate report.
    EXPECT_TRUE(m_log.empty());

    // Two swipes back go from leaf 2 through leaf 1 to leaf 0, where the book has nothing before
    // it and the reverse turn below returns false.
    swipe(50, 250);
    swipe(50, 250);
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(m_pages->turnPage(PageViewController::NavigationDirection::Reverse));
    EXPECT_TRUE(m_pages->turnPage(PageViewController::NavigationDirection::Forward, false));
    // There is no settle() before this check, so the page must have changed within the call
    // itself.
    EXPECT_EQ(shown(), 1) << "an unanimated turn is over at once";
}

TEST_F(PageViewControllerTest, ASwipeOnContentThatCanMoveMovesItInstead) {
    auto leaf = m_pages->viewControllers().at(0);
    auto scroll = std::make_shared<ScrollView>(leaf->view()->bounds());
    leaf->view()->addSubview(scroll);
    // Content exactly as large as the bounds leaves nothing to scroll.
    scroll->setContentSize(scroll->bounds().size);
    swipe(250, 50);
    EXPECT_EQ(shown(), 2) << "content that fits: the swipe turns";

    // The swipe brought in another leaf, so the page has to be fetched again before a scroll view
    // is put on it.
    leaf = m_pages->viewControllers().at(0);
    scroll = std::make_shared<ScrollView>(leaf->view()->bounds());
    leaf->view()->addSubview(scroll);
    scroll->setContentSize({ scroll->bounds().width() * 3, scroll->bounds().height() });
    // Three widths of content give two widths of scrolling, and an offset of 300 leaves room to
    // move back towards 0.
    scroll->setContentOffset({ 300, 0 });
    // The swipe goes backwards on purpose. Leaf 2 is the last, so a forward swipe would stay there
    // anyway, whereas this one would reach leaf 1 if the page controller took it.
    swipe(50, 250);
    EXPECT_EQ(shown(), 2);
    EXPECT_LT(scroll->contentOffset().x, 300) << "the content moved instead";
}

TEST_F(PageViewControllerTest, SettingThePageTellsNoDelegateAndATurnRefusesAnother) {
    m_log.clear();
    bool done = false;
    m_pages->setViewControllers({ std::make_shared<Leaf>(0, m_log) },
                                PageViewController::NavigationDirection::Reverse, true,
                                [&](bool finished) { done = finished; });
    EXPECT_TRUE(m_pages->isTurning());
    // Leaf 0 and leaf 1 both have a next page, so the refusal comes from the turn under way and
    // not from the end of the book.
    EXPECT_FALSE(m_pages->turnPage(PageViewController::NavigationDirection::Forward));
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(shown(), 0);
    // No "finished" line follows: the completion callback is the only report of a page set by
    // code.
    EXPECT_EQ(m_log, (Log{ "leaf 1 will-disappear", "leaf 0 will-appear", "leaf 1 did-disappear",
                           "leaf 0 did-appear" }));
}

TEST_F(PageViewControllerTest, TheBarShowsTheContainersItemAndFollowsItsChanges) {
    auto& bar = m_navigation->navigationBar();
    EXPECT_TRUE(bar.findView("Book"));
    EXPECT_FALSE(bar.findView("leaf 1"));
    m_pages->navigationItem().setRightBarButtonItems(
        { std::make_shared<BarButtonItem>("Share", BarButtonItem::Style::Bordered, nullptr),
          std::make_shared<BarButtonItem>("Details", BarButtonItem::Style::Bordered, nullptr) });
    auto share = bar.findView("Share"), details = bar.findView("Details");
    ASSERT_TRUE(share && details) << "the bar shows the buttons set after it was shown";
    // Items run from the right edge inwards, so the first in the list is the outermost. In a bar
    // ending at 320, "Share" would end at 315.
    EXPECT_NEAR(share->frame().maxX(), bar.bounds().maxX() - 5, 0.01) << "the first button is at the edge";
    EXPECT_LT(details->frame().maxX(), share->frame().minX());
    auto title = bar.findView("Book");
    ASSERT_TRUE(title);
    EXPECT_GE(title->frame().width(), title->sizeThatFits(bar.bounds().size).width)
        << "the title moves aside rather than shrink to nothing";
    EXPECT_LE(title->frame().maxX(), details->frame().minX());
    // Setting the single item to null clears the whole list, not just its first entry.
    m_pages->navigationItem().setRightBarButtonItem(nullptr);
    EXPECT_FALSE(bar.findView("Share"));
    EXPECT_FALSE(bar.findView("Details"));
}

}  // namespace
}  // namespace platform
