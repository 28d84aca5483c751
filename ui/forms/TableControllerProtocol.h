#pragma once
// What a row may use of the screen that holds it: the table (to deselect itself), the navigation
// controller (to push a picker), the screen's view (the date panel) and, where the screen answers it,
// the report of the text row that has the keyboard focus. Main thread only.

#include <memory>
#include <optional>

#include "platform/ui/IndexPath.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace folivan {

class TableControllerProtocol {
public:
    virtual ~TableControllerProtocol() = default;

    virtual std::shared_ptr<platform::TableView> table() const = 0;
    virtual void setTable(std::shared_ptr<platform::TableView> table) = 0;
    virtual std::shared_ptr<platform::View> view() = 0;
    virtual std::shared_ptr<platform::NavigationController> navigationController() const { return nullptr; }
    virtual std::optional<platform::IndexPath> rowWithFocus() const { return std::nullopt; }
    // Screens that keep the focused row answer YES and take the reports.
    virtual bool answersSetRowWithFocus() const { return false; }
    virtual void setRowWithFocus(std::optional<platform::IndexPath>) {}
};

}  // namespace folivan
