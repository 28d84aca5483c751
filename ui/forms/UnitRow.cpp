/*
 * Keeps the chosen segment's index in m_unit, which outlasts each control: getCell starts a new
 * control from it, valueChanged copies the control's choice back before reporting it, and setUnit
 * updates both.
 */
#include "ui/forms/UnitRow.h"

namespace folivan {

using namespace platform;

std::shared_ptr<UnitRow> UnitRow::row() { return std::make_shared<UnitRow>(); }

std::shared_ptr<ModTableCell> UnitRow::getCell(TableView&) {
    auto cell = std::make_shared<ModTableCell>();
    setCell(cell);
    m_unitControl = std::make_shared<SegmentedControl>(std::vector<std::string>{ "inch", "cm", "px" });
    m_unitControl->setStyle(SegmentedControl::Style::Bar);
    pointControlAt(*m_unitControl, ValueChanged, &UnitRow::valueChanged);
    m_unitControl->setSelectedSegmentIndex(m_unit);
    // Leaves 20 on either side: a content view 320 wide gives a control 280 wide.
    m_unitControl->setFrame({ 20, 8, cell->contentView().bounds().width() - 40, 24 });
    m_unitControl->setAutoresizingMask(View::FlexibleWidth);
    cell->contentView().addSubview(m_unitControl);
    return cell;
}

void UnitRow::valueChanged() {
    m_unit = m_unitControl->selectedSegmentIndex();
    sendChange();
}

void UnitRow::setUnit(int unit) {
    m_unit = unit;
    if (cell() && m_unitControl) m_unitControl->setSelectedSegmentIndex(unit);
}

}  // namespace folivan
