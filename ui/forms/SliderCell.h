#pragma once
// A form row with a caption and a slider; every move of the slider is reported. No screen of the
// system uses it. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/Slider.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class SliderCell : public TableRow {
public:
    static std::shared_ptr<SliderCell> cellWithLabel(std::string label);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    double value() const { return m_value; }
    // Moves the shown slider, animated, when the row has a cell.
    void setValue(double value);

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return true; }
    void select() override { deselect(true); }
    void valueChanged();

private:
    platform::Slider* shownSlider() const;

    std::string m_label;
    double m_value{ 0 };
};

}  // namespace folivan
