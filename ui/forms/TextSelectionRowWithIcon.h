#pragma once
// A selection row with an icon beside the caption, 60 points high. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "ui/forms/TextSelectionRow.h"

namespace folivan {

class TextSelectionRowWithIcon : public TextSelectionRow {
public:
    static std::shared_ptr<TextSelectionRowWithIcon> rowWithLabel(
        std::string label, std::shared_ptr<const platform::Image> icon);

    const std::shared_ptr<const platform::Image>& iconImage() const { return m_iconImage; }
    void setIconImage(std::shared_ptr<const platform::Image> icon) { m_iconImage = std::move(icon); }

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    double getCellHeight() override { return 60; }

private:
    std::shared_ptr<const platform::Image> m_iconImage;
};

}  // namespace folivan
