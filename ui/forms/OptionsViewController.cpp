/*
 * Shows the options as a check list and closes itself after a choice. A tap stores the index,
 * reports it to the delegate at once and queues the pop, so the delegate runs while the list is
 * still on screen. The cell builder is static because the list with help texts uses it too.
 */
#include "ui/forms/OptionsViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

using namespace platform;

// plainFont counts only when a cell is built; a dequeued cell keeps its font.
std::shared_ptr<TableViewCell> OptionsViewController::optionCell(TableView& table, const std::string& title,
                                                                 bool checked, bool plainFont) {
    auto cell = table.dequeueReusableCell("OptionsCell");
    if (!cell) {
        cell = std::make_shared<ModTableCell>(ModTableCell::Style::Default, "OptionsCell");
        if (plainFont) cell->textLabel()->setFont(Font::systemFont(17));
    }
    cell->textLabel()->setText(title);
    // None is set explicitly, since a reused cell may still carry another row's check mark.
    cell->setAccessoryType(checked ? TableViewCell::AccessoryType::Checkmark
                                   : TableViewCell::AccessoryType::None);
    return cell;
}

void OptionsViewController::viewWillAppear(bool animated) {
    Application::shared().setStatusBarStyle(Application::StatusBarStyle::Default, true);
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Default);
        navigation->navigationBar().setTranslucent(false);
        navigation->setNavigationBarHidden(false, true);
    }
    TableViewController::viewWillAppear(animated);
}

std::shared_ptr<TableViewCell> OptionsViewController::cellForRow(TableView& table, const IndexPath& path) {
    return optionCell(table, m_options[static_cast<size_t>(path.row)], path.row == m_selected, false);
}

void OptionsViewController::didSelectRow(TableView&, const IndexPath& path) {
    m_selected = path.row;
    if (auto delegate = m_delegate.lock())
        delegate->optionsController(*this, path.row, m_options[static_cast<size_t>(path.row)]);
    // Weak, so the queued block does not keep a closed screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        // Pops only while this list is on top; if the delegate pushed another screen, that one
        // stays.
        if (navigation && navigation->topViewController() == self) navigation->popViewController(true);
    });
}

}  // namespace folivan
