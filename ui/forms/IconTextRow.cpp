/*
 * Fills an icon cell from the row's settings, taking a reusable cell from the table or else
 * loading one from its layout. Since a reused cell may still carry another row's look, all that
 * depends on the row is set on every call.
 */
#include "ui/forms/IconTextRow.h"

#include "platform/ui/DisclosureArrowView.h"
#include "ui/forms/FormCellLayouts.h"
#include "ui/forms/IconTextCell.h"

namespace folivan {

using namespace platform;

std::shared_ptr<IconTextRow> IconTextRow::rowWithIcon(std::shared_ptr<const Image> icon, std::string name) {
    auto row = std::make_shared<IconTextRow>();
    row->setIcon(std::move(icon));
    row->setName(std::move(name));
    return row;
}

std::shared_ptr<ModTableCell> IconTextRow::getCell(TableView& table) {
    auto cell = std::dynamic_pointer_cast<IconTextCell>(table.dequeueReusableCell("IconTextCell"));
    if (!cell) cell = FormCellLayouts::loadFirst<IconTextCell>("IconTextCell", shared_from_this(), true);
    bool arrow = m_accessoryType == TableViewCell::AccessoryType::DisclosureIndicator;
    // Passing null removes an arrow left on a reused cell by another row.
    cell->setAccessoryView(arrow ? DisclosureArrowView::make(Color::white()) : nullptr);
    cell->setAccessoryType(m_accessoryType);
    cell->setBackgroundColor(Color::clear());
    Label& name = *cell->serviceNameLabel();
    name.setBackgroundColor(Color::clear());
    name.setTextColor(Color::white());
    cell->serviceIconView()->setImage(m_icon);
    name.setText(m_name);
    name.setNumberOfLines(2);
    name.setFont(Font::systemFont(m_fontSize));
    double h = m_height;
    // With the default height of 122 the icon is 61 square at (15, 30.5) and the name starts at
    // 91. The name keeps its width, so a taller row pushes its right edge further out.
    name.setFrame({ h / 2 + 30, 0, name.frame().width(), h });
    cell->serviceIconView()->setFrame({ 15, h / 4, h / 2, h / 2 });
    return cell;
}

}  // namespace folivan
