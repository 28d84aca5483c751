/*
 * Opens two kinds of option list from a form row by tapping it, picks an entry by its text and
 * checks the row, its cell and the recorder at each stage. The lists part ways after a choice: the
 * first closes itself once the main queue runs, the second stays open until Back is tapped. A
 * pushed list can be looked up only after settle() has let the push finish.
 */
#include <gtest/gtest.h>

#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/Options2ViewController.h"
#include "ui/forms/OptionsCell.h"
#include "ui/forms/OptionsCell2.h"
#include "ui/forms/OptionsViewController.h"

namespace folivan {
namespace {

using namespace platform;

class OptionListTest : public testing::FormFixture {};

TEST_F(OptionListTest, ThePlainListReportsAndCloses) {
    auto row = OptionsCell::cellWithOptions({ "A4", "Letter", "Legal" }, "Paper", 5);
    report(row);
    show([row] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    EXPECT_EQ(cellAt(0, 0)->detailTextLabel()->text(), "select");
    row->setSelected(1);
    // The rebuild makes the table load its rows again, so the new text is read from a freshly
    // filled cell.
    rebuild();
    EXPECT_EQ(cellAt(0, 0)->detailTextLabel()->text(), "Letter");

    tapRow(0, 0);
    settle();
    auto list = std::dynamic_pointer_cast<OptionsViewController>(m_navigation->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Paper");
    // Braced index paths are section first, then row, so { 0, 1 } is the second option, Letter,
    // ticked through setSelected(1).
    EXPECT_EQ(list->tableView()->cellForRow({ 0, 1 })->accessoryType(),
              TableViewCell::AccessoryType::Checkmark);
    ASSERT_TRUE(m_finger->tapText("Legal"));
    EXPECT_EQ(row->selected(), 2);
    EXPECT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(list->tableView()->cellForRow({ 0, 1 })->accessoryType(),
              TableViewCell::AccessoryType::Checkmark)
        << "the mark stays until the list has closed";
    EXPECT_EQ(m_navigation->topViewController(), list) << "closing waits for the main queue";
    settle();
    EXPECT_EQ(m_navigation->topViewController(), m_screen);
}

TEST_F(OptionListTest, ChoosingTheTickedEntryStillReports) {
    auto row = OptionsCell::cellWithOptions({ "A4", "Letter" }, "Paper", 0);
    row->setSelected(0);
    report(row);
    show([row] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    tapRow(0, 0);
    settle();
    // The tapped entry is the one already selected, so a row that compared old and new before
    // reporting would leave the recorder empty.
    ASSERT_TRUE(m_finger->tapText("A4"));
    EXPECT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(row->selected(), 0);
}

TEST_F(OptionListTest, TheHelpListMovesItsMarkAndStaysOpen) {
    auto row = OptionsCell2::cellWithOptions({ "Fast", "Best" }, "Mode");
    row->setHelpTexts({ "Quick and rough.", "Slow and clean." });
    report(row);
    show([row] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    tapRow(0, 0);
    settle();
    auto list = std::dynamic_pointer_cast<Options2ViewController>(m_navigation->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->helpLabel()->text(), "") << "nothing chosen yet";
    ASSERT_TRUE(m_finger->tapText("Best"));
    EXPECT_EQ(row->selected(), 1);
    EXPECT_EQ(list->helpLabel()->text(), "Slow and clean.");
    EXPECT_EQ(list->table()->cellForRow({ 0, 1 })->accessoryType(), TableViewCell::AccessoryType::Checkmark);
    settle();
    EXPECT_EQ(m_navigation->topViewController(), list);
    ASSERT_TRUE(m_finger->tapText("Back"));
    settle();
    EXPECT_EQ(m_navigation->topViewController(), m_screen);
    // Counted after the return to the form: the one choice gave one report, and leaving through
    // Back added none.
    EXPECT_EQ(m_recorder->rows.size(), 1u);
}

}  // namespace
}  // namespace folivan
