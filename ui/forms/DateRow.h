#pragma once
// A form row for a date (or none): its cell shows the date; a tap slides a panel with a date picker and
// the buttons "Unset" and "Close" up over the screen, and a second tap or "Close" slides it away. Every
// change is reported. No screen of the system uses it. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/DatePicker.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class DateRow : public TableRow {
public:
    static std::shared_ptr<DateRow> rowWithTitle(std::string title, std::optional<platform::Date> date);
    ~DateRow() override;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::optional<platform::Date>& date() const { return m_date; }
    void setDate(std::optional<platform::Date> date) { m_date = date; }
    bool pickerVisible() const { return m_pickerVisible; }
    const std::shared_ptr<platform::View>& pickerView() const { return m_pickerView; }
    const std::shared_ptr<platform::DatePicker>& datePicker() const { return m_datePicker; }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return true; }
    void select() override;

    void showDatePicker();
    void hideDatePicker();
    void dateChanged();
    void setDateToNil();

private:
    static constexpr double panelRise = 248;
    void makePanel(platform::View& screen);
    void showDateInCell();

    std::string m_title;
    std::optional<platform::Date> m_date;
    std::shared_ptr<platform::View> m_pickerView;
    std::shared_ptr<platform::DatePicker> m_datePicker;
    bool m_pickerVisible{ false };
};

}  // namespace folivan
