/*
 * Builds a screen from its class and pushes it through the row's parent controller.
 */
#include "ui/forms/ScreenMaker.h"

#include "ui/forms/TableRow.h"

namespace folivan {

using namespace platform;

std::shared_ptr<ViewController> makeScreen(const ViewControllerClass& screenClass) {
    return screenClass.make(screenClass.isTableViewController() ? TableView::Style::Grouped
                                                                : TableView::Style::Plain);
}

void pushScreen(const TableRow& row, const std::shared_ptr<ViewController>& screen) {
    auto controller = row.parentController();
    auto navigation = controller ? controller->navigationController() : nullptr;
    // A null screen is ignored too, so callers can pass on what they made unchecked.
    if (navigation && screen) navigation->pushViewController(screen, true);
}

}  // namespace folivan
