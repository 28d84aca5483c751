#pragma once
// A form row that opens a plain check list of its options (OptionsViewController), which closes as soon
// as an entry is chosen. No screen of the system uses it. Main thread only.

#include <memory>

#include "ui/forms/OptionListRow.h"
#include "ui/forms/OptionsControllerDelegate.h"

namespace folivan {

class OptionsCell : public OptionListRow, public OptionsControllerDelegate {
public:
    static std::shared_ptr<OptionsCell> cellWithOptions(std::vector<std::string> options, std::string label,
                                                        int tag);

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    void select() override;
    void optionsController(platform::ViewController&, int selectedItemWithId, const std::string&) override {
        choose(selectedItemWithId);
    }
};

}  // namespace folivan
