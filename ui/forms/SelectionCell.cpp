/*
 * Shows the chosen item's name and opens a picker made from the row's screen class. The row hands
 * the picker its current key and itself as delegate; the picker's answer replaces key and name
 * together and is then reported on.
 */
#include "ui/forms/SelectionCell.h"

#include "ui/forms/ScreenMaker.h"

namespace folivan {

using namespace platform;

std::shared_ptr<SelectionCell> SelectionCell::cellWithSelectionVCClass(ViewControllerClass viewClass,
                                                                       std::string label, std::string name,
                                                                       int id, int tag) {
    auto row = std::make_shared<SelectionCell>();
    row->setTag(tag);
    row->setLabel(std::move(label));
    row->setName(std::move(name));
    row->setKey(id);
    row->setViewClass(std::move(viewClass));
    return row;
}

// Uses a cell of its own rather than one dequeued by identifier, so the table goes unused.
std::shared_ptr<ModTableCell> SelectionCell::getCell(TableView&) {
    auto cell =
        ownCell<ModTableCell>([] { return std::make_shared<ModTableCell>(ModTableCell::Style::Value2); });
    cell->textLabel()->setBackgroundColor(Color::clear());
    cell->detailTextLabel()->setBackgroundColor(Color::clear());
    cell->textLabel()->setText(m_label);
    cell->detailTextLabel()->setText(m_name);
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void SelectionCell::select() {
    if (!m_viewClass) return;
    auto screen = makeScreen(*m_viewClass);
    // A screen that is not a SelectionScreen is still pushed, only without the picker setup and
    // with no way to report back.
    if (auto* picker = dynamic_cast<SelectionScreen*>(screen.get())) {
        picker->setIsSelectList(true);
        picker->setPopWhenSelected(true);
        picker->setHasAllOption(m_hasAllOption);
        picker->setSelectedId(m_key);
        picker->setSelectionDelegate(std::dynamic_pointer_cast<SelectionDelegate>(shared_from_this()));
    }
    pushScreen(*this, screen);
}

void SelectionCell::viewController(ViewController&, int selectedItemWithId, const std::string& name) {
    // Key and name are both stored before sendChange, so a handler sees a matching pair.
    m_key = selectedItemWithId;
    m_name = name;
    sendChange();
}

}  // namespace folivan
