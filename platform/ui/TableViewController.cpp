/*
 * Supplies a table as the controller's view and makes the controller both its data source and its
 * delegate. The table holds both weakly, so the two do not keep each other alive.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace platform {

std::shared_ptr<TableView> TableViewController::tableView() {
    // The cast is unchecked, so a loadView() override must set a TableView too.
    return std::static_pointer_cast<TableView>(view());
}

void TableViewController::loadView() {
    auto screen = Screen::main();
    auto table = std::make_shared<TableView>(screen ? screen->bounds() : Rect(), m_style);
    table->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    std::shared_ptr<TableViewController> self =
        std::static_pointer_cast<TableViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setView(table);
}

// Like the platform's, a table screen fills its table when it first comes on screen.
void TableViewController::viewWillAppear(bool) {
    auto table = tableView();
    // A filled table keeps its cells and selection when the screen returns.
    if (table->numberOfSections() == 0) table->reloadData();
}

}  // namespace platform
