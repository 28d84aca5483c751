// The iCloud resynchronisation screen: "No" changes nothing; "Yes" stores the request, arms the exit on
// backgrounding and leaves a buttonless alert up.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "library/ResyncCloudWarningViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "tests/library/GridFixture.h"
#include "tests/support/TextContrast.h"
#include "ui/forms/NavigationCell.h"

namespace folivan::testing {
namespace {

// Each test builds its own screen with show() and answers its alert by button index: 0 is "No", 1
// is "Yes". The screen's exit action is replaced by a counter, so choosing "Yes" can be checked
// without ending the test process.
class ResyncCloudWarningTest : public GridFixture {
protected:
    // Puts the screen at the root of a navigation controller in the fixture's window and settles
    // before returning, so callers can read its table and tap it at once. The callback captures
    // this fixture by raw pointer, so it must not run after the fixture is gone.
    std::shared_ptr<ResyncCloudWarningViewController> show() {
        auto screen = std::make_shared<ResyncCloudWarningViewController>([this] { ++m_exits; });
        m_navigation = std::make_shared<platform::NavigationController>(screen);
        m_window->setRootViewController(m_navigation);
        settle();
        return screen;
    }
    // The controller is released before the base class tears down what its own SetUp made.
    void TearDown() override {
        m_navigation.reset();
        GridFixture::TearDown();
    }
    std::shared_ptr<platform::NavigationController> m_navigation;
    // Number of times the screen has called its exit callback; gtest makes a new fixture for each
    // test, so it starts at 0.
    int m_exits{ 0 };
};

TEST_F(ResyncCloudWarningTest, OneWarningRowAndNoChangesOnNo) {
    auto screen = show();
    EXPECT_EQ(screen->title(), "Resynchronize iCloud");
    ASSERT_EQ(screen->tableSections().size(), 1u);
    auto row = std::dynamic_pointer_cast<NavigationCell>(screen->tableSections()[0]->objectAtIndex(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label(), "Resynchronize iCloud");
    EXPECT_NE(screen->tableSections()[0]->header()->title()->find("Proceed at your own risk!"),
              std::string::npos);

    // Calls the row's action directly; the next test reaches the same alert through a real touch.
    screen->actionResyncTapped();
    ASSERT_TRUE(screen->shownAlert());
    EXPECT_EQ(screen->shownAlert()->message(), "Are you absolutely sure you wish to do this?");
    screen->shownAlert()->dismissWithClickedButtonIndex(0, false);
    settle();
    EXPECT_FALSE(Settings::shouldResyncCloud());
    EXPECT_EQ(m_exits, 0);
}

TEST_F(ResyncCloudWarningTest, ATappedRowAsksAndIsNoLongerHighlightedAfterNo) {
    auto screen = show();
    platform::TableViewCell* cell = screen->table()->cellForRow({ 0, 0 });
    ASSERT_NE(cell, nullptr);
    platform::TouchInjector finger(*m_window);
    // The injector works on the window, so the point is converted out of the cell's coordinates:
    // 30 from its left edge, halfway down.
    finger.tap(cell->convertPoint({ 30, cell->bounds().height() / 2 }, nullptr));
    settle();
    ASSERT_TRUE(screen->shownAlert());
    screen->shownAlert()->dismissWithClickedButtonIndex(0, false);
    settle();
    // Both the table's selection and the cell's own flag are checked, since one could be cleared
    // while the other stays set.
    EXPECT_EQ(screen->table()->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(cell->isSelected());
}

TEST_F(ResyncCloudWarningTest, YesStoresTheRequestArmsTheExitAndLeavesAButtonlessAlert) {
    auto screen = show();
    screen->actionResyncTapped();
    screen->shownAlert()->dismissWithClickedButtonIndex(1, false);
    settle();
    EXPECT_TRUE(Settings::shouldResyncCloud());
    EXPECT_EQ(m_exits, 1);
    // This is a second alert: the message differs from the question just answered, and with 0
    // buttons it offers the user nothing to tap.
    ASSERT_TRUE(screen->shownAlert());
    EXPECT_EQ(screen->shownAlert()->message(), "Please restart the application.");
    EXPECT_EQ(screen->shownAlert()->numberOfButtons(), 0);
    EXPECT_TRUE(screen->shownAlert()->isVisible());
}

// Writes resync_cloud.png into the test's working folder. The picture shows, from the top, the title, the
// warning and the row that starts the resynchronisation, each reading against its ground.
TEST_F(ResyncCloudWarningTest, PictureOfTheWarning) {
    // The returned pointer can be dropped because m_navigation keeps the screen alive.
    show();
    writePicture(*m_window, "resync_cloud.png");
    ReadScreen screen = readScreen(*m_window);
    // The bar title and the row carry the same text, so both matches are gathered. The pointers
    // refer into screen.texts, which must stay unchanged while they are used.
    std::vector<const ReadText*> titles;
    for (const auto& text : screen.texts)
        if (text.text == "Resynchronize iCloud") titles.push_back(&text);
    const ReadText* warning = screen.find("Proceed at your own risk!", true);
    ASSERT_EQ(titles.size(), 2u) << "the bar's title and the row";
    ASSERT_TRUE(warning) << "no warning";
    // The two are told apart by position, not by reading order: with ink tops at 30 and 200, the
    // one at 30 is the bar.
    const ReadText* bar = titles[0]->ink.minY() < titles[1]->ink.minY() ? titles[0] : titles[1];
    const ReadText* row = bar == titles[0] ? titles[1] : titles[0];
    for (const ReadText* text : { bar, warning, row }) {
        // The contrast is optional, so its presence is asserted before it is dereferenced.
        ASSERT_TRUE(text->contrast) << text->text << " is not seen";
        EXPECT_GE(*text->contrast, text->needed) << text->text;
    }
    EXPECT_LT(bar->ink.maxY(), warning->ink.minY()) << "the warning under the title";
    EXPECT_LT(warning->ink.maxY(), row->ink.minY()) << "the row under the warning";
    // The bar title is a single line: if its ink is 12 high, the warning's must exceed 36.
    EXPECT_GT(warning->ink.size.height, 3 * bar->ink.size.height) << "the warning on several lines";
}

}  // namespace
}  // namespace folivan::testing
