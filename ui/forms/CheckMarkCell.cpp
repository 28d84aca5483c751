/*
 * Shows a label and a check mark from the row's fields, and passes a tap on as a change report
 * without touching m_value.
 */
#include "ui/forms/CheckMarkCell.h"

namespace folivan {

using namespace platform;

std::shared_ptr<CheckMarkCell> CheckMarkCell::cellWithLabel(std::string label, int tag) {
    auto row = std::make_shared<CheckMarkCell>();
    row->setLabel(std::move(label));
    row->setTag(tag);
    return row;
}

std::shared_ptr<ModTableCell> CheckMarkCell::getCell(TableView&) {
    // The function holds the set-up done once for a new cell; the lines after it refresh what can
    // differ at each call.
    auto cell = ownCell<ModTableCell>([] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value1);
        made->textLabel()->setFont(Font::systemFont(17));
        return made;
    });
    cell->textLabel()->setText(m_label);
    cell->textLabel()->setBackgroundColor(Color::clear());
    cell->setAccessoryType(m_value ? TableViewCell::AccessoryType::Checkmark
                                   : TableViewCell::AccessoryType::None);
    return cell;
}

void CheckMarkCell::select() {
    sendChange();
    deselect(true);
}

}  // namespace folivan
