/*
 * Builds the form cells in code and registers each builder under its layout name. Every builder
 * creates the cell and its subviews, stores the subviews in the cell's own members so that rows
 * can reach them, and adds them to the content view so that they show. The frames are a starting
 * point: flexible widths let the value side follow the real width of the table. The builders
 * ignore their owner argument and return a list holding just the cell.
 */
#include "ui/forms/FormCellLayouts.h"

#include <mutex>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "ui/forms/DateCell.h"
#include "ui/forms/IconTextCell.h"
#include "ui/forms/TextCell.h"
#include "ui/forms/TextSelectionWithIconCell.h"

namespace folivan {

using namespace platform;

namespace {

// The shared look is bold white text that shrinks down to 10 points. Value labels start from it
// too and then replace the font and, for dates, the colour.
std::shared_ptr<Label> caption(const Rect& frame, TextAlignment alignment = TextAlignment::Left) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::boldSystemFont(16));
    label->setTextColor(Color::white());
    label->setTextAlignment(alignment);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(10);
    return label;
}

std::vector<std::shared_ptr<View>> textFieldCell(const std::any&) {
    auto cell = std::make_shared<TextCell>(TableViewCell::Style::Default, "TextFieldCell");
    cell->setLabel(caption({ 10, 0, 105, 44 }));
    // The caption ends at 115, so the field starts 5 points after it and alone takes up extra
    // width.
    auto field = std::make_shared<TextField>(Rect(120, 11, 170, 22));
    field->setAutoresizingMask(View::FlexibleWidth);
    field->setAdjustsFontSizeToFitWidth(true);
    field->setMinimumFontSize(10);
    cell->setField(field);
    cell->contentView().addSubview(cell->label());
    cell->contentView().addSubview(field);
    return { cell };
}

std::vector<std::shared_ptr<View>> dateCell(const std::any&) {
    auto cell = std::make_shared<DateCell>(TableViewCell::Style::Default, "DateCell");
    cell->setTitleLabel(caption({ 10, 0, 120, 44 }));
    auto date = caption({ 130, 0, 150, 44 }, TextAlignment::Right);
    date->setFont(Font::systemFont(16));
    date->setTextColor(Color::lightGray());
    date->setAutoresizingMask(View::FlexibleWidth);
    cell->setDateLabel(date);
    cell->contentView().addSubview(cell->titleLabel());
    cell->contentView().addSubview(date);
    return { cell };
}

// The caption takes captionWidth, the value the rest of the row up to the disclosure arrow.
template <class Cell>
std::shared_ptr<Cell> selectionCell(const std::string& identifier, double height, double left,
                                    double captionWidth) {
    auto cell = std::make_shared<Cell>(TableViewCell::Style::Default, identifier);
    cell->setFrame({ 0, 0, 320, height });
    cell->setLabel(caption({ left, 0, captionWidth, height }));
    // The value's right edge is fixed at 270 of 320, which leaves 50 for the arrow. With left 10
    // and captionWidth 160 the value gets 100 less the gap, so a wider caption directly narrows
    // it. Left, caption and gap together must stay below 270.
    const double valueLeft = left + captionWidth + TextSelectionCell::valueGap;
    auto value = caption({ valueLeft, 0, 270 - valueLeft, height }, TextAlignment::Right);
    value->setFont(Font::systemFont(16));
    value->setAutoresizingMask(View::FlexibleWidth);
    cell->setValue(value);
    cell->contentView().addSubview(cell->label());
    cell->contentView().addSubview(value);
    return cell;
}

std::vector<std::shared_ptr<View>> textSelectionCell(const std::any&) {
    // Captions as long as "OCR document with language" need the room; the values are single words.
    return { selectionCell<TextSelectionCell>("TextSelectionCell", 44, 10, 160) };
}

// The layout name differs from the reuse identifier given to the cell, so loading and dequeuing
// need different strings.
std::vector<std::shared_ptr<View>> textSelectionRowWithIcon(const std::any&) {
    // The icon covers 10 to 50 in both directions of the 60 point row, and the caption starts at
    // 60, 10 points after it.
    auto cell = selectionCell<TextSelectionWithIconCell>("TextSelectionWithIconCell", 60, 60, 130);
    auto icon = std::make_shared<ImageView>(Rect(10, 10, 40, 40));
    icon->setContentMode(ContentMode::ScaleAspectFit);
    cell->setIcon(icon);
    cell->contentView().addSubview(icon);
    return { cell };
}

std::vector<std::shared_ptr<View>> iconTextCell(const std::any&) {
    auto cell = std::make_shared<IconTextCell>(TableViewCell::Style::Default, "IconTextCell");
    cell->setFrame({ 0, 0, 320, 122 });
    auto name = std::make_shared<Label>(Rect(91, 0, 190, 122));
    name->setLineBreakMode(LineBreakMode::WordWrap);
    // The icon is centred in the height, as 30.5 + 61 + 30.5 = 122, and ends at 76, 15 points
    // before the name. IconTextRow::getCell places both again from its own height.
    auto icon = std::make_shared<ImageView>(Rect(15, 30.5, 61, 61));
    icon->setContentMode(ContentMode::ScaleAspectFit);
    cell->setServiceNameLabel(name);
    cell->setServiceIconView(icon);
    cell->contentView().addSubview(icon);
    cell->contentView().addSubview(name);
    return { cell };
}

}  // namespace

void FormCellLayouts::registerAll() {
    static std::once_flag once;
    // loadFirst calls registerAll before every load, so the flag keeps the registration to a
    // single run.
    std::call_once(once, [] {
        InterfaceLayout::registerLayout("TextFieldCell", textFieldCell);
        InterfaceLayout::registerLayout("DateCell", dateCell);
        InterfaceLayout::registerLayout("TextSelectionCell", textSelectionCell);
        InterfaceLayout::registerLayout("TextSelectionRowWithIcon", textSelectionRowWithIcon);
        InterfaceLayout::registerLayout("IconTextCell", iconTextCell);
    });
}

}  // namespace folivan
