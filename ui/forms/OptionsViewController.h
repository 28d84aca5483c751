#pragma once
// A grouped check list of option titles: the chosen one has the check mark; choosing an entry reports it
// to the delegate and then closes the screen (queued on the main queue, after the current event).
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"
#include "ui/forms/OptionsControllerDelegate.h"

namespace folivan {

class OptionsViewController : public platform::TableViewController {
public:
    OptionsViewController() : TableViewController(platform::TableView::Style::Grouped) {}

    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }
    const std::vector<std::string>& options() const { return m_options; }
    int selected() const { return m_selected; }
    void setSelected(int selected) { m_selected = selected; }
    void setDelegate(std::weak_ptr<OptionsControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The cell of one option in either list screen: reused as "OptionsCell", checked when chosen.
    static std::shared_ptr<platform::TableViewCell> optionCell(platform::TableView& table,
                                                               const std::string& title, bool checked,
                                                               bool plainFont);

    void viewWillAppear(bool animated) override;
    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(m_options.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

private:
    std::vector<std::string> m_options;
    int m_selected{ -1 };
    std::weak_ptr<OptionsControllerDelegate> m_delegate;
};

}  // namespace folivan
