/*
 * Shows action sheets in the fixture's window and checks the order of their buttons, what the
 * delegate hears after a tap and where a sheet goes when it points at a rectangle. The tests begin
 * with deleteSheet(), whose three titles land at indexes 0 to 2, and the fixture's finger taps
 * them by their text. SheetLog joins the title and index of a click into one string, so a single
 * comparison covers both.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

class SheetLog : public ActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        // The title is asked of the sheet during the call, so the sheet must still know its
        // buttons when it tells the delegate.
        clicks.push_back(sheet.buttonTitleAtIndex(index) + " " + std::to_string(index));
    }
    std::vector<std::string> clicks;
};

class ActionSheetTest : public folivan::testing::ScreenFixture {
protected:
    std::shared_ptr<ActionSheet> deleteSheet() {
        return std::make_shared<ActionSheet>(std::nullopt, m_log, "Cancel", "Delete Document",
                                             std::vector<std::string>{ "Copy" });
    }
    std::shared_ptr<SheetLog> m_log{ std::make_shared<SheetLog>() };
};

TEST_F(ActionSheetTest, TheDestructiveButtonIsFirstAndCancelLast) {
    auto sheet = deleteSheet();
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Copy");
    EXPECT_EQ(sheet->buttonTitleAtIndex(3), "");
    // With no destructive and no cancel title, both indexes are -1 and "One" is the single button.
    auto plain = std::make_shared<ActionSheet>("Title", m_log, std::nullopt, std::nullopt,
                                               std::vector<std::string>{ "One" });
    EXPECT_EQ(plain->destructiveButtonIndex(), -1);
    EXPECT_EQ(plain->cancelButtonIndex(), -1);
}

TEST_F(ActionSheetTest, ATappedButtonTellsTheDelegateAndTheSheetLeaves) {
    // Both passes share m_log, so the clicks of the two sheets are compared once, after the loop,
    // in tapping order.
    for (const char* title : { "Delete Document", "Cancel" }) {
        auto sheet = deleteSheet();
        sheet->setActionSheetStyle(ActionSheet::Style::BlackOpaque);
        sheet->showInView(*m_window);
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_FALSE(sheet->anchorRect());
        EXPECT_TRUE(m_finger->tapText(title));
        EXPECT_FALSE(sheet->isVisible());
    }
    EXPECT_EQ(m_log->clicks, (std::vector<std::string>{ "Delete Document 0", "Cancel 2" }));
}

TEST_F(ActionSheetTest, FromARectangleTheSheetPointsAtItInsideTheView) {
    auto sheet = deleteSheet();
    // The rectangle ends at y = 501, which leaves 67 of the 568 points below it.
    sheet->showFromRect({ 300, 500, 1, 1 }, *m_window, true);
    sheet->layoutIfNeeded();
    ASSERT_TRUE(sheet->anchorRect());
    EXPECT_EQ(sheet->anchorRect()->y(), 500);
    for (const auto& view : sheet->subviews()) {
        Rect f = view->frame();
        EXPECT_GE(f.x(), 0);
        EXPECT_LE(f.maxX(), 320);
        EXPECT_LE(f.maxY(), 568) << "no room below the point: the sheet goes above it";
    }
    sheet->clickButtonAtIndex(0);
    EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace platform
