/*
 * Opens the check list for a row and acts as its delegate, so a choice comes back into the row's
 * own index.
 */
#include "ui/forms/OptionsCell.h"

#include "ui/forms/OptionsViewController.h"
#include "ui/forms/ScreenMaker.h"

namespace folivan {

using namespace platform;

std::shared_ptr<OptionsCell> OptionsCell::cellWithOptions(std::vector<std::string> options, std::string label,
                                                          int tag) {
    auto row = std::make_shared<OptionsCell>();
    row->setTag(tag);
    row->setOptions(std::move(options));
    row->setLabel(std::move(label));
    return row;
}

std::shared_ptr<ModTableCell> OptionsCell::getCell(TableView& table) {
    auto cell = reusedCell<ModTableCell>(table, "OptionsCellIdentifier", [] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value2, "OptionsCellIdentifier");
        made->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        made->detailTextLabel()->setMinimumFontSize(8);
        return made;
    });
    // Runs on every call, outside the builder, so a cell that last showed another row gets this
    // row's texts.
    configure(*cell);
    return cell;
}

void OptionsCell::select() {
    auto list = std::make_shared<OptionsViewController>();
    list->setTitle(label());
    list->setOptions(options());
    list->setSelected(selected());
    // The list holds its delegate weakly: it does not keep the row alive, and a choice made after
    // the row is gone is not reported.
    list->setDelegate(std::dynamic_pointer_cast<OptionsControllerDelegate>(shared_from_this()));
    pushScreen(*this, list);
}

}  // namespace folivan
