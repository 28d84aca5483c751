/*
 * Checks rows that show a caption with a chosen value, with or without an icon, and the large icon
 * buttons, mostly by reading the frames, texts and colours of their cells. A selection row keeps a
 * link to the cell that shows it, so a change on the row appears at once, and the link must be
 * dropped when the table takes the cell back. The icon button row has no such link. Taps show that
 * a selection row without a target stays silent.
 */
#include <gtest/gtest.h>

#include "platform/ui/BundleImage.h"
#include "platform/ui/DisclosureArrowView.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/ui/forms/FormFixture.h"
#include "ui/forms/IconTextCell.h"
#include "ui/forms/IconTextRow.h"
#include "ui/forms/TextSelectionCell.h"
#include "ui/forms/TextSelectionRow.h"
#include "ui/forms/TextSelectionRowWithIcon.h"
#include "ui/forms/TextSelectionWithIconCell.h"

namespace folivan {
namespace {

using namespace platform;

class SelectionRowsTest : public testing::FormFixture {};

TEST_F(SelectionRowsTest, SelectionRowsShowTheValueOrAGreyPlaceholder) {
    auto plain = TextSelectionRow::rowWithLabel("Title");
    plain->setPlaceHolderText("untitled");
    auto withIcon = TextSelectionRowWithIcon::rowWithLabel("Upload", BundleImage::named("fv-icon"));
    withIcon->setValue("Dropbox");
    report(withIcon);
    // The locals are captured by reference, so the content may be built only while the test body
    // runs, as show() and rebuild() do here.
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ plain, withIcon }) }; });
    auto* cell = static_cast<TextSelectionCell*>(cellAt(0, 0));
    EXPECT_EQ(cell->value()->text(), "untitled");
    EXPECT_EQ(cell->value()->textColor(), Color::lightGray());
    // No rebuild follows: the row writes to the cell on show, which must change the text and also
    // swap the grey of the placeholder for white.
    plain->setValue("Receipts");
    EXPECT_EQ(cell->value()->text(), "Receipts");
    EXPECT_EQ(cell->value()->textColor(), Color::white());
    EXPECT_NE(dynamic_cast<DisclosureArrowView*>(cell->accessoryView().get()), nullptr);

    auto* iconCell = static_cast<TextSelectionWithIconCell*>(cellAt(0, 1));
    EXPECT_EQ(iconCell->icon()->image(), BundleImage::named("fv-icon"));
    EXPECT_EQ(m_screen->table()->rectForRow({ 0, 1 }).height(), 60);

    EXPECT_FALSE(plain->allowsSelection()) << "no target, no selection";
    tapRow(0, 0);
    tapRow(0, 1);
    // Both rows were tapped but only the one with a target may report, so a single entry also
    // proves that the first tap was ignored.
    ASSERT_EQ(m_recorder->rows.size(), 1u);
    EXPECT_EQ(m_recorder->rows[0], withIcon.get());
}

// A grouped phone table: beside a short caption the value takes the room the caption does not need; a
// caption that needs its whole column keeps it.
TEST_F(SelectionRowsTest, AShortCaptionLendsItsRoomToTheValue) {
    auto shortCaption = TextSelectionRow::rowWithLabel("Documents");
    shortCaption->setPlaceHolderText("Do not upload");
    auto longCaption = TextSelectionRow::rowWithLabel("OCR document with language");
    longCaption->setValue("English");
    auto withIcon = TextSelectionRowWithIcon::rowWithLabel("Receipts", BundleImage::named("fv-icon"));
    withIcon->setPlaceHolderText("Do not upload");
    show([&] {
        return TableController::Sections{ TableSection::sectionWithRows(
            { shortCaption, longCaption, withIcon }) };
    });
    // The texts are gathered as strings and compared with an empty list, so a failure prints the
    // captions or values that were cut.
    std::vector<std::string> cut;
    for (const auto& text : ViewRenderer::cutTexts(*m_window)) cut.push_back(text.text);
    EXPECT_EQ(cut, std::vector<std::string>{});
    auto* roomy = static_cast<TextSelectionCell*>(cellAt(0, 0));
    auto* full = static_cast<TextSelectionCell*>(cellAt(0, 1));
    // The short caption gives up room, so its value starts further left than the one beside the
    // long caption; that one must not start before its caption ends.
    EXPECT_LT(roomy->value()->frame().x(), full->value()->frame().x());
    EXPECT_GE(full->value()->frame().x(), full->label()->frame().maxX());

    // A cell taken again for a longer caption gives the column back.
    shortCaption->setLabel("OCR document with language");
    rebuild();
    settle();
    auto* again = static_cast<TextSelectionCell*>(cellAt(0, 0));
    // Frames are right only after layout, so any layout still pending for the new caption is done
    // before they are read.
    again->layoutIfNeeded();
    EXPECT_GE(again->value()->frame().x(), again->label()->frame().maxX());
}

TEST_F(SelectionRowsTest, ATableTakingTheCellAwayClearsTheRowsCell) {
    auto row = TextSelectionRow::rowWithLabel("Title");
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ row }) }; });
    EXPECT_NE(row->cell(), nullptr);
    // An empty function makes the form screen build no sections, so the reload leaves the row
    // without a place in the table.
    m_screen->content = {};
    rebuild();
    EXPECT_EQ(row->cell(), nullptr);
    // With no cell to write to, the row must still store the value for the next time it is shown.
    row->setValue("kept");
    EXPECT_EQ(row->value(), "kept");
}

TEST_F(SelectionRowsTest, IconRowsAreBigButtonsThatCallBackWithoutArgument) {
    auto row = IconTextRow::rowWithIcon(BundleImage::named("fv-icon"), "New document");
    auto plain = IconTextRow::rowWithIcon(nullptr, "View");
    plain->setAccessoryType(TableViewCell::AccessoryType::None);
    row->whenChangedCallTarget(m_recorder, &testing::Recorder::tapped);
    show([&] { return TableController::Sections{ TableSection::sectionWithRows({ row, plain }) }; });
    auto* cell = static_cast<IconTextCell*>(cellAt(0, 0));
    EXPECT_EQ(cell->serviceIconView()->frame(), (Rect{ 15, 30.5, 61, 61 }));
    // The icon starts at 15 and is 61 wide, so it ends at 76; the label begins another 15 points
    // on, at 91.
    EXPECT_EQ(cell->serviceNameLabel()->frame().x(), 91);
    EXPECT_EQ(cell->serviceNameLabel()->numberOfLines(), 2);
    // Checked while the row's cell is on show, so the null pointer does not come from a cell that
    // was taken away.
    EXPECT_EQ(row->cell(), nullptr) << "the icon row keeps no cell";
    EXPECT_EQ(cellAt(0, 1)->accessoryView(), nullptr);
    EXPECT_EQ(cellAt(0, 1)->accessoryType(), TableViewCell::AccessoryType::None);
    tapRow(0, 0);
    EXPECT_EQ(m_recorder->taps, 1);
    EXPECT_EQ(m_screen->table()->indexPathForSelectedRow(), (IndexPath{ 0, 0 })) << "it stays highlighted";
}

}  // namespace
}  // namespace folivan
