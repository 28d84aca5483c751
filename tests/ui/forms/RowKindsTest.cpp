/*
 * Shows label, check mark, switch, segmented, slider, navigation and selection rows in a form of
 * one section, touches them and compares the row's value, the control inside its cell and the
 * reports in m_recorder. Touches must travel from the control to the row and on to its target,
 * while values set in code must reach the control without a report. The last tests follow rows
 * that open another screen, where settle() has to run before the pushed screen is looked up.
 */
#include <gtest/gtest.h>

#include "platform/ui/DisclosureArrowView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/CheckMarkCell.h"
#include "ui/forms/LabelCell.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/SegmentedCell.h"
#include "ui/forms/SelectionCell.h"
#include "ui/forms/SliderCell.h"

namespace folivan {
namespace {

using namespace platform;

class RowKindsTest : public testing::FormFixture {
protected:
    // The rows are captured by value because the screen keeps the function and calls it again on a
    // later rebuild(). Each call also makes a new screen and navigation controller, so cells of an
    // earlier form are not carried over.
    void showRows(TableSection::Rows rows) {
        show([rows] { return TableController::Sections{ TableSection::sectionWithRows(rows) }; });
    }
    // Finds the control of a row in section 0 by its tag, and gives nullptr when the view found is
    // not a T. The row must have a cell, since cellAt's result is used unchecked.
    template <class T>
    T* control(int row) {
        return dynamic_cast<T*>(cellAt(0, row)->viewWithTag(614));
    }
};

TEST_F(RowKindsTest, LabelRowsShowTheirValueAndCannotBeSelected) {
    auto row = LabelCell::cellWithLabel("Version", 3);
    showRows({ row });
    EXPECT_EQ(cellAt(0, 0)->detailTextLabel()->text(), "");
    EXPECT_FALSE(row->allowsSelection());
    EXPECT_EQ(cellAt(0, 0)->selectionStyle(), TableViewCell::SelectionStyle::None);
    row->setValue("1.0");
    rebuild();
    EXPECT_EQ(cellAt(0, 0), row->cell().get()) << "the row keeps its own cell";
    EXPECT_NE(m_window->findView("1.0"), nullptr);
    EXPECT_EQ(row->tag(), 3);
}

TEST_F(RowKindsTest, CheckMarksReportTheRowAndLeaveTheValueToTheScreen) {
    auto row = CheckMarkCell::cellWithLabel("English", 4);
    report(row);
    row->setValue(true);
    showRows({ row });
    EXPECT_EQ(cellAt(0, 0)->accessoryType(), TableViewCell::AccessoryType::Checkmark);
    tapRow(0, 0);
    ASSERT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(m_recorder->rows[0], row.get());
    // The value was true before the tap, so a row that flipped itself would read false here.
    EXPECT_TRUE(row->value());
    EXPECT_EQ(m_screen->table()->indexPathForSelectedRow(), std::nullopt) << "deselected after the report";
}

TEST_F(RowKindsTest, SwitchRowsReportTouchesOnTheSwitchAndTapsBesideIt) {
    auto row = OnOffSwitchCell::cellWithLabel("Auto upload");
    report(row);
    row->setIsOn(true);
    showRows({ row });
    // The this-> is needed: the new local is already in scope in its own initialiser and would
    // hide the helper of the same name.
    auto* control = this->control<Switch>(0);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isOn()) << "a value set before the row was shown";
    m_finger->tap(*control);
    EXPECT_FALSE(row->isOn());
    EXPECT_EQ(m_recorder->rows.size(), 1u);
    // The tap lands 30 points from the cell's left edge, away from the switch, so here the row
    // changes its own value and has to bring the control along.
    tapRow(0, 0);
    EXPECT_TRUE(row->isOn());
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(m_recorder->rows.size(), 2u) << "a tap beside the switch reports once";
    Point on = TouchInjector::centreOf(*control);
    m_finger->drag(on, { on.x, on.y + 200 });
    EXPECT_FALSE(control->isOn()) << "the drag flipped the switch";
    EXPECT_EQ(m_recorder->rows.size(), 2u) << "but ended outside it, so nothing was reported";
    // The drag left the control off, so this call has something to change, and it must show
    // without a rebuild.
    row->setIsOn(true);
    EXPECT_TRUE(control->isOn());
}

TEST_F(RowKindsTest, ReusedCellsServeOnlyTheirCurrentRow) {
    auto first = OnOffSwitchCell::cellWithLabel("First");
    auto second = OnOffSwitchCell::cellWithLabel("Second");
    report(first);
    report(second);
    showRows({ first });
    Switch* control = this->control<Switch>(0);
    // The content is swapped on the same screen, as showRows() would make a new one with its own
    // table and no cell to take over.
    m_screen->content = [second] {
        return TableController::Sections{ TableSection::sectionWithRows({ second }) };
    };
    rebuild();
    // The rest depends on this: only when the very same switch now serves the second row can a
    // leftover link to the first one show up as a wrong report.
    ASSERT_EQ(this->control<Switch>(0), control) << "the cell went to the new row";
    m_finger->tap(*control);
    ASSERT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(m_recorder->rows[0], second.get());
    EXPECT_TRUE(second->isOn());
    EXPECT_FALSE(first->isOn());
}

TEST_F(RowKindsTest, SegmentedValuesAreClampedToTheOptions) {
    struct Case {
        int value;
        std::vector<std::string> options;
        int shown;
    };
    // With three options 5 becomes 2, the last index, and so does -1, which goes to the last
    // segment and not the first; 1 is in range and stays. Without options there is nothing to
    // select, and both row and control give -1.
    const Case cases[] = {
        { 5, { "A", "B", "C" }, 2 }, { -1, { "A", "B", "C" }, 2 }, { 1, { "A", "B", "C" }, 1 }, { 0, {}, -1 }
    };
    for (const Case& c : cases) {
        auto row = SegmentedCell::cellWithLabel("Colour", c.options, std::nullopt);
        row->setValue(c.value);
        showRows({ row });
        EXPECT_EQ(row->value(), c.shown) << "value " << c.value;
        EXPECT_EQ(control<SegmentedControl>(0)->selectedSegmentIndex(), c.shown);
    }
}

TEST_F(RowKindsTest, SegmentedRowsSkipDisabledSegmentsAndReportChoices) {
    auto row = SegmentedCell::cellWithLabel("Quality", { "Low", "Medium", "High" },
                                            std::vector<bool>{ true, false, true });
    report(row);
    showRows({ row });
    auto* control = this->control<SegmentedControl>(0);
    // The flags { true, false, true } disable index 1 alone, which gets a tint of half-transparent
    // white; an enabled segment has no tint of its own.
    EXPECT_EQ(control->segment(1)->tintColor(), Color::white(1.0, 0.5));
    EXPECT_FALSE(control->segment(0)->tintColor());
    ASSERT_TRUE(m_finger->tapText("Medium"));
    // The value was never set, so 0 is where the row starts, and the tap on the disabled segment
    // leaves it there.
    EXPECT_EQ(row->value(), 0);
    EXPECT_TRUE(m_recorder->rows.empty());
    ASSERT_TRUE(m_finger->tapText("High"));
    EXPECT_EQ(row->value(), 2);
    EXPECT_EQ(m_recorder->rows.size(), 1u);
    row->setValue(0);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    EXPECT_EQ(m_recorder->rows.size(), 1u) << "setting in code reports nothing";
}

TEST_F(RowKindsTest, SliderRowsReportEveryMove) {
    auto row = SliderCell::cellWithLabel("Contrast");
    report(row);
    showRows({ row });
    auto* slider = control<Slider>(0);
    EXPECT_EQ(slider->frame().x() + slider->frame().width(), 290);
    Rect track = slider->convertRect(slider->bounds(), nullptr);
    // The finger works in window coordinates, hence the converted track. It starts 2 points inside
    // the left end and stops 1 point short of the right one, so the value is checked to be above
    // 0.9 instead of at an exact end.
    m_finger->drag({ track.x() + 2, track.midY() }, { track.maxX() - 1, track.midY() }, 4);
    EXPECT_NEAR(row->value(), slider->value(), 1e-6);
    EXPECT_GT(row->value(), 0.9);
    // One report could come from the end of the drag alone; two or more show that the row also
    // reports on the way.
    EXPECT_GE(m_recorder->rows.size(), 2u);
}

class Pushed : public ViewController {};
class PushedList : public TableViewController {
public:
    // Takes a style, unlike Pushed, so that the test can see which one the list is created with
    // when the row makes it from its class.
    explicit PushedList(TableView::Style style) : TableViewController(style) {}
};

TEST_F(RowKindsTest, NavigationRowsPushTheirScreenOrCallBack) {
    auto opens = NavigationCell::cellWithImage(std::nullopt, "Language", 1);
    // The three rows cover the choices: a class alone pushes, a class together with a target only
    // calls the target, and a row with neither cannot be selected.
    opens->setViewControllerClass(ViewControllerClass::of<PushedList>());
    auto both = NavigationCell::cellWithImage("fv-icon", "Support", 2);
    both->setViewControllerClass(ViewControllerClass::of<Pushed>());
    report(both);
    auto neither = NavigationCell::cellWithImage(std::nullopt, "Nothing", 3);
    showRows({ opens, both, neither });
    EXPECT_NE(dynamic_cast<DisclosureArrowView*>(cellAt(0, 0)->accessoryView().get()), nullptr);
    EXPECT_NE(cellAt(0, 1)->imageView().image(), nullptr);

    // The rows that must not push are tapped first, while the form is still on top; the last tap
    // covers it with the pushed list.
    tapRow(0, 1);
    EXPECT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u) << "a row with a target only calls back";
    tapRow(0, 2);
    EXPECT_FALSE(neither->allowsSelection());
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
    tapRow(0, 0);
    settle();
    ASSERT_EQ(m_navigation->viewControllers().size(), 2u);
    auto* list = dynamic_cast<PushedList*>(m_navigation->topViewController().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tableStyle(), TableView::Style::Grouped);
}

