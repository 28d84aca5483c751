#pragma once
// What the two option rows share: the option titles, the caption, the placeholder shown while nothing is
// chosen and the chosen index (-1 for none), and how a reported choice is taken. Main thread only.

#include <string>
#include <vector>

#include "ui/forms/TableRow.h"

namespace folivan {

class OptionListRow : public TableRow {
public:
    const std::vector<std::string>& options() const { return m_options; }
    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }
    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder) { m_placeholder = std::move(placeholder); }
    int selected() const { return m_selected; }
    void setSelected(int selected) { m_selected = selected; }

    bool allowsSelection() override { return true; }

protected:
    // The chosen option's title, or the placeholder when none (or no valid one) is chosen.
    std::string detailText() const;
    // Fills a cell: caption, detail, disclosure indicator.
    void configure(ModTableCell& cell) const;
    // A list screen reported index: taken and reported on; the screen reloads to show it.
    void choose(int index);

private:
    std::vector<std::string> m_options;
    std::string m_label;
    std::string m_placeholder{ "select" };
    int m_selected{ -1 };
};

}  // namespace folivan
