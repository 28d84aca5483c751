#pragma once
// A form row that chooses a length unit: 0 "inch", 1 "cm", 2 "px". Its cell and control are made anew
// each time the table asks. No screen of the system uses it. Main thread only.

#include <memory>

#include "platform/ui/SegmentedControl.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class UnitRow : public TableRow {
public:
    static std::shared_ptr<UnitRow> row();

    int unit() const { return m_unit; }
    void setUnit(int unit);
    const std::shared_ptr<platform::SegmentedControl>& unitControl() const { return m_unitControl; }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    void valueChanged();

private:
    std::shared_ptr<platform::SegmentedControl> m_unitControl;
    int m_unit{ 0 };
};

}  // namespace folivan
