#pragma once
// A form row that opens a list of its options with a help text under it (Options2ViewController); the
// list shows the chosen entry's help and stays open. No screen of the system uses it. Main thread only.

#include <memory>

#include "ui/forms/OptionListRow.h"
#include "ui/forms/OptionsControllerDelegate.h"

namespace folivan {

class OptionsCell2 : public OptionListRow, public Options2ControllerDelegate {
public:
    static std::shared_ptr<OptionsCell2> cellWithOptions(std::vector<std::string> options, std::string label);

    // One per option, in the same order; the screen gives them after making the row.
    const std::vector<std::string>& helpTexts() const { return m_helpTexts; }
    void setHelpTexts(std::vector<std::string> texts) { m_helpTexts = std::move(texts); }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    void select() override;
    void optionsController(platform::ViewController&, int selectedItemWithId, const std::string&) override {
        choose(selectedItemWithId);
    }

private:
    std::vector<std::string> m_helpTexts;
};

}  // namespace folivan
