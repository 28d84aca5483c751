#pragma once
// A screen whose view is a table (plain or grouped) that the screen itself fills and styles.
// Main thread only.

#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain) : m_style(style) {}

    std::shared_ptr<TableView> tableView();
    TableView::Style tableStyle() const { return m_style; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(TableView&, int) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) override { return nullptr; }

private:
    TableView::Style m_style;
};

}  // namespace platform
