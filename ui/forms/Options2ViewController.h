#pragma once
// A list of option titles above a help text: choosing an entry reports it to the delegate, moves the
// check mark and shows that entry's help; the screen stays open until the user goes back.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/forms/OptionsControllerDelegate.h"

namespace folivan {

class Options2ViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
public:
    Options2ViewController();

    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }
    void setHelpTexts(std::vector<std::string> texts) { m_helpTexts = std::move(texts); }
    int selected() const { return m_selected; }
    void setSelected(int selected) { m_selected = selected; }
    void setDelegate(std::weak_ptr<Options2ControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<platform::TableView>& table() const { return m_table; }
    const std::shared_ptr<platform::Label>& helpLabel() const { return m_helpLabel; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    int numberOfRows(platform::TableView&, int) override { return static_cast<int>(m_options.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

private:
    // The help of the chosen option; nothing chosen (or no help for it) leaves the label as it is.
    void showHelp();

    std::shared_ptr<platform::TableView> m_table;
    std::shared_ptr<platform::Label> m_helpLabel;
    std::vector<std::string> m_options;
    std::vector<std::string> m_helpTexts;
    int m_selected{ -1 };
    std::weak_ptr<Options2ControllerDelegate> m_delegate;
};

}  // namespace folivan
