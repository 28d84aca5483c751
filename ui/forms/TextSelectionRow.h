#pragma once
// A form row that shows a caption and a value chosen elsewhere (or a grey placeholder) with a white
// disclosure arrow; a tap reports it so that the screen opens whatever picks the value. Selectable only
// with a change target. Main thread only.

#include <memory>
#include <string>

#include "ui/forms/TableRow.h"

namespace folivan {

class TextSelectionCell;

class TextSelectionRow : public TableRow {
public:
    static std::shared_ptr<TextSelectionRow> rowWithLabel(std::string label);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::string& value() const { return m_value; }
    // Shows the value at once when the row has a cell.
    void setValue(std::string value);
    const std::string& placeHolderText() const { return m_placeHolderText; }
    void setPlaceHolderText(std::string text) { m_placeHolderText = std::move(text); }
    // Refreshes the cell's value label: the value in white, or the placeholder in light grey.
    void setCellValue();

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return hasChangeTarget(); }
    void select() override;

protected:
    // Takes a cell from the table or the layout and fills what every selection cell shows.
    template <class Cell>
    std::shared_ptr<Cell> selectionCell(platform::TableView& table, const std::string& identifier,
                                        const std::string& layout);

private:
    std::string m_label;
    std::string m_value;
    std::string m_placeHolderText;
};

}  // namespace folivan
