/*
 * Drives forms of text, number, unit and date rows through simulated taps and the shared keyboard,
 * and checks focus, table size, row values and reported changes. Each test builds its rows, passes
 * those whose reports it counts to report(), and hands show() a function that returns the
 * sections. Reports then collect in m_recorder->rows in the order they arrive. settle() stands
 * before the checks that depend on a finished slide, scroll or screen change; a check placed
 * before it looks at the state right after the action.
 */
#include <gtest/gtest.h>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Keyboard.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/DateCell.h"
#include "ui/forms/DateRow.h"
#include "ui/forms/FloatFieldRow.h"
#include "ui/forms/TextCell.h"
#include "ui/forms/TextFieldRow.h"
#include "ui/forms/UnitRow.h"

namespace folivan {
namespace {

using namespace platform;

class TextRowsTest : public testing::FormFixture {
protected:
    // A form of twelve text rows, so that the table can scroll; the first two are chained by next.
    void showTextForm() {
        // All twelve rows are reported, so a change sent by a row that was not edited would show
        // up in the recorder's count.
        for (int i = 0; i < 12; ++i) {
            auto row = TextFieldRow::rowWithLabel("Field " + std::to_string(i));
            report(row);
            m_rows.push_back(row);
        }
        // Only row 0 has a successor. Return in row 0 moves on to row 1, while Return in row 11
        // has nowhere to go and ends the editing.
        m_rows[0]->setNext(m_rows[1]);
        show([this] {
            TableSection::Rows rows(m_rows.begin(), m_rows.end());
            return TableController::Sections{ TableSection::sectionWithRows(rows) };
        });
    }
    // Looks the cell up afresh on each call. The cast is unchecked, so the row must be one in
    // section 0 whose cell is a TextCell.
    TextField& field(int row) { return *static_cast<TextCell*>(cellAt(0, row))->field(); }
    std::vector<std::shared_ptr<TextFieldRow>> m_rows;
};

TEST_F(TextRowsTest, ATapOnTheRowEditsTheFieldAndTheTableMakesRoomForTheKeyboard) {
    showTextForm();
    auto table = m_screen->table();
    // 524 is the 568 points of the screen less the 44 under the bar.
    EXPECT_EQ(table->frame(), (Rect{ 0, 0, 320, 524 }));
    tapRow(0, 2, 15);
    EXPECT_TRUE(field(2).isEditing());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "the row itself is never highlighted";
    EXPECT_EQ(m_screen->rowWithFocus(), (IndexPath{ 0, 2 }));
    // The screen starts 44 points down (under the bar) and the keyboard covers the bottom 216 of 568.
    EXPECT_EQ(m_screen->keyboardHeight(), 216);
    // 524 - 216 = 308: the table gives up exactly what the keyboard covers, and its origin stays
    // put.
    EXPECT_EQ(table->frame(), (Rect{ 0, 0, 320, 308 }));
    field(2).resignFirstResponder();
    EXPECT_EQ(table->frame(), (Rect{ 0, 0, 320, 524 }));
}

TEST_F(TextRowsTest, ReturnPassesTheFocusOnAndEditingEndsWithTheValue) {
    showTextForm();
    // Capturing has to begin before the row takes the focus, because the opening of the keyboard
    // is one of the two messages looked for below.
    ConsoleCapture::start();
    m_rows[0]->becomeFirstResponder();
    Keyboard::shared().type("Invoices");
    EXPECT_EQ(m_rows[0]->value(), "Invoices") << "the text typed so far";
    Keyboard::shared().pressReturn();
    EXPECT_TRUE(field(1).isEditing());
    // Typing eight letters gives one report in all, not one per letter. The check is an ASSERT
    // because the next line reads element 0.
    ASSERT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(m_recorder->rows[0], m_rows[0].get());
    EXPECT_EQ(m_rows[0]->value(), "Invoices");
    EXPECT_EQ(m_screen->rowWithFocus(), (IndexPath{ 0, 1 }));
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Open keyboard!"));
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Close keyboard!"));
}

TEST_F(TextRowsTest, ReturnOnTheLastRowClosesTheKeyboardWithAGlide) {
    showTextForm();
    auto table = m_screen->table();
    // The last row lies below the part of the table left free by the keyboard, so focusing it
    // forces a scroll.
    m_rows[11]->becomeFirstResponder();
    settle();
    Point raised = table->contentOffset();
    EXPECT_GT(raised.y, 0) << "the focused row was scrolled into the middle";
    Keyboard::shared().pressReturn();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(table->frame().height(), 524);
    EXPECT_TRUE(table->isScrollAnimating());
    // The offset already equals its final value while the glide is still running, so this can be
    // checked before settle(). The table has grown from 308 to 524 points and therefore cannot
    // scroll as far as it had for the focused row.
    EXPECT_EQ(table->contentOffset(), table->maximumContentOffset())
        << "the taller table glides back within its content";
    EXPECT_LT(table->contentOffset().y, raised.y);
    settle();
    EXPECT_FALSE(table->isScrollAnimating());
}

TEST_F(TextRowsTest, AReturnToTheScreenRestoresTheFullHeight) {
    showTextForm();
    m_rows[3]->becomeFirstResponder();
    settle();
    auto other = std::make_shared<ViewController>();
    // The other screen is pushed while row 3 is still being edited. Coming back must not leave the
    // table shortened for a keyboard that has gone.
    m_navigation->pushViewController(other, false);
    settle();
    m_navigation->popViewController(false);
    settle();
    EXPECT_EQ(m_screen->keyboardHeight(), 0);
    EXPECT_EQ(m_screen->table()->frame().height(), 524);
}

TEST_F(TextRowsTest, OnATabletTheTableKeepsItsHeightButStillScrolls) {
    // The device is chosen before the form is shown, so that the screen is built and laid out as
    // on a tablet.
    usePhone(DeviceProfile::Idiom::Tablet);
    showTextForm();
    m_rows[10]->becomeFirstResponder();
    settle();
    EXPECT_EQ(m_screen->keyboardHeight(), 0);
    EXPECT_EQ(m_screen->table()->frame().height(), 524);
    Rect row = m_screen->table()->rectForRow({ 0, 10 });
    // 262 is half of 524, so the row's middle goes to the table's middle unless the end of the
    // content comes first. A row with its middle at 462 would ask for an offset of 200, and a
    // smaller maximum would win.
    EXPECT_DOUBLE_EQ(m_screen->table()->contentOffset().y,
                     std::min(row.midY() - 262, m_screen->table()->maximumContentOffset().y));
}

TEST_F(TextRowsTest, DisabledAndSecureRows) {
    auto locked = TextFieldRow::rowWithLabel("Server");
    locked->setDisabled(true);
    locked->setValue("dav.example");
    auto password = TextFieldRow::rowWithLabel("Password");
    password->setSecure(true);
    password->setValue("hunter2");
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ locked, password }) }; });
    EXPECT_EQ(field(0).textColor(), Color::gray());
    // The tap must leave a disabled row unfocused, although the row still shows its value.
    tapRow(0, 0, 200);
    EXPECT_FALSE(field(0).isEditing());
    ConsoleCapture::start();
    password->becomeFirstResponder();
    // Typing adds to the value already there instead of replacing it, so the two digits end up
    // behind the old text.
    Keyboard::shared().type("42");
    Keyboard::shared().pressReturn();
    EXPECT_EQ(password->value(), "hunter242");
    // The search is for the part shared by the old and the new value, so a leak of either one, in
    // the view description or in the console lines below, fails the test.
    EXPECT_EQ(m_window->describeTree().find("hunter"), std::string::npos);
    for (const auto& line : ConsoleCapture::lines())
        EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
}

