#pragma once
// The category picker: one section "Category" with a check-mark row per category except the automatic
// one, ticked for the delegate's category, rebuilt on every appearance. A tap hands the delegate a new
// category of that kind and then leaves the picker's navigation controller. Main thread; owned by the
// navigation controller that shows it, its delegate held weakly.

#include <memory>

#include "capture/CategoryMenuProtocol.h"
#include "ui/forms/CheckMarkCell.h"
#include "ui/forms/TableController.h"

namespace folivan {

class CategoryMenuController : public TableController {
public:
    CategoryMenuController();

    std::shared_ptr<CategoryMenuProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CategoryMenuProtocol> delegate) { m_delegate = std::move(delegate); }
    // Kept; the rows do not depend on it.
    bool useDeviceSelection() const { return m_useDeviceSelection; }
    void setUseDeviceSelection(bool use) { m_useDeviceSelection = use; }

    void buildTableContents() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

private:
    void categoryTapped(CheckMarkCell& row);

    std::weak_ptr<CategoryMenuProtocol> m_delegate;
    bool m_useDeviceSelection{ true };
};

}  // namespace folivan
