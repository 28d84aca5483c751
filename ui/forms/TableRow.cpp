/*
 * Supplies the plain empty cell, the sending of changes and the deselecting that the kinds of row
 * build on.
 */
#include "ui/forms/TableRow.h"

namespace folivan {

std::shared_ptr<ModTableCell> TableRow::getCell(platform::TableView& table) {
    return reusedCell<ModTableCell>(table, "EmptyCell", [] {
        return std::make_shared<ModTableCell>(ModTableCell::Style::Default, "EmptyCell");
    });
}

void TableRow::sendChange() {
    if (!hasChangeTarget()) return;
    // The handler may drop this row or set another callback; the two copies keep the row and the
    // running action alive until it returns.
    auto keep = shared_from_this();
    auto action = m_changeAction;
    action(*this);
}

void TableRow::deselect(bool animated) {
    auto controller = parentController();
    auto screenTable = controller ? controller->table() : table();
    if (screenTable && m_path) screenTable->deselectRow(*m_path, animated);
}

}  // namespace folivan
