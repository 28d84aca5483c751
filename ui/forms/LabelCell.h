#pragma once
// A form row that only shows a label and a value beside it; never selectable. Main thread only.

#include <memory>
#include <string>

#include "ui/forms/TableRow.h"

namespace folivan {

class LabelCell : public TableRow {
public:
    static std::shared_ptr<LabelCell> cellWithLabel(std::string label, int tag);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::string& value() const { return m_value; }
    void setValue(std::string value) { m_value = std::move(value); }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;

private:
    std::string m_label;
    std::string m_value;
};

}  // namespace folivan