// Keeps what the row hands over before the picker is shown. The defaults, false and -1, differ
// from the values expected later, so a setter that was not called is noticed.
class Picker : public ViewController, public SelectionScreen {
public:
    void setIsSelectList(bool v) override { selectList = v; }
    void setPopWhenSelected(bool v) override { pop = v; }
    void setHasAllOption(bool v) override { all = v; }
    void setSelectedId(int v) override { id = v; }
    void setSelectionDelegate(std::weak_ptr<SelectionDelegate> d) override { delegate = d; }
    bool selectList{ false }, pop{ false }, all{ false };
    int id{ -1 };
    std::weak_ptr<SelectionDelegate> delegate;
};

TEST_F(RowKindsTest, SelectionRowsOpenAPickerThatReportsBack) {
    auto row = SelectionCell::cellWithSelectionVCClass(ViewControllerClass::of<Picker>(), "Category",
                                                       "Receipt", 2, 9);
    row->setHasAllOption(true);
    report(row);
    showRows({ row });
    EXPECT_NE(m_window->findView("Receipt"), nullptr);
    tapRow(0, 0);
    settle();
    auto picker = std::dynamic_pointer_cast<Picker>(m_navigation->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->selectList && picker->pop && picker->all);
    EXPECT_EQ(picker->id, 2);
    // Stands in for a choice made in the picker: the row takes 4 as its key and the text as its
    // name, then reports once to its own target. The delegate is held weakly, so it has to be
    // locked, and the row must still be alive.
    picker->delegate.lock()->viewController(*picker, 4, "Whiteboard");
    EXPECT_EQ(row->key(), 4);
    EXPECT_EQ(row->name(), "Whiteboard");
    EXPECT_EQ(m_recorder->rows.size(), 1u);
}

}  // namespace
}  // namespace folivan