TEST_F(TextRowsTest, NumberRowsShowTheUnitExceptWhileEdited) {
    auto row = FloatFieldRow::rowWithLabel("Width");
    row->setUnit("cm");
    report(row);
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    // A fresh row holds 0 and shows two decimals with the unit straight after them.
    EXPECT_EQ(field(0).text(), "0.00cm");
    row->becomeFirstResponder();
    EXPECT_EQ(field(0).text(), "0.00");
    // The field still holds "0.00" when editing begins. Without clearing it the typed digits would
    // follow that text, and the number read would not be 3.456.
    field(0).setText("");
    Keyboard::shared().type("3.456");
    EXPECT_DOUBLE_EQ(row->fvalue(), 3.456);
    field(0).resignFirstResponder();
    EXPECT_EQ(field(0).text(), "3.46cm");
    // Only the text is rounded, 3.456 to "3.46cm"; the row keeps the number as typed. Reading the
    // value back from the shown text would lose the third decimal.
    EXPECT_DOUBLE_EQ(row->fvalue(), 3.456);
    EXPECT_EQ(m_recorder->rows.size(), 1u);
}

TEST(FloatFieldRowTest, ReadsTheLeadingNumber) {
    // Leading blanks and a sign are accepted, and reading stops at the first character that does
    // not fit: "7,5" gives 7 because the comma is no decimal point. Text without a number gives 0,
    // and "1e999" gives 1 instead of overflowing to infinity.
    const std::pair<const char*, double> cases[] = { { "  2.5x", 2.5 },  { "7,5", 7 },  { "abc", 0 },
                                                     { "-1.25", -1.25 }, { "+4", 4 },   { "", 0 },
                                                     { ".5", 0.5 },      { "1e999", 1 } };
    for (auto [text, number] : cases) EXPECT_DOUBLE_EQ(FloatFieldRow::numberFromText(text), number) << text;
}

