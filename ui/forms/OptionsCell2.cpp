/*
 * Opens the option list with help texts for a row and takes the choice back as the list's
 * delegate. The list works on its own copies, so changing the row's options while it is open does
 * not alter it.
 */
#include "ui/forms/OptionsCell2.h"

#include "ui/forms/Options2ViewController.h"
#include "ui/forms/ScreenMaker.h"

namespace folivan {

using namespace platform;

std::shared_ptr<OptionsCell2> OptionsCell2::cellWithOptions(std::vector<std::string> options,
                                                            std::string label) {
    auto row = std::make_shared<OptionsCell2>();
    row->setOptions(std::move(options));
    row->setLabel(std::move(label));
    return row;
}

std::shared_ptr<ModTableCell> OptionsCell2::getCell(TableView& table) {
    auto cell = reusedCell<ModTableCell>(table, "OptionsCell2Identifier", [] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value1, "OptionsCell2Identifier");
        // Fonts belong to the cell and are set once when it is built; configure changes only texts
        // and accessory.
        for (Label* label : { made->textLabel(), made->detailTextLabel() }) {
            label->setFont(Font::systemFont(17));
            label->setAdjustsFontSizeToFitWidth(true);
            label->setMinimumFontSize(8);
        }
        return made;
    });
    configure(*cell);
    return cell;
}

void OptionsCell2::select() {
    auto list = std::make_shared<Options2ViewController>();
    list->setTitle(label());
    list->setOptions(options());
    // Paired with the options by index, so both lists need the same order.
    list->setHelpTexts(m_helpTexts);
    list->setSelected(selected());
    list->setDelegate(std::dynamic_pointer_cast<Options2ControllerDelegate>(shared_from_this()));
    pushScreen(*this, list);
}

}  // namespace folivan
