#pragma once
// A form row with a check mark. A tap reports it (the value does not change by itself: the screen
// decides and shows the new state by rebuilding). Main thread only.

#include <memory>
#include <string>

#include "ui/forms/TableRow.h"

namespace folivan {

class CheckMarkCell : public TableRow {
public:
    static std::shared_ptr<CheckMarkCell> cellWithLabel(std::string label, int tag);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    bool value() const { return m_value; }
    void setValue(bool value) { m_value = value; }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return true; }
    void select() override;

private:
    std::string m_label;
    bool m_value{ false };
};

}  // namespace folivan
