/*
 * Takes a cell already filled with caption, value and owner from the inherited selectionCell and
 * adds the icon, using a reuse identifier of its own to keep icon cells apart from plain ones.
 */
#include "ui/forms/TextSelectionRowWithIcon.h"

#include "ui/forms/TextSelectionWithIconCell.h"

namespace folivan {

using namespace platform;

std::shared_ptr<TextSelectionRowWithIcon> TextSelectionRowWithIcon::rowWithLabel(
    std::string label, std::shared_ptr<const Image> icon) {
    auto row = std::make_shared<TextSelectionRowWithIcon>();
    row->setLabel(std::move(label));
    row->setIconImage(std::move(icon));
    return row;
}

std::shared_ptr<ModTableCell> TextSelectionRowWithIcon::getCell(TableView& table) {
    auto cell = selectionCell<TextSelectionWithIconCell>(table, "TextSelectionWithIconCell",
                                                         "TextSelectionRowWithIcon");
    // A reused cell may still hold another row's icon.
    cell->icon()->setImage(m_iconImage);
    cell->textLabel()->setTextColor(Color::white());
    return cell;
}

}  // namespace folivan
