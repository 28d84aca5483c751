#pragma once
// A form row with a switch. Touching the switch reports when the finger lifts inside it; a tap on the
// row beside the switch flips the switch and reports once. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Switch.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class OnOffSwitchCell : public TableRow {
public:
    static std::shared_ptr<OnOffSwitchCell> cellWithLabel(std::string label);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    bool isOn() const { return m_isOn; }
    // Moves the shown switch, animated, when the row has a cell.
    void setIsOn(bool on);
    const std::optional<platform::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<platform::Color> color) { m_backgroundColor = color; }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return true; }
    void select() override;
    // The switch was touched.
    void valueChanged();

private:
    platform::Switch* shownSwitch() const;

    std::string m_label;
    bool m_isOn{ false };
    std::optional<platform::Color> m_backgroundColor;
};

}  // namespace folivan
