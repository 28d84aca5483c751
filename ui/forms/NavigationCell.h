#pragma once
// A form row that leads somewhere: a tap calls back when the row has a change target, otherwise opens a
// new screen of its screen class. A row with neither cannot be selected. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewControllerClass.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class NavigationCell : public TableRow {
public:
    static std::shared_ptr<NavigationCell> cellWithImage(std::optional<std::string> imageName,
                                                         std::string label, int tag);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::optional<std::string>& imageName() const { return m_imageName; }
    void setImageName(std::optional<std::string> name) { m_imageName = std::move(name); }
    const std::optional<platform::ViewControllerClass>& viewControllerClass() const {
        return m_viewControllerClass;
    }
    void setViewControllerClass(std::optional<platform::ViewControllerClass> screenClass) {
        m_viewControllerClass = std::move(screenClass);
    }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return m_viewControllerClass || hasChangeTarget(); }
    void select() override;

private:
    std::string m_label;
    std::optional<std::string> m_imageName;
    std::optional<platform::ViewControllerClass> m_viewControllerClass;
};

}  // namespace folivan
