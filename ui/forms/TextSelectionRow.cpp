/*
 * Fills a selection cell from the row's stored strings, both when the table asks for a cell and
 * when the value changes later. Either path ends in setCellValue, which alone decides between
 * value and placeholder. A new placeholder reaches a cell already shown only when setCellValue
 * runs again.
 */
#include "ui/forms/TextSelectionRow.h"

#include "platform/ui/DisclosureArrowView.h"
#include "ui/forms/FormCellLayouts.h"
#include "ui/forms/TextSelectionWithIconCell.h"

namespace folivan {

using namespace platform;

std::shared_ptr<TextSelectionRow> TextSelectionRow::rowWithLabel(std::string label) {
    auto row = std::make_shared<TextSelectionRow>();
    row->setLabel(std::move(label));
    return row;
}

template <class Cell>
std::shared_ptr<Cell> TextSelectionRow::selectionCell(TableView& table, const std::string& identifier,
                                                      const std::string& layout) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        cell = FormCellLayouts::loadFirst<Cell>(layout, shared_from_this());
        cell->setAccessoryView(DisclosureArrowView::make(Color::white()));
    }
    // A reused cell may still carry another row's owner and texts, so these are set on every pass;
    // only the arrow stays from the cell's creation.
    cell->setOwner(std::static_pointer_cast<TextSelectionRow>(shared_from_this()));
    setCell(cell);
    cell->setBackgroundColor(Color::clear());
    cell->label()->setText(m_label);
    setCellValue();
    return cell;
}

// The template's body is visible only in this source file, so the icon row needs this
// instantiation to link.
template std::shared_ptr<TextSelectionWithIconCell>
TextSelectionRow::selectionCell<TextSelectionWithIconCell>(TableView&, const std::string&,
                                                           const std::string&);

std::shared_ptr<ModTableCell> TextSelectionRow::getCell(TableView& table) {
    return selectionCell<TextSelectionCell>(table, "TextSelectionCell", "TextSelectionCell");
}

void TextSelectionRow::setCellValue() {
    // Null without a cell as well as for a cell of another type.
    auto* shown = dynamic_cast<TextSelectionCell*>(cell().get());
    if (!shown) return;
    bool hasValue = !m_value.empty();
    shown->value()->setText(hasValue ? m_value : m_placeHolderText);
    shown->value()->setTextColor(hasValue ? Color::white() : Color::lightGray());
}

void TextSelectionRow::setValue(std::string value) {
    m_value = std::move(value);
    if (cell()) setCellValue();
}

void TextSelectionRow::select() {
    deselect(true);
    sendChange();
}

}  // namespace folivan
