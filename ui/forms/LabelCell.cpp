/*
 * Shows a label and a value in a cell of the two-text style Value1.
 */
#include "ui/forms/LabelCell.h"

namespace folivan {

using namespace platform;

std::shared_ptr<LabelCell> LabelCell::cellWithLabel(std::string label, int tag) {
    auto row = std::make_shared<LabelCell>();
    row->setLabel(std::move(label));
    row->setTag(tag);
    return row;
}

std::shared_ptr<ModTableCell> LabelCell::getCell(TableView&) {
    // The block sets up only the fixed look of a new cell. Label and value are written on every
    // call, so a changed value shows after the next getCell.
    auto cell = ownCell<ModTableCell>([] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value1);
        made->textLabel()->setFont(Font::systemFont(17));
        made->textLabel()->setBackgroundColor(Color::clear());
        return made;
    });
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->textLabel()->setText(m_label);
    cell->detailTextLabel()->setText(m_value);
    return cell;
}

}  // namespace folivan
