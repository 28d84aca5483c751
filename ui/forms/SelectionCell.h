#pragma once
// A form row that shows a label and the name of the chosen item, and opens a picker screen (of the
// row's screen class, which answers SelectionScreen) that reports the choice back. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewControllerClass.h"
#include "ui/forms/SelectionDelegate.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class SelectionCell : public TableRow, public SelectionDelegate {
public:
    static std::shared_ptr<SelectionCell> cellWithSelectionVCClass(platform::ViewControllerClass viewClass,
                                                                   std::string label, std::string name,
                                                                   int id, int tag);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::optional<platform::ViewControllerClass>& viewClass() const { return m_viewClass; }
    void setViewClass(std::optional<platform::ViewControllerClass> viewClass) {
        m_viewClass = std::move(viewClass);
    }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    int key() const { return m_key; }
    void setKey(int key) { m_key = key; }
    bool hasAllOption() const { return m_hasAllOption; }
    void setHasAllOption(bool hasAllOption) { m_hasAllOption = hasAllOption; }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    bool allowsSelection() override { return true; }
    void select() override;
    void viewController(platform::ViewController& picker, int selectedItemWithId,
                        const std::string& name) override;

private:
    std::string m_label;
    std::optional<platform::ViewControllerClass> m_viewClass;
    std::string m_name;
    int m_key{ 0 };
    bool m_hasAllOption{ false };
};

}  // namespace folivan
