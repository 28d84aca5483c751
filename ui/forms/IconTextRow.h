#pragma once
// A big button of a form: a large icon beside a name of one or two lines. A tap calls the change
// callback without argument and leaves the row highlighted (the handler usually closes the screen).
// Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/TableViewCell.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class IconTextRow : public TableRow {
public:
    static std::shared_ptr<IconTextRow> rowWithIcon(std::shared_ptr<const platform::Image> icon,
                                                    std::string name);

    const std::shared_ptr<const platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<const platform::Image> icon) { m_icon = std::move(icon); }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    double height() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    platform::TableViewCell::AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(platform::TableViewCell::AccessoryType type) { m_accessoryType = type; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }

    // The row keeps no cell of its own.
    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    double getCellHeight() override { return m_height; }
    bool allowsSelection() override { return true; }
    void select() override { sendChange(); }

private:
    std::shared_ptr<const platform::Image> m_icon;
    std::string m_name;
    double m_height{ 122 };
    platform::TableViewCell::AccessoryType m_accessoryType{
        platform::TableViewCell::AccessoryType::DisclosureIndicator
    };
    double m_fontSize{ 22 };
};

}  // namespace folivan
