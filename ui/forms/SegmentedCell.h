#pragma once
// A form row with a caption and a segmented choice among its options, some of which may be disabled.
// A value outside the options shows (and becomes) the last option. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/SegmentedControl.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class SegmentedCell : public TableRow {
public:
    // enabled: one flag per option, or nothing for all enabled.
    static std::shared_ptr<SegmentedCell> cellWithLabel(std::string label, std::vector<std::string> items,
                                                        std::optional<std::vector<bool>> enabled);

    int value() const { return m_value; }
    // Chooses the shown segment when the row has a cell.
    void setValue(int value);
    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::vector<std::string>& options() const { return m_options; }
    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }
    const std::optional<std::vector<bool>>& enabled() const { return m_enabled; }
    void setEnabled(std::optional<std::vector<bool>> enabled) { m_enabled = std::move(enabled); }
    const std::optional<platform::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<platform::Color> color) { m_backgroundColor = color; }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return true; }
    void select() override { deselect(true); }
    void valueChanged();
    // A hook for kinds that colour the chosen segment; this one leaves the colours alone.
    virtual void updateSelectionColor() {}

private:
    platform::SegmentedControl* shownControl() const;
    void fill(platform::SegmentedControl& control);

    int m_value{ 0 };
    std::string m_label;
    std::vector<std::string> m_options;
    std::optional<std::vector<bool>> m_enabled;
    std::optional<platform::Color> m_backgroundColor;
};

}  // namespace folivan
