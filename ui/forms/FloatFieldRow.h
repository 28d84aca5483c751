#pragma once
// A text row for a number with a unit: it shows the number with two decimals followed by the unit, and
// while edited the bare number; the typed text is read as a number when editing ends. No screen of the
// system uses it. Main thread only.

#include <memory>
#include <string>

#include "ui/forms/TextFieldRow.h"

namespace folivan {

class FloatFieldRow : public TextFieldRow {
public:
    static std::shared_ptr<FloatFieldRow> rowWithLabel(std::string label);

    // While the field is being edited, the number typed so far.
    double fvalue();
    void setFvalue(double value);
    const std::string& unit() const { return m_unit; }
    void setUnit(std::string unit);
    // Shows the number in the field: the edit format while editing, the unit format otherwise.
    void updateCell();

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

    // The leading number of text ("." as decimal separator, white space skipped); 0 when there is none.
    static double numberFromText(const std::string& text);

private:
    double m_fvalue{ 0 };
    std::string m_unitFormat{ "%.2f%@" };
    std::string m_editFormat{ "%.2f" };
    std::string m_unit;
};

}  // namespace folivan
