/*
 * Checks which rows a table view keeps as cells, where it puts them and how taps become
 * selections. One source serves as data source and delegate, and counts the cells made, the cells
 * reused and the times a cell lost its superview. With these counts the tests follow cells as they
 * leave the table and come back under another row. The reload in SetUp fills the first screen.
 */
#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/ScreenFixture.h"

namespace platform {
namespace {

// Counts the times it leaves the table.
class CountingCell : public TableViewCell {
public:
    CountingCell(int& leaves) : TableViewCell(Style::Value1, "Row"), m_leaves(leaves) {}
    void didMoveToSuperview() override {
        // The call comes on joining a superview as well as on leaving one; a null superview marks
        // the leaving.
        if (!superview()) ++m_leaves;
    }

private:
    // Refers to the source's counter, so the source has to outlive its cells.
    int& m_leaves;
};

// Forty rows in two sections, cells reused by identifier, with a header over the second section.
class Source : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSections(TableView&) override { return 2; }
    int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 38; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        // The identifier has to match the one CountingCell gives its base class, or no cell would
        // be found for reuse.
        auto cell = table.dequeueReusableCell("Row");
        if (cell)
            ++reused;
        else {
            cell = std::make_shared<CountingCell>(leaves);
            ++made;
        }
        // Set on both paths, because a reused cell still carries the text of its former row. The
        // tests also look rows up by this text.
        cell->textLabel()->setText(path.description());
        return cell;
    }
    double heightForHeader(TableView&, int section) override { return section == 1 ? 30 : 0; }
    std::shared_ptr<View> viewForHeader(TableView&, int section) override {
        if (section != 1) return nullptr;
        auto label = std::make_shared<Label>(Rect(20, 0, 280, 30));
        label->setText("Second");
        return label;
    }
    std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& path) override {
        // Refuses the row with index 1 in either section.
        if (path.row == 1) return std::nullopt;
        return path;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { selected.push_back(path); }

    int reused{ 0 };
    int made{ 0 };
    int leaves{ 0 };
    std::vector<IndexPath> selected;
};

class TableViewTest : public folivan::testing::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        m_table = std::make_shared<TableView>(Rect(0, 0, 320, 440), TableView::Style::Plain);
        m_table->setDataSource(m_source);
        m_table->setDelegate(m_source);
        m_window->addSubview(m_table);
        m_table->reloadData();
    }
    // Declared before the table and so destroyed after it, as the cells hold a reference to its
    // counter.
    std::shared_ptr<Source> m_source{ std::make_shared<Source>() };
    std::shared_ptr<TableView> m_table;
};

TEST_F(TableViewTest, LaysOutSectionsAndOnlyTheRowsInView) {
    EXPECT_EQ(m_table->rectForRow({ 1, 0 }), (Rect{ 0, 118, 320, 44 })) << "2 rows, then the 30-point header";
    EXPECT_EQ(m_table->contentSize().height, 2 * 44 + 30 + 38 * 44);
    // The two rows and the header fill 118 of the 440 points. The other 322 hold seven rows of 44
    // and part of an eighth, which makes ten cells.
    EXPECT_EQ(m_table->visibleCells().size(), 10u);
    ASSERT_NE(m_table->headerView(1), nullptr);
    // The table sets the header's y, 88 under the two rows, and leaves the label its own x and
    // width.
    EXPECT_EQ(m_table->headerView(1)->frame(), (Rect{ 20, 88, 280, 30 }));
    EXPECT_EQ(m_table->cellForRow({ 1, 30 }), nullptr);
}

TEST_F(TableViewTest, CellsLeavingTheTableAreReusedAndLeaveTheTree) {
    m_table->scrollToRow({ 1, 37 }, TableView::ScrollPosition::Bottom, false);
    EXPECT_EQ(m_table->contentOffset().y, m_table->maximumContentOffset().y);
    // The content is 1790 points high, so the lowest offset is 1350 and shows exactly rows 28 to
    // 37 of the second section. These ten take over the first ten cells, which works only if the
    // old cells are given up before the new rows ask for theirs.
    EXPECT_EQ(m_source->leaves, 10) << "every cell of the first screenful left the tree";
    EXPECT_EQ(m_source->reused, 10);
    EXPECT_EQ(m_source->made, 10);
    for (TableViewCell* cell : m_table->visibleCells()) EXPECT_EQ(cell->superview(), m_table.get());
    EXPECT_NE(m_table->findView("[1, 37]"), nullptr);
    EXPECT_EQ(m_table->findView("[0, 0]"), nullptr);
}

TEST_F(TableViewTest, TheRowBeingEditedKeepsItsCellOutOfView) {
    auto field = std::make_shared<TextField>(Rect(100, 5, 200, 30));
    m_table->cellForRow({ 0, 0 })->contentView().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    m_table->scrollToRow({ 1, 37 }, TableView::ScrollPosition::Bottom, false);
    EXPECT_TRUE(field->isFirstResponder()) << "the editing goes on while its row is out of view";
    EXPECT_NE(m_table->cellForRow({ 0, 0 }), nullptr);
    EXPECT_EQ(m_table->cellForRow({ 0, 1 }), nullptr) << "the other rows out of view leave";
    field->resignFirstResponder();
    m_table->layoutIfNeeded();
    // A scroll of one point makes the table work out afresh which rows it keeps.
    m_table->setContentOffset({ 0, m_table->contentOffset().y - 1 });
    EXPECT_EQ(m_table->cellForRow({ 0, 0 }), nullptr) << "once the editing ends, its cell leaves too";
}

TEST_F(TableViewTest, ScrollsARowToTheMiddle) {
    m_table->scrollToRow({ 1, 10 }, TableView::ScrollPosition::Middle, false);
    Rect row = m_table->rectForRow({ 1, 10 });
    // The row starts at 118 + 10 * 44 = 558 and its middle is at 580. Half the table's height is
    // 220, so the offset is 360.
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, row.midY() - 220);
    m_table->scrollToRow({ 0, 0 }, TableView::ScrollPosition::Middle, false);
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, 0) << "clamped at the top";
}

TEST_F(TableViewTest, TapsSelectUnlessTheDelegateRefuses) {
    // The heights 22 and 66 are the middles of the first two rows; the source refuses the second.
    m_finger->tap({ 100, 22 });
    m_finger->tap({ 100, 66 });
    ASSERT_EQ(m_source->selected.size(), 1u);
    EXPECT_EQ(m_source->selected[0], (IndexPath{ 0, 0 }));
    EXPECT_EQ(m_table->indexPathForSelectedRow(), (IndexPath{ 0, 0 }));
    EXPECT_TRUE(m_table->cellForRow({ 0, 0 })->isSelected());
    m_table->deselectRow({ 0, 0 }, true);
    EXPECT_FALSE(m_table->cellForRow({ 0, 0 })->isSelected());
    m_finger->drag({ 100, 300 }, { 100, 100 });
    EXPECT_EQ(m_source->selected.size(), 1u) << "a drag scrolls and selects nothing";
    EXPECT_DOUBLE_EQ(m_table->contentOffset().y, 200);
}

TEST_F(TableViewTest, GroupedRowsAreInset) {
    auto grouped = std::make_shared<TableView>(Rect(0, 0, 320, 440), TableView::Style::Grouped);
    grouped->setDataSource(m_source);
    grouped->reloadData();
    // The style takes 10 points off either side, leaving 300 of 320, and starts the first row 10
    // points down.
    EXPECT_EQ(grouped->rectForRow({ 0, 0 }), (Rect{ 10, 10, 300, 44 }));
}

}  // namespace
}  // namespace platform