TEST_F(TextRowsTest, UnitRowsMakeANewControlEachTime) {
    auto row = UnitRow::row();
    report(row);
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    auto first = row->unitControl();
    // The row as a whole takes no selection; the tap below goes to a segment of its control.
    EXPECT_FALSE(row->allowsSelection());
    ASSERT_TRUE(m_finger->tapText("px"));
    EXPECT_EQ(row->unit(), 2);
    EXPECT_EQ(m_recorder->rows.size(), 1u);
    rebuild();
    EXPECT_NE(row->unitControl(), first);
    // The new control starts at segment 2, so the choice lives in the row and outlasts the control
    // that made it.
    EXPECT_EQ(row->unitControl()->selectedSegmentIndex(), 2);
}

TEST_F(TextRowsTest, DateRowsShowSetUnsetAndHideTheirPanel) {
    auto row = DateRow::rowWithTitle("Taken", std::nullopt);
    report(row);
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    // The row writes each new date into this same cell, so its label can be read again after every
    // step without another lookup.
    auto* cell = static_cast<DateCell*>(cellAt(0, 0));
    EXPECT_EQ(cell->dateLabel()->text(), "Date not set");
    tapRow(0, 0);
    EXPECT_TRUE(row->pickerVisible());
    // The panel starts lower down and slides up, so its frame is right only once the slide has
    // ended.
    settle();
    auto screen = m_screen->view();
    ASSERT_EQ(row->pickerView()->superview(), screen.get());
    EXPECT_EQ(row->pickerView()->frame(), screen->bounds()) << "the panel covers the whole screen";
    EXPECT_EQ(row->datePicker()->frame(), (Rect{ 0, 524 - 216, 320, 216 }));
    EXPECT_EQ(*row->datePicker()->minimumDate(), Date::fromTimeIntervalSinceReferenceDate(0));
    // The limit was worked out when the panel was made, slightly before this line reads the clock
    // again. It can therefore be a little below now plus one day, but not above it.
    EXPECT_LE(row->datePicker()->maximumDate()->timeIntervalSince1970(),
              Date::now().timeIntervalSince1970() + 86400);

    row->datePicker()->pickDate(Date::fromTimeIntervalSince1970(1.7e9));
    EXPECT_EQ(row->date(), Date::fromTimeIntervalSince1970(1.7e9));
    EXPECT_NE(cell->dateLabel()->text(), "Date not set");
    // The first pick lies inside the range and is kept exactly; this one lies past the maximum and
    // is pulled back. Both count as changes, hence two reports.
    row->datePicker()->pickDate(Date::fromTimeIntervalSince1970(4e9));
    EXPECT_LT(row->date()->timeIntervalSince1970(), 4e9) << "no date beyond tomorrow";
    EXPECT_EQ(m_recorder->rows.size(), 2u);

    ASSERT_TRUE(m_finger->tapText("Close"));
    EXPECT_FALSE(row->pickerVisible());
    EXPECT_TRUE(row->date());
    // Closing clears the visible flag at once, but the panel leaves its superview only when the
    // slide down is over.
    settle();
    EXPECT_EQ(row->pickerView()->superview(), nullptr);

    tapRow(0, 0);
    settle();
    ASSERT_TRUE(m_finger->tapText("Unset"));
    EXPECT_FALSE(row->date());
    EXPECT_EQ(cell->dateLabel()->text(), "Date not set");
    // Two picks and one Unset make three: neither opening nor closing the panel reports a change.
    EXPECT_EQ(m_recorder->rows.size(), 3u);
    settle();
    EXPECT_EQ(row->pickerView()->superview(), nullptr);
}

}  // namespace
}  // namespace folivan
